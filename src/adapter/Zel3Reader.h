// The reader adapter: a driver cursor presented as the flat interface's reader, and the column
// description both the command and the metadata command make for it. Depends on the framework
// (ZELCommon.h) and the driver object interface.
#pragma once

#include <cstdint>

#include "ZELCommon.h"
#include "zel/sqldriver.h"

// The column list of the command's latest execute result, shared with its reader. The next
// execution, a prepare or close of the command lets go of it; its last open reader then frees it.
struct ZEL3SharedColumns {
  ZELColumnList* list;
  int32_t readers;   // open readers reading through list
  int32_t released;  // the command no longer uses list
};

class ZEL3Reader;

// The open readers of one command. Closing the command, or its connection, closes their cursors
// first: a cursor must never outlive the driver command it reads, and the host may close the
// handles in any order.
struct ZEL3ReaderList {
  ZEL3Reader* head = nullptr;
  void add(ZEL3Reader* reader);
  void remove(ZEL3Reader* reader);
  // Every reader releases its cursor and leaves the list; later calls on them answer
  // ZEL_ERR_INVALIDHNDL with a message until the host closes them.
  void orphanAll();
};

class ZEL3Reader final : public CommonReader {
 public:
  // Takes over the caller's reference on cursor.
  ZEL3Reader(SQLCursor* cursor, ZELColumnList* columnList, int32_t isColumnListOwner);
  ~ZEL3Reader();

  ZELResult getErrorMessageLength(ZELResult lastErrorCode, int32_t* length) override;
  ZELResult getErrorMessage(ZELResult lastErrorCode, unsigned short* errorMessage) override;
  ZELResult close() override;
  ZELResult next() override;

  ZELResult getString(int32_t ordinal, char* value, BOOL32* isNull) override;
  ZELResult getWideString(int32_t ordinal, unsigned short* value, BOOL32* isNull) override;
  // The 16-bit value widened with its sign, not reduced to 0 or 1.
  ZELResult getBoolean(int32_t ordinal, BOOL32* value, BOOL32* isNull) override;
  ZELResult getUInt8(int32_t ordinal, unsigned char* value, BOOL32* isNull) override;
  ZELResult getInt8(int32_t ordinal, char* value, BOOL32* isNull) override;
  ZELResult getInt16(int32_t ordinal, short* value, BOOL32* isNull) override;
  ZELResult getInt32(int32_t ordinal, int32_t* value, BOOL32* isNull) override;
  ZELResult getInt64(int32_t ordinal, int64_t* value, BOOL32* isNull) override;
  ZELResult getSingle(int32_t ordinal, FLOAT* value, BOOL32* isNull) override;
  ZELResult getDouble(int32_t ordinal, DFLOAT* value, BOOL32* isNull) override;
  ZELResult getBcd(int32_t ordinal, FMTBcd* value, BOOL32* isNull) override;
  ZELResult getTimeStamp(int32_t ordinal, SQLLTIMESTAMP* value, BOOL32* isNull) override;
  ZELResult getTimeStampOffset(int32_t ordinal, SQLLTIMESTAMPOFFSET* value,
                               BOOL32* isNull) override;
  ZELResult getTime(int32_t ordinal, int32_t* value, BOOL32* isNull) override;
  ZELResult getDate(int32_t ordinal, int32_t* value, BOOL32* isNull) override;
  // Byte columns only (ltBYTES, ltVARBYTES, ltBLOB); ZEL_ERR_INVALIDTYPE otherwise.
  ZELResult getLength(int32_t ordinal, int64_t* length, BOOL32* isNull) override;
  ZELResult getBinary(int32_t ordinal, BYTE* value, BOOL32* isNull) override;
  // At most length bytes to value + valueOffset; *returnLength the count copied (with a null
  // value: the value's length). Only fixed bytes honour blobOffset; the others read from 0.
  ZELResult getBytes(int32_t ordinal, int64_t blobOffset, BYTE* value, int64_t valueOffset,
                     int64_t length, int64_t* returnLength, BOOL32* isNull) override;
  ZELResult getObjectTypeName(int32_t ordinal, unsigned short* value, int32_t maxLength) override;

  // The cursor is released (its command or connection closed); the columns stay readable.
  void orphan();

  int32_t isColumnListOwner;
  SQLCursor* cursor;  // null once orphaned
  ZEL3SharedColumns* sharedColumns;  // the command's shared list this reader reads, or null
  ZEL3ReaderList* list;    // of the command that made it, or null
  ZEL3Reader* nextReader;  // in that list

 private:
  // The answer of every call that needs the cursor after orphan().
  ZELResult orphaned();
  SQL5Cursor* cursor5() { return static_cast<SQL5Cursor*>(cursor); }
};

// Describes the cursor's columns into *columnList when it is null (else uses it unchanged) and
// wraps the cursor in a new reader. On failure the cursor is released, a list made here is
// destroyed and *columnList reset, and the cursor's result returned.
ZELResult createReader(SQLCursor* cursor, ZELColumnList** columnList, ZELReader** reader,
                       int readerOwnsColumnList);
