/* The flat interface: plain C functions over opaque handles, for hosts written in C (C99) or C++.
 * Depends only on zel/zeltypes.h. Every function returns a ZELResult: 0 on success, otherwise a
 * ZEL_ERR_* code or a code passed through from the database client library.
 *
 * Handles come out of the creating calls below and belong to the host, which ends each one with
 * ZELBase_Close. A handle must be of the family its function names (a reader or a parameter row
 * for ZELRow_*, a parameter row for ZELWritableRow_*); calls on a null, closed or wrong-family
 * handle are undefined, except ZELBase_GetErrorMessageLength, which accepts a null handle.
 * Calls on one handle must not overlap; different handles may be used on different threads.
 *
 * Texts are zero-terminated UTF-16 in unsigned short units unless a parameter is char*.
 * Ordinals of columns and parameters count from 0. After a non-zero result the host may read the
 * message with ZELBase_GetErrorMessageLength and ZELBase_GetErrorMessage on the same handle with
 * the same code. */
#ifndef ZEL_ZEL_H
#define ZEL_ZEL_H

#include "zel/zeltypes.h"

/* The version of this header, and of the library built with it; the soname carries the major
 * number (libzelmysql.so.1). ZELLoader_GetLibraryVersion answers for the library in the process. */
#define ZEL_VERSION_MAJOR 1
#define ZEL_VERSION_MINOR 0
#define ZEL_VERSION_PATCH 0

#ifdef __cplusplus
class ZELParameterRow;
extern "C" {
#else
typedef struct ZELParameterRow ZELParameterRow;
#endif

typedef void *ZELBaseHandle;
typedef void *ZELDriverHandle;
typedef void *ZELConnectionHandle;
typedef void *ZELCommandHandle;
typedef void *ZELReaderHandle;
typedef void *ZELRowHandle;          /* a reader or a parameter row */
typedef void *ZELWritableRowHandle;  /* a parameter row */
typedef void *ZELParameterRowHandle;
typedef void *ZELTransactionHandle;  /* owned by its connection; ends with commit or rollback */

/* Trace callback: receives the callbackHandle given to ZELConnection_SetCallbackEvent, the trace
 * category and the trace text (valid only during the call); answers a callback code (1 continue). */
typedef int32_t (*ZELCallback)(void *callbackHandle, int32_t traceCategory, unsigned short *message);

/* Flags of ZELReader_GetColumnMetadata. */
enum {
  ZEL_COLUMN_NULLABLE = 0x1,
  ZEL_COLUMN_READONLY = 0x2,
  ZEL_COLUMN_SEARCHABLE = 0x4,
  ZEL_COLUMN_AUTOINCREMENT = 0x8,
  ZEL_COLUMN_BLOBSIZEEXACT = 0x10,
  ZEL_COLUMN_STATICNAME = 0x10000000 /* name is constant text; reported as is */
};

/* ---- Loader ---- */

/* Finds the entry function "GetDriverFunc" in the already loaded module "LibraryName", obtains a
 * driver for the client library "VendorLibWin64" (optional "ErrorResourceFile") and stores its
 * handle in *DriverHandle. names/values: count parallel UTF-16 texts, borrowed for the call, names
 * compared without regard to ASCII case. On failure *DriverHandle is not written and
 * ErrorMessage[0] is set to 0; missing properties give ZEL_ERR_NOLIBRARYNAME,
 * ZEL_ERR_NOGETDRIVERFUNC, ZEL_ERR_NOVENDORLIB, a module, entry or driver failure
 * ZEL_ERR_NOTLOADED, a driver version other than "3.0" ZEL_ERR_VERSIONMISMATCH. For these two the
 * message (which step failed, with the dynamic loader's reason) is kept for the calling thread
 * until its next ZELLoader_GetDriver: ZELBase_GetErrorMessageLength and ZELBase_GetErrorMessage
 * with a null handle and the code read it. */
ZEL_EXPORT ZELResult ZELLoader_GetDriver(int32_t count, unsigned short **names,
                                         unsigned short **values, unsigned short *ErrorMessage,
                                         void **DriverHandle);

/* Writes the version of the library in the process to each non-null pointer; always 0. Needs no
 * driver: a host may check that the major number equals its header's ZEL_VERSION_MAJOR first. */
ZEL_EXPORT ZELResult ZELLoader_GetLibraryVersion(int32_t *major, int32_t *minor, int32_t *patch);

/* ---- Any handle ---- */

/* *ErrorLen receives the length in UTF-16 units (terminator not counted) of the message belonging
 * to lastErrorCode, or 0 when the handle holds none. A null handle stands for the loader: the
 * message of this thread's last failed ZELLoader_GetDriver, else 0 with result 0. */
ZEL_EXPORT ZELResult ZELBase_GetErrorMessageLength(ZELBaseHandle handle, ZELResult lastErrorCode,
                                                   int32_t *ErrorLen);
/* Copies that message and a terminator into ErrorMessage (room for length + 1 units); an empty
 * text when there is none. Reading a message consumes it: a second call yields an empty text.
 * A null handle reads the loader's message, as above. */
ZEL_EXPORT ZELResult ZELBase_GetErrorMessage(ZELBaseHandle handle, ZELResult lastErrorCode,
                                             unsigned short *ErrorMessage);
/* Releases everything the object holds and destroys it; the handle is invalid afterwards. */
ZEL_EXPORT ZELResult ZELBase_Close(ZELBaseHandle handle);

/* ---- Driver ---- */

/* *connectionHandle receives a new, unconnected connection owned by the host. */
ZEL_EXPORT ZELResult ZELDriver_CreateConnection(ZELDriverHandle handle,
                                                ZELConnectionHandle *connectionHandle);
/* Copies the driver's version text, at most maxLength units. */
ZEL_EXPORT ZELResult ZELDriver_GetVersion(ZELDriverHandle handle, unsigned short *version,
                                          int32_t maxLength);

/* ---- Connection ---- */

/* Connects with the count properties names/values (borrowed for the call; "Database" needed). */
ZEL_EXPORT ZELResult ZELConnection_Connect(ZELConnectionHandle handle, int32_t count,
                                           unsigned short **names, unsigned short **values);
ZEL_EXPORT ZELResult ZELConnection_Disconnect(ZELConnectionHandle handle);
/* Installs (or with a null callback removes) the trace callback. */
ZEL_EXPORT ZELResult ZELConnection_SetCallbackEvent(ZELConnectionHandle handle,
                                                    void *callbackHandle, ZELCallback callback);
/* commandType: "Zel.SQL", "Zel.Table", "Zel.StoredProcedure" or "ZEL.MetaData". *command
 * receives a new command owned by the host. */
ZEL_EXPORT ZELResult ZELConnection_CreateCommand(ZELConnectionHandle handle,
                                                 unsigned short *commandType,
                                                 ZELCommandHandle *command);
/* *transactionHandle receives the transaction, ended by ZELConnection_Commit or _Rollback. */
ZEL_EXPORT ZELResult ZELConnection_BeginTransaction(ZELConnectionHandle handle,
                                                    ZELTransactionHandle *transactionHandle,
                                                    int32_t isolationLevel);
ZEL_EXPORT ZELResult ZELConnection_Commit(ZELConnectionHandle handle,
                                          ZELTransactionHandle TransactionHandle);
ZEL_EXPORT ZELResult ZELConnection_Rollback(ZELConnectionHandle handle,
                                            ZELTransactionHandle TransactionHandle);
ZEL_EXPORT ZELResult ZELConnection_GetIsolation(ZELConnectionHandle handle,
                                                int32_t *IsolationLevel);
/* Copies the vendor property name's value, at most maxLength units. */
ZEL_EXPORT ZELResult ZELConnection_GetVendorProperty(ZELConnectionHandle handle,
                                                     unsigned short *name, unsigned short *value,
                                                     int32_t maxLength);

/* ---- Command ---- */

/* *parameterRowHandle receives the command's parameter row, owned by the host. */
ZEL_EXPORT ZELResult ZELCommand_CreateParameterRow(ZELCommandHandle handle,
                                                   ZELParameterRowHandle *parameterRowHandle);
/* Keeps the statement text and its parameter count for ZELCommand_Execute. */
ZEL_EXPORT ZELResult ZELCommand_Prepare(ZELCommandHandle handle, unsigned short *SQL,
                                        int32_t Count);
/* *Reader receives a reader owned by the host, or null when the statement yields no rows. */
ZEL_EXPORT ZELResult ZELCommand_Execute(ZELCommandHandle handle, ZELReaderHandle *Reader);
ZEL_EXPORT ZELResult ZELCommand_ExecuteImmediate(ZELCommandHandle handle, unsigned short *SQL,
                                                 ZELReaderHandle *Reader);
ZEL_EXPORT ZELResult ZELCommand_GetNextReader(ZELCommandHandle handle, ZELReaderHandle *Reader);
ZEL_EXPORT ZELResult ZELCommand_GetRowsAffected(ZELCommandHandle handle, int64_t *Rows);
ZEL_EXPORT ZELResult ZELCommand_SetMaxBlobSize(ZELCommandHandle handle, int64_t maxBlobSize);
ZEL_EXPORT ZELResult ZELCommand_SetRowSetSize(ZELCommandHandle handle, int64_t maxRows);
ZEL_EXPORT ZELResult ZELCommand_GetParameterCount(ZELCommandHandle handle,
                                                  int32_t *ParameterCount);
ZEL_EXPORT ZELResult ZELCommand_GetParameterType(ZELCommandHandle handle, int32_t Ordinal,
                                                 int32_t *ZELType, int32_t *ZELSubType,
                                                 int64_t *Size, int64_t *Precision,
                                                 int32_t *Scale, BOOL32 *Nullable);
/* Batches: many parameter sets of the prepared statement in as few round trips as the server
 * allows. AddBatch keeps the newest parameter row's current values as one more set (at most
 * 65536 sets: 9 after that); the row keeps them, so a host sets only what differs in the next
 * set. ExecuteBatch runs every kept set in order and forgets them: *RowsAffected receives the
 * rows changed in all, *SetsDone the count of sets applied in full (every set on success; on a
 * failure the index of the failing set, which its message names too). Without kept sets it is
 * 0 with both counts 0. After ExecuteBatch or ClearBatch the row holds the first set's values.
 * A driver without batches answers 5. */
ZEL_EXPORT ZELResult ZELCommand_AddBatch(ZELCommandHandle handle);
ZEL_EXPORT ZELResult ZELCommand_ExecuteBatch(ZELCommandHandle handle, int64_t *RowsAffected,
                                             int64_t *SetsDone);
ZEL_EXPORT ZELResult ZELCommand_ClearBatch(ZELCommandHandle handle);
/* Copies the command's vendor property name's value, at most maxLength units, as
 * ZELConnection_GetVendorProperty ("ErrorCode", "SQLState": the command's last failure). */
ZEL_EXPORT ZELResult ZELCommand_GetVendorProperty(ZELCommandHandle handle, unsigned short *name,
                                                  unsigned short *value, int32_t maxLength);

/* ---- Parameter row ---- */

/* Describes parameter Ordinal (the row grows as needed); a null parameterName keeps the name. */
ZEL_EXPORT ZELResult ZELParameterRow_SetParameterType(
    ZELParameterRow *handle, int32_t Ordinal, unsigned short *parameterName,
    int32_t ChildPosition, STMTParamType eParamType, int32_t ZELType, int32_t ZELSubType,
    int64_t Size, int64_t Precision, int32_t Scale);

/* ---- Rows: readers and parameter rows ----
 * Each getter writes the value of column or parameter Ordinal and sets *IsNull to non-zero for
 * SQL NULL. Buffers for texts and bytes must hold the whole value. */

ZEL_EXPORT ZELResult ZELRow_GetString(ZELRowHandle handle, int32_t Ordinal, char *Value,
                                      BOOL32 *IsNull);
ZEL_EXPORT ZELResult ZELRow_GetWideString(ZELRowHandle handle, int32_t Ordinal,
                                          unsigned short *Value, BOOL32 *IsNull);
ZEL_EXPORT ZELResult ZELRow_GetBoolean(ZELRowHandle handle, int32_t Ordinal, BOOL32 *Value,
                                       BOOL32 *IsNull);
ZEL_EXPORT ZELResult ZELRow_GetUInt8(ZELRowHandle handle, int32_t Ordinal, unsigned char *Value,
                                     BOOL32 *IsNull);
ZEL_EXPORT ZELResult ZELRow_GetInt8(ZELRowHandle handle, int32_t Ordinal, char *Value,
                                    BOOL32 *IsNull);
ZEL_EXPORT ZELResult ZELRow_GetInt16(ZELRowHandle handle, int32_t Ordinal, short *Value,
                                     BOOL32 *IsNull);
ZEL_EXPORT ZELResult ZELRow_GetInt32(ZELRowHandle handle, int32_t Ordinal, int32_t *Value,
                                     BOOL32 *IsNull);
ZEL_EXPORT ZELResult ZELRow_GetInt64(ZELRowHandle handle, int32_t Ordinal, int64_t *Value,
                                     BOOL32 *IsNull);
ZEL_EXPORT ZELResult ZELRow_GetSingle(ZELRowHandle handle, int32_t Ordinal, float *Value,
                                      BOOL32 *IsNull);
ZEL_EXPORT ZELResult ZELRow_GetDouble(ZELRowHandle handle, int32_t Ordinal, double *Value,
                                      BOOL32 *IsNull);
ZEL_EXPORT ZELResult ZELRow_GetBcd(ZELRowHandle handle, int32_t Ordinal, FMTBcd *Value,
                                   BOOL32 *IsNull);
ZEL_EXPORT ZELResult ZELRow_GetTimeStamp(ZELRowHandle handle, int32_t Ordinal,
                                         SQLLTIMESTAMP *Value, BOOL32 *IsNull);
ZEL_EXPORT ZELResult ZELRow_GetTimeStampOffset(ZELRowHandle handle, int32_t Ordinal,
                                               SQLLTIMESTAMPOFFSET *Value, BOOL32 *IsNull);
/* Milliseconds of the day. */
ZEL_EXPORT ZELResult ZELRow_GetTime(ZELRowHandle handle, int32_t Ordinal, int32_t *Value,
                                    BOOL32 *IsNull);
/* Day number; 1 January of year 1 is day 1. */
ZEL_EXPORT ZELResult ZELRow_GetDate(ZELRowHandle handle, int32_t Ordinal, int32_t *Value,
                                    BOOL32 *IsNull);
/* Length of the value in bytes. */
ZEL_EXPORT ZELResult ZELRow_GetByteLength(ZELRowHandle handle, int32_t Ordinal, int64_t *Length,
                                          BOOL32 *IsNull);
/* Writes the whole value starting valueOffset bytes into Value; lastIndex is not used. */
ZEL_EXPORT ZELResult ZELRow_GetFixedBytes(ZELRowHandle handle, int32_t Ordinal, BYTE *Value,
                                          int32_t lastIndex, int32_t valueOffset, BOOL32 *IsNull);
/* Copies up to Length bytes of the value to valueOffset in Value; *ReturnLength receives the
 * count copied. blobOffset (where in the value copying starts) is honoured for fixed bytes
 * (ltBYTES) only: varying bytes and blobs are always copied from their first byte. lastIndex is
 * not used. */
ZEL_EXPORT ZELResult ZELRow_GetBytes(ZELRowHandle handle, int32_t Ordinal, int64_t blobOffset,
                                     BYTE *Value, int32_t lastIndex, int64_t valueOffset,
                                     int64_t Length, int64_t *ReturnLength, BOOL32 *IsNull);
ZEL_EXPORT ZELResult ZELRow_GetObjectTypeName(ZELRowHandle handle, int32_t Ordinal,
                                              unsigned short *Value, int32_t MaxLength);

/* ---- Writable rows: parameter rows ----
 * Each setter gives parameter Ordinal its value; the row copies what it keeps. */

ZEL_EXPORT ZELResult ZELWritableRow_SetNull(ZELWritableRowHandle handle, int32_t Ordinal);
ZEL_EXPORT ZELResult ZELWritableRow_SetString(ZELWritableRowHandle handle, int32_t Ordinal,
                                              char *Value, int64_t length);
ZEL_EXPORT ZELResult ZELWritableRow_SetWideString(ZELWritableRowHandle handle, int32_t Ordinal,
                                                  unsigned short *Value, int64_t length);
ZEL_EXPORT ZELResult ZELWritableRow_SetBoolean(ZELWritableRowHandle handle, int32_t Ordinal,
                                               BOOL32 Value);
ZEL_EXPORT ZELResult ZELWritableRow_SetUInt8(ZELWritableRowHandle handle, int32_t Ordinal,
                                             unsigned char Value);
ZEL_EXPORT ZELResult ZELWritableRow_SetInt8(ZELWritableRowHandle handle, int32_t Ordinal,
                                            char Value);
ZEL_EXPORT ZELResult ZELWritableRow_SetInt16(ZELWritableRowHandle handle, int32_t Ordinal,
                                             short Value);
ZEL_EXPORT ZELResult ZELWritableRow_SetInt32(ZELWritableRowHandle handle, int32_t Ordinal,
                                             int32_t Value);
ZEL_EXPORT ZELResult ZELWritableRow_SetInt64(ZELWritableRowHandle handle, int32_t Ordinal,
                                             int64_t Value);
ZEL_EXPORT ZELResult ZELWritableRow_SetSingle(ZELWritableRowHandle handle, int32_t Ordinal,
                                              float Value);
ZEL_EXPORT ZELResult ZELWritableRow_SetDouble(ZELWritableRowHandle handle, int32_t Ordinal,
                                              double Value);
/* The record is passed by value. */
ZEL_EXPORT ZELResult ZELWritableRow_SetBcd(ZELWritableRowHandle handle, int32_t Ordinal,
                                           FMTBcd Value);
ZEL_EXPORT ZELResult ZELWritableRow_SetTimeStamp(ZELWritableRowHandle handle, int32_t Ordinal,
                                                 SQLLTIMESTAMP *Value);
ZEL_EXPORT ZELResult ZELWritableRow_SetTimeStampOffset(ZELWritableRowHandle handle,
                                                       int32_t Ordinal,
                                                       SQLLTIMESTAMPOFFSET *Value);
ZEL_EXPORT ZELResult ZELWritableRow_SetTime(ZELWritableRowHandle handle, int32_t Ordinal,
                                            int32_t Value);
ZEL_EXPORT ZELResult ZELWritableRow_SetDate(ZELWritableRowHandle handle, int32_t Ordinal,
                                            int32_t Value);
/* Sets Length bytes read from Value itself; blobOffset, lastIndex and valueOffset are not used. */
ZEL_EXPORT ZELResult ZELWritableRow_SetBytes(ZELWritableRowHandle handle, int32_t Ordinal,
                                             int64_t blobOffset, BYTE *Value, int32_t lastIndex,
                                             int64_t valueOffset, int64_t Length);

/* ---- Readers ---- */

ZEL_EXPORT ZELResult ZELReader_GetColumnCount(ZELReaderHandle handle, int32_t *ColumnCount);
/* columnName must have room for the name and its terminator; an ordinal outside the columns
 * gives ZEL_ERR_OUTOFRANGE and leaves every output unwritten. flags: ZEL_COLUMN_* bits. */
ZEL_EXPORT ZELResult ZELReader_GetColumnMetadata(ZELReaderHandle handle, int32_t ordinal,
                                                 unsigned short *columnName, int32_t *zelType,
                                                 int32_t *subType, int32_t *length,
                                                 int32_t *precision, int32_t *scale,
                                                 int32_t *flags);
/* Moves to the next row: 0 while a row is available, ZEL_ERR_EOF after the last. */
ZEL_EXPORT ZELResult ZELReader_Next(ZELReaderHandle handle);

#ifdef __cplusplus
}
#endif

#endif
