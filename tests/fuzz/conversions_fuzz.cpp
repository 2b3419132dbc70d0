// Every text conversion of the cursor, on a value text of exactly its length (no terminator):
// none may read past the length it is given, whatever the bytes.
#include <stddef.h>
#include <stdint.h>

#include <cstdlib>
#include <cstring>

#include "fuzzinput.h"
#include "myvalue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzzinput::Input in{data, size};
  // The field length the server reports for a timestamp picks its layout.
  const short iFieldLength = static_cast<short>(in.Byte() | (in.Byte() << 8));
  // An exact-size copy: a read of one byte more is a heap overflow.
  char *pText = static_cast<char *>(malloc(in.size ? in.size : 1));
  if (!pText) return 0;
  if (in.size) memcpy(pText, in.data, in.size);
  const size_t uLen = in.size;

  FMTBcd bcd;
  if (StringToBcdN(pText, uLen, &bcd) == ZEL_OK && bcd.iPrecision > 64) __builtin_trap();
  SQLLTIMESTAMP ts;
  memset(&ts, 0, sizeof ts);
  StringToTimeStampN(pText, uLen, &ts, iFieldLength);
  int32_t iTime = -1;
  if (StringToTimeN(pText, uLen, &iTime) == ZEL_OK && (iTime < 0 || iTime >= 86400000))
    __builtin_trap();
  DateTextToDay(pText, uLen);
  TextToInteger(pText, uLen);
  TextToDouble(pText, uLen);
  free(pText);
  return 0;
}
