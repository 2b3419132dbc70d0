// The flat C interface: each export treats its handle as the object of its family and calls one
// operation with the host's arguments, returning that operation's result. No checks, no state.
#include "zel/zel.h"

#include <new>

#include "ZELCommon.h"
#include "ZELLoaderError.h"

namespace {

// No exception crosses into the host: an allocation that fails anywhere below an export (the
// framework's objects and containers throw std::bad_alloc) answers 2.
template <typename Operation>
ZELResult Guarded(Operation operation) noexcept {
  // The operation's own result passes through unchanged; the try block adds nothing on the normal
  // path. Only std::bad_alloc is turned into a result. Because the function is noexcept, an
  // exception of another type would end the process through std::terminate instead of unwinding
  // into the host.
  try {
    return operation();
  } catch (const std::bad_alloc&) {
    // Nothing is recorded in the handle on this path, so no message text belongs to this code.
    // Output arguments keep whatever the operation had written before the throw.
    return ZEL_ERR_NOMEMORY;
  }
}

// These casts from void* adjust no address and check no type. A handle created as a ZELConnection
// or ZELReader pointer comes back here as a ZELBase pointer, so the ZELBase part must sit at the
// very start of every interface class. Putting another base with data or virtual functions ahead
// of it would make such a call land in the wrong object.
ZELBase* asBase(void* handle) { return static_cast<ZELBase*>(handle); }
ZELDriver* asDriver(void* handle) { return static_cast<ZELDriver*>(handle); }
ZELConnection* asConnection(void* handle) { return static_cast<ZELConnection*>(handle); }
ZELCommand* asCommand(void* handle) { return static_cast<ZELCommand*>(handle); }
// The same address rule holds here: the handle has to carry the address of the object's ZELRow
// part, whichever kind of row it was created as.
ZELRow* asRow(void* handle) { return static_cast<ZELRow*>(handle); }
ZELWritableRow* asWritableRow(void* handle) { return static_cast<ZELWritableRow*>(handle); }
// The reader exports at the end offer no value getters. Column values are fetched through the
// ZELRow exports, so one reader handle passes through asReader, asRow and asBase, and must mean
// the same address in all three.
ZELReader* asReader(void* handle) { return static_cast<ZELReader*>(handle); }

}  // namespace

// ---- Any handle ----

extern "C" ZEL_EXPORT ZELResult ZELBase_GetErrorMessageLength(ZELBaseHandle handle,
                                                              ZELResult lastErrorCode,
                                                              int32_t* ErrorLen) {
  return Guarded([&]() -> ZELResult {
    // A host may ask before it has any handle: the null handle answers for the loader.
    if (!handle) return GetLoaderErrorMessageLength(lastErrorCode, ErrorLen);
    // An object that answers through ZELError, as CommonReader does, returns lastErrorCode itself
    // on a match and ZEL_OK when it holds no such error. A host must therefore not read a nonzero
    // result here as a failure of the query.
    return asBase(handle)->getErrorMessageLength(lastErrorCode, ErrorLen);
  });
}

// Ask for the length first, then for the text. There is no size argument, and with ZELError the
// length leaves out the terminator: a length of 12 needs a buffer of 13 units. ZELError also
// forgets the code once its text has been fetched, so a length asked for afterwards is 0.
extern "C" ZEL_EXPORT ZELResult ZELBase_GetErrorMessage(ZELBaseHandle handle,
                                                        ZELResult lastErrorCode,
                                                        unsigned short* ErrorMessage) {
  return Guarded([&]() -> ZELResult {
    // Must stay ahead of the cast and the virtual call, which need a real object. The loader's
    // text is selected by lastErrorCode alone.
    if (!handle) return GetLoaderErrorMessage(lastErrorCode, ErrorMessage);
    return asBase(handle)->getErrorMessage(lastErrorCode, ErrorMessage);
  });
}

// One close serves all handle families. Unlike the two message calls, it has no answer for the
// null handle, so the host must pass a live one. The handle comes by value, so the host's variable
// still holds the old address afterwards and must not be used again.
extern "C" ZEL_EXPORT ZELResult ZELBase_Close(ZELBaseHandle handle) {
  return Guarded([&]() -> ZELResult {
    return asBase(handle)->close();
  });
}

// ---- Driver ----

extern "C" ZEL_EXPORT ZELResult ZELDriver_CreateConnection(ZELDriverHandle handle,
                                                           ZELConnectionHandle* connectionHandle) {
  return Guarded([&]() -> ZELResult {
    // The host's handle slot is filled directly with a ZELConnection pointer, which is the exact
    // type asConnection casts back to. The other creating exports work the same way with their own
    // types.
    return asDriver(handle)->createConnection(reinterpret_cast<ZELConnection**>(connectionHandle));
  });
}

extern "C" ZEL_EXPORT ZELResult ZELDriver_GetVersion(ZELDriverHandle handle,
                                                     unsigned short* version, int32_t maxLength) {
  return Guarded([&]() -> ZELResult {
    // The buffer and maxLength go to the driver unchecked; keeping within the limit is the
    // driver's part.
    return asDriver(handle)->getVersion(version, maxLength);
  });
}

// ---- Connection ----

extern "C" ZEL_EXPORT ZELResult ZELConnection_Connect(ZELConnectionHandle handle, int32_t count,
                                                      unsigned short** names,
                                                      unsigned short** values) {
  return Guarded([&]() -> ZELResult {
    // Neither count nor the two arrays are examined or copied here; the connection reads the
    // host's memory directly during the call.
    return asConnection(handle)->connect(count, names, values);
  });
}

extern "C" ZEL_EXPORT ZELResult ZELConnection_Disconnect(ZELConnectionHandle handle) {
  return Guarded([&]() -> ZELResult {
    // Disconnecting is separate from closing: this calls the connection's disconnect, and the
    // handle itself still has to go through ZELBase_Close.
    return asConnection(handle)->disconnect();
  });
}

extern "C" ZEL_EXPORT ZELResult ZELConnection_SetCallbackEvent(ZELConnectionHandle handle,
                                                               void* callbackHandle,
                                                               ZELCallback callback) {
  return Guarded([&]() -> ZELResult {
    // callbackHandle is not interpreted here; it travels next to the callback as an opaque
    // pointer.
    return asConnection(handle)->setCallback(callbackHandle, callback);
  });
}

extern "C" ZEL_EXPORT ZELResult ZELConnection_CreateCommand(ZELConnectionHandle handle,
                                                            unsigned short* commandType,
                                                            ZELCommandHandle* command) {
  return Guarded([&]() -> ZELResult {
    return asConnection(handle)->createCommand(commandType, reinterpret_cast<ZELCommand**>(command));
  });
}

extern "C" ZEL_EXPORT ZELResult ZELConnection_BeginTransaction(
    ZELConnectionHandle handle, ZELTransactionHandle* transactionHandle, int32_t isolationLevel) {
  return Guarded([&]() -> ZELResult {
    // Unlike connections, commands and readers, a transaction is not an object of this interface:
    // its handle slot is passed on without a cast, and the value is only ever given back to commit
    // or rollback.
    return asConnection(handle)->beginTransaction(transactionHandle, isolationLevel);
  });
}

extern "C" ZEL_EXPORT ZELResult ZELConnection_Commit(ZELConnectionHandle handle,
                                                     ZELTransactionHandle TransactionHandle) {
  return Guarded([&]() -> ZELResult {
    // The transaction handle is passed by value, so the host's copy is not cleared when the
    // transaction ends.
    return asConnection(handle)->commit(TransactionHandle);
  });
}

extern "C" ZEL_EXPORT ZELResult ZELConnection_Rollback(ZELConnectionHandle handle,
                                                       ZELTransactionHandle TransactionHandle) {
  return Guarded([&]() -> ZELResult {
    return asConnection(handle)->rollback(TransactionHandle);
  });
}

extern "C" ZEL_EXPORT ZELResult ZELConnection_GetIsolation(ZELConnectionHandle handle,
                                                           int32_t* IsolationLevel) {
  return Guarded([&]() -> ZELResult {
    return asConnection(handle)->getIsolation(IsolationLevel);
  });
}

extern "C" ZEL_EXPORT ZELResult ZELConnection_GetVendorProperty(ZELConnectionHandle handle,
                                                                unsigned short* name,
                                                                unsigned short* value,
                                                                int32_t maxLength) {
  return Guarded([&]() -> ZELResult {
    return asConnection(handle)->getVendorProperty(name, value, maxLength);
  });
}

// ---- Command ----

extern "C" ZEL_EXPORT ZELResult ZELCommand_CreateParameterRow(
    ZELCommandHandle handle, ZELParameterRowHandle* parameterRowHandle) {
  return Guarded([&]() -> ZELResult {
    // The slot receives a ZELParameterRow pointer. The host later uses it with the
    // ZELParameterRow, ZELWritableRow and ZELRow exports, so those parts of the object have to
    // share one address too.
    return asCommand(handle)->createParameterRow(
        reinterpret_cast<ZELParameterRow**>(parameterRowHandle));
  });
}

extern "C" ZEL_EXPORT ZELResult ZELCommand_Prepare(ZELCommandHandle handle, unsigned short* SQL,
                                                   int32_t Count) {
  return Guarded([&]() -> ZELResult {
    return asCommand(handle)->prepare(SQL, Count);
  });
}

extern "C" ZEL_EXPORT ZELResult ZELCommand_Execute(ZELCommandHandle handle,
                                                   ZELReaderHandle* Reader) {
  return Guarded([&]() -> ZELResult {
    return asCommand(handle)->execute(reinterpret_cast<ZELReader**>(Reader));
  });
}

extern "C" ZEL_EXPORT ZELResult ZELCommand_ExecuteImmediate(ZELCommandHandle handle,
                                                            unsigned short* SQL,
                                                            ZELReaderHandle* Reader) {
  return Guarded([&]() -> ZELResult {
    // There is no length argument, so the command has to find the end of SQL from the text itself.
    return asCommand(handle)->executeImmediate(SQL, reinterpret_cast<ZELReader**>(Reader));
  });
}

extern "C" ZEL_EXPORT ZELResult ZELCommand_GetNextReader(ZELCommandHandle handle,
                                                         ZELReaderHandle* Reader) {
  return Guarded([&]() -> ZELResult {
    // CommonCommand's default answers ZEL_ERR_NOTSUPPORTED and leaves the Reader slot unwritten.
    // The host should look at the result before it uses the slot.
    return asCommand(handle)->getNextReader(reinterpret_cast<ZELReader**>(Reader));
  });
}

extern "C" ZEL_EXPORT ZELResult ZELCommand_GetRowsAffected(ZELCommandHandle handle,
                                                           int64_t* Rows) {
  return Guarded([&]() -> ZELResult {
    return asCommand(handle)->getRowsAffected(Rows);
  });
}

extern "C" ZEL_EXPORT ZELResult ZELCommand_SetMaxBlobSize(ZELCommandHandle handle,
                                                          int64_t maxBlobSize) {
  return Guarded([&]() -> ZELResult {
    // The limit is forwarded as given, zero and negative values included; what they mean is
    // decided by the command.
    return asCommand(handle)->setMaxBlobSize(maxBlobSize);
  });
}

extern "C" ZEL_EXPORT ZELResult ZELCommand_SetRowSetSize(ZELCommandHandle handle,
                                                         int64_t maxRows) {
  return Guarded([&]() -> ZELResult {
    return asCommand(handle)->setRowSetSize(maxRows);
  });
}

extern "C" ZEL_EXPORT ZELResult ZELCommand_GetParameterCount(ZELCommandHandle handle,
                                                             int32_t* ParameterCount) {
  return Guarded([&]() -> ZELResult {
    return asCommand(handle)->getParameterCount(ParameterCount);
  });
}

extern "C" ZEL_EXPORT ZELResult ZELCommand_GetVendorProperty(ZELCommandHandle handle,
                                                             unsigned short* name,
                                                             unsigned short* value,
                                                             int32_t maxLength) {
  return asCommand(handle)->getVendorProperty(name, value, maxLength);
}

extern "C" ZEL_EXPORT ZELResult ZELCommand_GetParameterType(ZELCommandHandle handle,
                                                            int32_t Ordinal, int32_t* ZELType,
                                                            int32_t* ZELSubType, int64_t* Size,
                                                            int64_t* Precision, int32_t* Scale,
                                                            BOOL32* Nullable) {
  return Guarded([&]() -> ZELResult {
    // Ordinal is forwarded without any change of base, as in the other exports, and the six output
    // pointers are not checked for null here.
    return asCommand(handle)->getParameterType(Ordinal, ZELType, ZELSubType, Size, Precision, Scale,
                                               Nullable);
  });
}

extern "C" ZEL_EXPORT ZELResult ZELCommand_AddBatch(ZELCommandHandle handle) {
  return Guarded([&]() -> ZELResult {
    // Batches are optional: a command that keeps the CommonCommand defaults answers
    // ZEL_ERR_NOTSUPPORTED to all three batch calls.
    return asCommand(handle)->addBatch();
  });
}

extern "C" ZEL_EXPORT ZELResult ZELCommand_ExecuteBatch(ZELCommandHandle handle,
                                                        int64_t* RowsAffected, int64_t* SetsDone) {
  return Guarded([&]() -> ZELResult {
    // With the CommonCommand default, neither RowsAffected nor SetsDone is written, so both are
    // meaningful only after a supported call.
    return asCommand(handle)->executeBatch(RowsAffected, SetsDone);
  });
}

extern "C" ZEL_EXPORT ZELResult ZELCommand_ClearBatch(ZELCommandHandle handle) {
  return Guarded([&]() -> ZELResult {
    return asCommand(handle)->clearBatch();
  });
}

// ---- Parameter row ----

extern "C" ZEL_EXPORT ZELResult ZELParameterRow_SetParameterType(
    ZELParameterRow* handle, int32_t Ordinal, unsigned short* parameterName,
    int32_t ChildPosition, STMTParamType eParamType, int32_t ZELType, int32_t ZELSubType,
    int64_t Size, int64_t Precision, int32_t Scale) {
  return Guarded([&]() -> ZELResult {
    // The handle is already typed, so no cast helper is needed. CommonParameterRow takes ordinals
    // 0 to 65534 and may grow its list here; a failed allocation while growing reaches the host as
    // ZEL_ERR_NOMEMORY through Guarded.
    return handle->setParameterType(Ordinal, parameterName, ChildPosition, eParamType, ZELType,
                                    ZELSubType, Size, Precision, Scale);
  });
}

// ---- Rows ----

#define ZEL_ROW_GETTER(exportName, operation, type)                                       \
  extern "C" ZEL_EXPORT ZELResult exportName(ZELRowHandle handle, int32_t Ordinal,        \
                                             type* Value, BOOL32* IsNull) {               \
    return Guarded([&] { return asRow(handle)->operation(Ordinal, Value, IsNull); });     \
  }
// The type given here must match the method's parameter exactly, since pointers to different types
// do not convert. float and double below compile only while they are the same types as the FLOAT
// and DFLOAT of the row classes. Null is reported through IsNull, separately from the result code.
ZEL_ROW_GETTER(ZELRow_GetString, getString, char)
ZEL_ROW_GETTER(ZELRow_GetWideString, getWideString, unsigned short)
ZEL_ROW_GETTER(ZELRow_GetBoolean, getBoolean, BOOL32)
ZEL_ROW_GETTER(ZELRow_GetUInt8, getUInt8, unsigned char)
ZEL_ROW_GETTER(ZELRow_GetInt8, getInt8, char)
ZEL_ROW_GETTER(ZELRow_GetInt16, getInt16, short)
ZEL_ROW_GETTER(ZELRow_GetInt32, getInt32, int32_t)
ZEL_ROW_GETTER(ZELRow_GetInt64, getInt64, int64_t)
ZEL_ROW_GETTER(ZELRow_GetSingle, getSingle, float)
ZEL_ROW_GETTER(ZELRow_GetDouble, getDouble, double)
ZEL_ROW_GETTER(ZELRow_GetBcd, getBcd, FMTBcd)
ZEL_ROW_GETTER(ZELRow_GetTimeStamp, getTimeStamp, SQLLTIMESTAMP)
ZEL_ROW_GETTER(ZELRow_GetTimeStampOffset, getTimeStampOffset, SQLLTIMESTAMPOFFSET)
ZEL_ROW_GETTER(ZELRow_GetTime, getTime, int32_t)
ZEL_ROW_GETTER(ZELRow_GetDate, getDate, int32_t)
ZEL_ROW_GETTER(ZELRow_GetByteLength, getLength, int64_t)
#undef ZEL_ROW_GETTER

extern "C" ZEL_EXPORT ZELResult ZELRow_GetFixedBytes(ZELRowHandle handle, int32_t Ordinal,
                                                     BYTE* Value, int32_t, int32_t valueOffset,
                                                     BOOL32* IsNull) {
  return Guarded([&]() -> ZELResult {
    // getBinary has no offset parameter, so the offset is applied to the pointer first: with
    // valueOffset 16 the value lands at Value + 16. The unnamed int32_t is ignored and no length
    // is passed on, so the buffer needs room for the whole value after the offset.
    return asRow(handle)->getBinary(Ordinal, Value + static_cast<int64_t>(valueOffset), IsNull);
  });
}

extern "C" ZEL_EXPORT ZELResult ZELRow_GetBytes(ZELRowHandle handle, int32_t Ordinal,
                                                int64_t blobOffset, BYTE* Value, int32_t,
                                                int64_t valueOffset, int64_t Length,
                                                int64_t* ReturnLength, BOOL32* IsNull) {
  return Guarded([&]() -> ZELResult {
    // Here valueOffset is passed on and not added to Value, because getBytes applies it itself;
    // adding it here would count it twice. It also keeps a null Value null, which ZEL3Reader takes
    // as a request for the value's length. The unnamed int32_t is ignored, so Length is the limit
    // that counts.
    return asRow(handle)->getBytes(Ordinal, blobOffset, Value, valueOffset, Length, ReturnLength,
                                   IsNull);
  });
}

extern "C" ZEL_EXPORT ZELResult ZELRow_GetObjectTypeName(ZELRowHandle handle, int32_t Ordinal,
                                                         unsigned short* Value,
                                                         int32_t MaxLength) {
  return Guarded([&]() -> ZELResult {
    // A row without its own version returns ZEL_OK and leaves the buffer untouched, so the host
    // should put a terminator in it before calling.
    return asRow(handle)->getObjectTypeName(Ordinal, Value, MaxLength);
  });
}

// ---- Writable rows ----

extern "C" ZEL_EXPORT ZELResult ZELWritableRow_SetNull(ZELWritableRowHandle handle,
                                                       int32_t Ordinal) {
  return Guarded([&]() -> ZELResult {
    return asWritableRow(handle)->setNull(Ordinal);
  });
}

extern "C" ZEL_EXPORT ZELResult ZELWritableRow_SetString(ZELWritableRowHandle handle,
                                                         int32_t Ordinal, char* Value,
                                                         int64_t length) {
  return Guarded([&]() -> ZELResult {
    // The length is the host's and is not measured or checked against a terminator here.
    return asWritableRow(handle)->setString(Ordinal, Value, length);
  });
}

extern "C" ZEL_EXPORT ZELResult ZELWritableRow_SetWideString(ZELWritableRowHandle handle,
                                                             int32_t Ordinal,
                                                             unsigned short* Value,
                                                             int64_t length) {
  return Guarded([&]() -> ZELResult {
    // The length is not rescaled from units to bytes here, nor in CommonParameterRow, so it
    // reaches setBinary exactly as the host gave it.
    return asWritableRow(handle)->setWideString(Ordinal, Value, length);
  });
}

// The value is a plain argument of the export, so no pointer check or copy is needed for the
// simple types. For the two timestamp setters the type argument includes the star, and the row
// reads the host's own record.
#define ZEL_ROW_SETTER(exportName, operation, type)                                       \
  extern "C" ZEL_EXPORT ZELResult exportName(ZELWritableRowHandle handle, int32_t Ordinal, \
                                             type Value) {                                \
    return Guarded([&] { return asWritableRow(handle)->operation(Ordinal, Value); });     \
  }
ZEL_ROW_SETTER(ZELWritableRow_SetBoolean, setBoolean, BOOL32)
ZEL_ROW_SETTER(ZELWritableRow_SetUInt8, setUInt8, unsigned char)
ZEL_ROW_SETTER(ZELWritableRow_SetInt8, setInt8, char)
ZEL_ROW_SETTER(ZELWritableRow_SetInt16, setInt16, short)
ZEL_ROW_SETTER(ZELWritableRow_SetInt32, setInt32, int32_t)
ZEL_ROW_SETTER(ZELWritableRow_SetInt64, setInt64, int64_t)
ZEL_ROW_SETTER(ZELWritableRow_SetSingle, setSingle, float)
ZEL_ROW_SETTER(ZELWritableRow_SetDouble, setDouble, double)
ZEL_ROW_SETTER(ZELWritableRow_SetTimeStamp, setTimeStamp, SQLLTIMESTAMP*)
ZEL_ROW_SETTER(ZELWritableRow_SetTimeStampOffset, setTimeStampOffset, SQLLTIMESTAMPOFFSET*)
ZEL_ROW_SETTER(ZELWritableRow_SetTime, setTime, int32_t)
ZEL_ROW_SETTER(ZELWritableRow_SetDate, setDate, int32_t)
#undef ZEL_ROW_SETTER

// The record arrives by value; the row sees the address of this copy.
extern "C" ZEL_EXPORT ZELResult ZELWritableRow_SetBcd(ZELWritableRowHandle handle,
                                                      int32_t Ordinal, FMTBcd Value) {
  return Guarded([&]() -> ZELResult {
    // The lambda captures by reference, so this is the address of the export's own parameter. It
    // stops being valid when the export returns; a row that wants to keep the number must copy it
    // during the call.
    return asWritableRow(handle)->setBcd(Ordinal, &Value);
  });
}

extern "C" ZEL_EXPORT ZELResult ZELWritableRow_SetBytes(ZELWritableRowHandle handle,
                                                        int32_t Ordinal, int64_t blobOffset,
                                                        BYTE* Value, int32_t,
                                                        int64_t valueOffset, int64_t Length) {
  return Guarded([&]() -> ZELResult {
    // Both offsets are handed over as separate arguments and Value is passed unshifted. The
    // unnamed int32_t is not used.
    return asWritableRow(handle)->setBytes(Ordinal, blobOffset, Value, valueOffset, Length);
  });
}

// ---- Readers ----

extern "C" ZEL_EXPORT ZELResult ZELReader_GetColumnCount(ZELReaderHandle handle,
                                                         int32_t* ColumnCount) {
  return Guarded([&]() -> ZELResult {
    // A CommonReader without a column list answers 0 with ZEL_OK, not an error.
    return asReader(handle)->getColumnCount(ColumnCount);
  });
}

extern "C" ZEL_EXPORT ZELResult ZELReader_GetColumnMetadata(ZELReaderHandle handle,
                                                            int32_t ordinal,
                                                            unsigned short* columnName,
                                                            int32_t* zelType, int32_t* subType,
                                                            int32_t* length, int32_t* precision,
                                                            int32_t* scale, int32_t* flags) {
  return Guarded([&]() -> ZELResult {
    // For a CommonReader, ordinals run from 0 to the column count minus 1; another ordinal gives
    // ZEL_ERR_OUTOFRANGE and leaves the outputs unwritten. No size is passed for columnName, so
    // the buffer must already be long enough for the name and its terminator.
    return asReader(handle)->getColumnMetadata(ordinal, columnName, zelType, subType, length,
                                               precision, scale, flags);
  });
}

extern "C" ZEL_EXPORT ZELResult ZELReader_Next(ZELReaderHandle handle) {
  return Guarded([&]() -> ZELResult {
    // The call has no output argument, so the result code is all the host learns about the move to
    // the next row.
    return asReader(handle)->next();
  });
}
