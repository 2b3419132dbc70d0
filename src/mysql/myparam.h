// The record of one parameter of a MySQL command, as setParameter keeps it and both statement
// paths send it. Depends on zel/zeltypes.h and util's CommonParameter; no client call.
//
// Field prefixes: u unsigned, ul 32-bit unsigned length, i signed, l 32-bit signed, b 32-bit
// flag, e enumeration, p pointer, sz array of texts, psz narrow text.
#ifndef ZEL_MYSQL_MYPARAM_H
#define ZEL_MYSQL_MYPARAM_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "commonparam.h"
#include "zel/zeltypes.h"

// How a value's literal opens, before its quote.
enum : uint8_t {
  litPLAIN = 0,  // '...'
  litUTF8 = 1,   // _utf8mb4'...': UTF-8 text on a connection whose texts are not UTF-8
};

// One statement parameter. pData holds the value in the form it is sent in (narrow text with a
// terminator, or raw bytes for the blob types); after a procedure call, an output value read back.
struct Parameter : public CommonParameter {
  uint16_t uParamNumber = 0;  // always 0
  STMTParamType eParamType = paramUNKNOWN;
  uint16_t uPhyType = 0;  // enum_field_types chosen for the value; decides the read-back
  uint16_t uSubType = 0;
  int32_t lPrecision = 0;
  int32_t lScale = 0;
  uint32_t ulLength = 0;  // bytes of the value in pData, terminator not counted
  int16_t iInd = 0;       // -1 SQL NULL, 0 otherwise
  BOOL32 bUsed = 0;       // set since the records were made or last cleared
  // Beyond the fields above, what this layer adds:
  uint16_t uLogType = 0;        // lt* the value was set with (ltBCD read back as a decimal)
  uint8_t uLiteral = litPLAIN;  // lit*: how the value's literal opens
  // On the binary path a fixed-size value is kept as the caller gave it, uNativeLength bytes,
  // and bound from there; its text is written into pData only when something reads it
  // (MYSQLCommand::writeParamText). 0: pData holds the value.
  uint8_t uNativeLength = 0;
  alignas(8) unsigned char aNative[sizeof(SQLLTIMESTAMP)] = {};
};

// A value of type T from a buffer of the caller's, which need not be aligned for T.
template <typename T>
T Read(const void *pData) {
  T value;
  memcpy(&value, pData, sizeof value);
  return value;
}

#endif
