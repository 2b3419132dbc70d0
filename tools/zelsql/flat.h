// The driver library as zelsql reaches it: loaded with dlopen like any host's, every export it
// calls looked up once and typed from zel/zel.h. Depends on zel/zel.h and the C library only.
#pragma once

#include <string>

#include "zel/zel.h"

namespace zelsql {

#define ZELSQL_EXPORTS(X)                                                                      \
  X(ZELLoader_GetDriver) X(ZELLoader_GetLibraryVersion) X(ZELBase_GetErrorMessageLength)       \
  X(ZELBase_GetErrorMessage) X(ZELBase_Close) X(ZELDriver_CreateConnection)                    \
  X(ZELDriver_GetVersion) X(ZELConnection_Connect) X(ZELConnection_Disconnect)                 \
  X(ZELConnection_SetCallbackEvent) X(ZELConnection_CreateCommand)                            \
  X(ZELConnection_GetVendorProperty)                                                           \
  X(ZELCommand_CreateParameterRow) X(ZELCommand_Prepare) X(ZELCommand_Execute)                 \
  X(ZELCommand_ExecuteImmediate) X(ZELCommand_GetNextReader) X(ZELCommand_GetRowsAffected)     \
  X(ZELCommand_AddBatch) X(ZELCommand_ExecuteBatch)                                            \
  X(ZELParameterRow_SetParameterType) X(ZELRow_GetString) X(ZELRow_GetWideString)              \
  X(ZELRow_GetBoolean) X(ZELRow_GetUInt8) X(ZELRow_GetInt8) X(ZELRow_GetInt16)                 \
  X(ZELRow_GetInt32) X(ZELRow_GetInt64) X(ZELRow_GetSingle) X(ZELRow_GetDouble)                \
  X(ZELRow_GetBcd) X(ZELRow_GetTimeStamp) X(ZELRow_GetTimeStampOffset) X(ZELRow_GetTime)       \
  X(ZELRow_GetDate) X(ZELRow_GetByteLength) X(ZELRow_GetBytes) X(ZELWritableRow_SetNull)       \
  X(ZELWritableRow_SetString) X(ZELWritableRow_SetWideString) X(ZELReader_GetColumnCount)      \
  X(ZELReader_GetColumnMetadata) X(ZELReader_Next)

struct Flat {
#define ZELSQL_FIELD(name) decltype(&::name) name = nullptr;
  ZELSQL_EXPORTS(ZELSQL_FIELD)
#undef ZELSQL_FIELD
};

// Loads the driver library file (a name searched the dlopen way, or a path) and finds every
// export; false with a message when the file or one export is missing. The library stays
// loaded for the life of the process.
bool LoadFlat(const std::string& file, Flat* flat, std::string* error);

// The message a handle holds for a result code (read once; empty when it holds none).
std::string Message(const Flat& f, void* handle, ZELResult rc);

}  // namespace zelsql
