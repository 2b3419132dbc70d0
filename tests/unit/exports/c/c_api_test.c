/* The flat interface as a C host sees it: zel/zel.h alone, compiled as C99, linked against the
 * driver library. Every export is referenced, so a declaration without a matching symbol fails
 * the link. A driver is loaded through the library's own entry and the calls that need no server
 * are made on it. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zel/zel.h"

/* Failed checks are counted rather than aborting the run, and main turns any nonzero count into
   exit status 1. The variable's address doubles as a recognisable non-null handle value in the
   driver part of main. */
static int failures = 0;

/* The do/while (0) wrapper makes the macro a single statement, so it can stand unbraced after an
   if, as the close of the connection does. The condition is evaluated exactly once, which lets a
   call with side effects sit inside it. A failure is printed and the run goes on, so a later step
   that depends on an earlier one needs its own guard. */
#define CHECK(cond)                                            \
  do {                                                         \
    if (!(cond)) {                                             \
      fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                              \
    }                                                          \
  } while (0)

/* One typed pointer per export; assigning each checks its declared type as well. */
/* UTF-16 copy of an ASCII text, into a caller's buffer of 64 units. */
static unsigned short *wide(unsigned short *buffer, const char *text) {
  size_t i;
  /* Stopping at 63 leaves room for the terminator in the last of the 64 units, so a longer text is
     cut to its first 63 characters. The cast keeps a byte above 127 from being sign-extended where
     char is signed: 0xE9 becomes 0x00E9, not 0xFFE9. */
  for (i = 0; i < 63 && text[i]; ++i) buffer[i] = (unsigned char)text[i];
  buffer[i] = 0;
  return buffer;
}

/* The initializers are positional, so a new export has to be added at the same place in the member
   list and in the list of names. The compiler notices a mismatch only where the types differ:
   commit and rollback share one type, and swapping them would go unseen. Naming each function in a
   static initializer is what makes the linker look for its symbol. */
static const struct {
  ZELResult (*getDriver)(int32_t, unsigned short **, unsigned short **, unsigned short *, void **);
  ZELResult (*getErrorMessageLength)(ZELBaseHandle, ZELResult, int32_t *);
  ZELResult (*getErrorMessage)(ZELBaseHandle, ZELResult, unsigned short *);
  ZELResult (*close)(ZELBaseHandle);
  ZELResult (*createConnection)(ZELDriverHandle, ZELConnectionHandle *);
  ZELResult (*getVersion)(ZELDriverHandle, unsigned short *, int32_t);
  ZELResult (*connect)(ZELConnectionHandle, int32_t, unsigned short **, unsigned short **);
  ZELResult (*disconnect)(ZELConnectionHandle);
  ZELResult (*setCallbackEvent)(ZELConnectionHandle, void *, ZELCallback);
  ZELResult (*createCommand)(ZELConnectionHandle, unsigned short *, ZELCommandHandle *);
  ZELResult (*beginTransaction)(ZELConnectionHandle, ZELTransactionHandle *, int32_t);
  ZELResult (*commit)(ZELConnectionHandle, ZELTransactionHandle);
  ZELResult (*rollback)(ZELConnectionHandle, ZELTransactionHandle);
  ZELResult (*getIsolation)(ZELConnectionHandle, int32_t *);
  ZELResult (*getVendorProperty)(ZELConnectionHandle, unsigned short *, unsigned short *, int32_t);
  ZELResult (*createParameterRow)(ZELCommandHandle, ZELParameterRowHandle *);
  ZELResult (*prepare)(ZELCommandHandle, unsigned short *, int32_t);
  ZELResult (*execute)(ZELCommandHandle, ZELReaderHandle *);
  ZELResult (*executeImmediate)(ZELCommandHandle, unsigned short *, ZELReaderHandle *);
  ZELResult (*getNextReader)(ZELCommandHandle, ZELReaderHandle *);
  ZELResult (*getRowsAffected)(ZELCommandHandle, int64_t *);
  ZELResult (*setMaxBlobSize)(ZELCommandHandle, int64_t);
  ZELResult (*setRowSetSize)(ZELCommandHandle, int64_t);
  ZELResult (*getParameterCount)(ZELCommandHandle, int32_t *);
  ZELResult (*getParameterType)(ZELCommandHandle, int32_t, int32_t *, int32_t *, int64_t *,
                                int64_t *, int32_t *, BOOL32 *);
  ZELResult (*getCommandVendorProperty)(ZELCommandHandle, unsigned short *, unsigned short *,
                                        int32_t);
  /* This member takes the object pointer type ZELParameterRow * for the row, where the other row
     members take a handle type. */
  ZELResult (*setParameterType)(ZELParameterRow *, int32_t, unsigned short *, int32_t,
                                STMTParamType, int32_t, int32_t, int64_t, int64_t, int32_t);
  ZELResult (*getString)(ZELRowHandle, int32_t, char *, BOOL32 *);
  ZELResult (*getWideString)(ZELRowHandle, int32_t, unsigned short *, BOOL32 *);
  ZELResult (*getBoolean)(ZELRowHandle, int32_t, BOOL32 *, BOOL32 *);
  ZELResult (*getUInt8)(ZELRowHandle, int32_t, unsigned char *, BOOL32 *);
  /* Plain char is used for the 8-bit value, which gives this member the same type as getString;
     the compiler cannot tell the two apart if their names trade places. */
  ZELResult (*getInt8)(ZELRowHandle, int32_t, char *, BOOL32 *);
  ZELResult (*getInt16)(ZELRowHandle, int32_t, short *, BOOL32 *);
  ZELResult (*getInt32)(ZELRowHandle, int32_t, int32_t *, BOOL32 *);
  ZELResult (*getInt64)(ZELRowHandle, int32_t, int64_t *, BOOL32 *);
  ZELResult (*getSingle)(ZELRowHandle, int32_t, float *, BOOL32 *);
  ZELResult (*getDouble)(ZELRowHandle, int32_t, double *, BOOL32 *);
  ZELResult (*getBcd)(ZELRowHandle, int32_t, FMTBcd *, BOOL32 *);
  ZELResult (*getTimeStamp)(ZELRowHandle, int32_t, SQLLTIMESTAMP *, BOOL32 *);
  ZELResult (*getTimeStampOffset)(ZELRowHandle, int32_t, SQLLTIMESTAMPOFFSET *, BOOL32 *);
  ZELResult (*getTime)(ZELRowHandle, int32_t, int32_t *, BOOL32 *);
  ZELResult (*getDate)(ZELRowHandle, int32_t, int32_t *, BOOL32 *);
  ZELResult (*getByteLength)(ZELRowHandle, int32_t, int64_t *, BOOL32 *);
  ZELResult (*getFixedBytes)(ZELRowHandle, int32_t, BYTE *, int32_t, int32_t, BOOL32 *);
  ZELResult (*getBytes)(ZELRowHandle, int32_t, int64_t, BYTE *, int32_t, int64_t, int64_t,
                        int64_t *, BOOL32 *);
  ZELResult (*getObjectTypeName)(ZELRowHandle, int32_t, unsigned short *, int32_t);
  ZELResult (*setNull)(ZELWritableRowHandle, int32_t);
  ZELResult (*setString)(ZELWritableRowHandle, int32_t, char *, int64_t);
  ZELResult (*setWideString)(ZELWritableRowHandle, int32_t, unsigned short *, int64_t);
  ZELResult (*setBoolean)(ZELWritableRowHandle, int32_t, BOOL32);
  ZELResult (*setUInt8)(ZELWritableRowHandle, int32_t, unsigned char);
  ZELResult (*setInt8)(ZELWritableRowHandle, int32_t, char);
  ZELResult (*setInt16)(ZELWritableRowHandle, int32_t, short);
  ZELResult (*setInt32)(ZELWritableRowHandle, int32_t, int32_t);
  ZELResult (*setInt64)(ZELWritableRowHandle, int32_t, int64_t);
  ZELResult (*setSingle)(ZELWritableRowHandle, int32_t, float);
  ZELResult (*setDouble)(ZELWritableRowHandle, int32_t, double);
  /* The record travels by value here, while the time stamp setters take pointers. Host and library
     must therefore agree on its size and layout, which is why main pins its size. */
  ZELResult (*setBcd)(ZELWritableRowHandle, int32_t, FMTBcd);
  ZELResult (*setTimeStamp)(ZELWritableRowHandle, int32_t, SQLLTIMESTAMP *);
  ZELResult (*setTimeStampOffset)(ZELWritableRowHandle, int32_t, SQLLTIMESTAMPOFFSET *);
  ZELResult (*setTime)(ZELWritableRowHandle, int32_t, int32_t);
  ZELResult (*setDate)(ZELWritableRowHandle, int32_t, int32_t);
  ZELResult (*setBytes)(ZELWritableRowHandle, int32_t, int64_t, BYTE *, int32_t, int64_t, int64_t);
  ZELResult (*getColumnCount)(ZELReaderHandle, int32_t *);
  ZELResult (*getColumnMetadata)(ZELReaderHandle, int32_t, unsigned short *, int32_t *, int32_t *,
                                 int32_t *, int32_t *, int32_t *, int32_t *);
  ZELResult (*next)(ZELReaderHandle);
} exports = {
    ZELLoader_GetDriver,
    ZELBase_GetErrorMessageLength, ZELBase_GetErrorMessage, ZELBase_Close,
    ZELDriver_CreateConnection, ZELDriver_GetVersion,
    ZELConnection_Connect, ZELConnection_Disconnect, ZELConnection_SetCallbackEvent,
    ZELConnection_CreateCommand, ZELConnection_BeginTransaction, ZELConnection_Commit,
    ZELConnection_Rollback, ZELConnection_GetIsolation, ZELConnection_GetVendorProperty,
    ZELCommand_CreateParameterRow, ZELCommand_Prepare, ZELCommand_Execute,
    ZELCommand_ExecuteImmediate, ZELCommand_GetNextReader, ZELCommand_GetRowsAffected,
    ZELCommand_SetMaxBlobSize, ZELCommand_SetRowSetSize, ZELCommand_GetParameterCount,
    ZELCommand_GetParameterType, ZELCommand_GetVendorProperty,
    ZELParameterRow_SetParameterType,
    ZELRow_GetString, ZELRow_GetWideString, ZELRow_GetBoolean, ZELRow_GetUInt8, ZELRow_GetInt8,
    ZELRow_GetInt16, ZELRow_GetInt32, ZELRow_GetInt64, ZELRow_GetSingle, ZELRow_GetDouble,
    ZELRow_GetBcd, ZELRow_GetTimeStamp, ZELRow_GetTimeStampOffset, ZELRow_GetTime,
    ZELRow_GetDate, ZELRow_GetByteLength, ZELRow_GetFixedBytes, ZELRow_GetBytes,
    ZELRow_GetObjectTypeName,
    ZELWritableRow_SetNull, ZELWritableRow_SetString, ZELWritableRow_SetWideString,
    ZELWritableRow_SetBoolean, ZELWritableRow_SetUInt8, ZELWritableRow_SetInt8,
    ZELWritableRow_SetInt16, ZELWritableRow_SetInt32, ZELWritableRow_SetInt64,
    ZELWritableRow_SetSingle, ZELWritableRow_SetDouble, ZELWritableRow_SetBcd,
    ZELWritableRow_SetTimeStamp, ZELWritableRow_SetTimeStampOffset, ZELWritableRow_SetTime,
    ZELWritableRow_SetDate, ZELWritableRow_SetBytes,
    ZELReader_GetColumnCount, ZELReader_GetColumnMetadata, ZELReader_Next,
};

int main(void) {
  /* Starting from -1 lets the check for 0 tell a length that was written from one that was left
     alone. */
  int32_t length = -1;
  const ZELResult *codes;
  size_t i;

  /* The one call that needs no handle. */
  CHECK(exports.getErrorMessageLength(NULL, ZEL_ERR_INVALIDPARAM, &length) == ZEL_OK);
  CHECK(length == 0);
  /* C fills missing trailing initializers with null, so a non-null last member shows that the list
     of names reaches the end of the struct. The setBcd comparison confirms that a position in the
     middle lines up too. */
  CHECK(exports.next != NULL && exports.setBcd == ZELWritableRow_SetBcd);

  /* The records have the layouts the library was built with. */
  CHECK(sizeof(FMTBcd) == 34);
  CHECK(sizeof(SQLLTIMESTAMP) == 16);
  CHECK(sizeof(SQLLTIMESTAMPOFFSET) == 20);
  /* C leaves the size of an enum to the compiler, yet this one is passed by value to
     setParameterType, so its width has to be fixed at four bytes along with the value of its
     constant. */
  CHECK(sizeof(STMTParamType) == 4 && paramRET == 4);
  CHECK(sizeof(ZELResult) == 4 && sizeof(BOOL32) == 4);

  {
    /* Entries come in pairs, a constant from the header followed by the number it must have, so
       the count has to stay even. */
    static const ZELResult expected[] = {ZEL_ERR_NOTSUPPORTED, 5, ZEL_ERR_EOF, 10,
                                         ZEL_ERR_OUTOFRANGE, 8, ZEL_ERR_VERSIONMISMATCH, 28};
    codes = expected;
    /* Eight entries give four comparisons, at i = 0, 2, 4 and 6; the first sets
       ZEL_ERR_NOTSUPPORTED against 5 and the last ZEL_ERR_VERSIONMISMATCH against 28. */
    for (i = 0; i < sizeof expected / sizeof expected[0]; i += 2) CHECK(codes[i] == codes[i + 1]);
  }
  CHECK(ZEL_COLUMN_STATICNAME == 0x10000000 && ZEL_COLUMN_NULLABLE == 1);

  {
    const char *clientLibrary = getenv("ZEL_TEST_CLIENT_LIBRARY");
    /* The name and value arrays point into text, so these buffers must stay in scope and unchanged
       across both getDriver calls. */
    unsigned short text[6][64], message[64], version[64];
    unsigned short *names[3], *values[3];
    /* A null start could not show whether a failed call had reset the handle; this address differs
       from null and from a real driver. */
    void *driver = &failures;
    ZELConnectionHandle connection = NULL;

    names[0] = wide(text[0], "libraryname");
    values[0] = wide(text[1], "libzelmysql.so");
    names[1] = wide(text[2], "GetDriverFunc");
    values[1] = wide(text[3], "getSQLDriverMYSQL");
    names[2] = wide(text[4], "VendorLibWin64");
    /* An unset variable and an empty one are treated alike, and both fall back to the default
       library name. The 63-character limit of wide applies to the value from the environment as
       well. */
    values[2] = wide(text[5], clientLibrary && *clientLibrary ? clientLibrary : "libmariadb.so.3");

    /* Without the client library's name there is no driver, and the handle stays as it was. */
    message[0] = 'x';
    /* All three pairs are already filled in, but a count of 2 limits the call to the first two,
       which hides VendorLibWin64. */
    CHECK(exports.getDriver(2, names, values, message, &driver) == ZEL_ERR_NOVENDORLIB);
    /* The 'x' stored beforehand makes an empty message proof that the call wrote a terminator. */
    CHECK(message[0] == 0);
    CHECK(driver == &failures);

    CHECK(exports.getDriver(3, names, values, message, &driver) == ZEL_OK);
    /* CHECK does not stop the run, so after a failed load the handle may still be the address of
       an int, and the calls below must not receive it as a driver. */
    if (driver != &failures) {
      /* With the buffer zeroed, a nonzero first unit can only come from getVersion. Passing 63 as
         the limit keeps the last of the 64 units for the terminator. */
      memset(version, 0, sizeof version);
      CHECK(exports.getVersion(driver, version, 63) == ZEL_OK);
      CHECK(version[0] != 0);
      /* The connection is created and closed without calling connect, so no server is involved. */
      CHECK(exports.createConnection(driver, &connection) == ZEL_OK);
      CHECK(connection != NULL);
      /* The connection is closed before the driver that created it. */
      if (connection) CHECK(exports.close(connection) == ZEL_OK);
      CHECK(exports.close(driver) == ZEL_OK);
    }
  }

  if (failures) return 1;
  printf("flat interface usable from C\n");
  return 0;
}
