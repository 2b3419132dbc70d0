// What the flat-interface tests share: every export of zel/zel.h resolved from the built library
// with dlsym (the tests never link it), property lists, owning handles, the two-call error
// protocol and a trace recorder. Depends on zel/zel.h and the test environment only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "testenv.h"
#include "zel/zel.h"

namespace flattest {

#define FLAT_EXPORTS(X)                                                                          \
  X(ZELLoader_GetDriver) X(ZELLoader_GetLibraryVersion) X(ZELBase_GetErrorMessageLength)          \
  X(ZELBase_GetErrorMessage)                                                                   \
  X(ZELBase_Close) X(ZELDriver_CreateConnection) X(ZELDriver_GetVersion) X(ZELConnection_Connect) \
  X(ZELConnection_Disconnect) X(ZELConnection_SetCallbackEvent) X(ZELConnection_CreateCommand)   \
  X(ZELConnection_BeginTransaction) X(ZELConnection_Commit) X(ZELConnection_Rollback)            \
  X(ZELConnection_GetIsolation) X(ZELConnection_GetVendorProperty)                               \
  X(ZELCommand_CreateParameterRow) X(ZELCommand_Prepare) X(ZELCommand_Execute)                   \
  X(ZELCommand_ExecuteImmediate) X(ZELCommand_GetNextReader) X(ZELCommand_GetRowsAffected)       \
  X(ZELCommand_SetMaxBlobSize) X(ZELCommand_SetRowSetSize) X(ZELCommand_GetParameterCount)       \
  X(ZELCommand_GetParameterType) X(ZELCommand_AddBatch) X(ZELCommand_ExecuteBatch)            \
  X(ZELCommand_ClearBatch) X(ZELCommand_GetVendorProperty) X(ZELParameterRow_SetParameterType) \
  X(ZELRow_GetString) \
  X(ZELRow_GetWideString) X(ZELRow_GetBoolean) X(ZELRow_GetUInt8) X(ZELRow_GetInt8)              \
  X(ZELRow_GetInt16) X(ZELRow_GetInt32) X(ZELRow_GetInt64) X(ZELRow_GetSingle)                   \
  X(ZELRow_GetDouble) X(ZELRow_GetBcd) X(ZELRow_GetTimeStamp) X(ZELRow_GetTimeStampOffset)       \
  X(ZELRow_GetTime) X(ZELRow_GetDate) X(ZELRow_GetByteLength) X(ZELRow_GetFixedBytes)            \
  X(ZELRow_GetBytes) X(ZELRow_GetObjectTypeName) X(ZELWritableRow_SetNull)                       \
  X(ZELWritableRow_SetString) X(ZELWritableRow_SetWideString) X(ZELWritableRow_SetBoolean)       \
  X(ZELWritableRow_SetUInt8) X(ZELWritableRow_SetInt8) X(ZELWritableRow_SetInt16)                \
  X(ZELWritableRow_SetInt32) X(ZELWritableRow_SetInt64) X(ZELWritableRow_SetSingle)              \
  X(ZELWritableRow_SetDouble) X(ZELWritableRow_SetBcd) X(ZELWritableRow_SetTimeStamp)            \
  X(ZELWritableRow_SetTimeStampOffset) X(ZELWritableRow_SetTime) X(ZELWritableRow_SetDate)       \
  X(ZELWritableRow_SetBytes) X(ZELReader_GetColumnCount) X(ZELReader_GetColumnMetadata)          \
  X(ZELReader_Next)

// The exports, resolved once from the driver library loaded with dlopen.
struct Flat {
#define FLAT_MEMBER(name) decltype(&::name) name = nullptr;
  FLAT_EXPORTS(FLAT_MEMBER)
#undef FLAT_MEMBER
};
const Flat& F();

// UTF-16 text that lives as long as the object.
struct Wide {
  Wide() = default;
  explicit Wide(const std::string& utf8) : s(zeltest::u16(utf8)) {}
  unsigned short* W() { return reinterpret_cast<unsigned short*>(&s[0]); }
  std::u16string s;
};
std::string Narrow(const unsigned short* text);

// A property list as the exports take it.
class Props {
 public:
  Props() = default;
  Props(std::initializer_list<std::pair<std::string, std::string>> list);
  Props(const Props&) = delete;
  Props& operator=(const Props&) = delete;
  Props& Set(const std::string& name, const std::string& value);
  Props& Remove(const std::string& name);
  int32_t Count() const { return static_cast<int32_t>(names_.size()); }
  unsigned short** Names();
  unsigned short** Values();

 private:
  std::vector<Wide> names_, values_;
  std::vector<unsigned short*> n_, v_;
};

// The loader's properties for this library: its file name as loaded, its entry function, the
// client library's file name.
void LoaderProps(Props& p);
// The shared server's connection properties.
void ConnectProps(Props& p);

// The message of code on handle, through the two calls; length checked against the text.
std::string Message(void* handle, ZELResult code);

// Closes the handle when it goes out of scope (last made, first closed).
struct Handle {
  void* h = nullptr;
  Handle() = default;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Close(); }
  void Close();
  void** Out() {
    Close();
    return &h;
  }
  operator void*() const { return h; }
};

// A driver through the loader with LoaderProps; 0 or the loader's result.
ZELResult LoadDriver(Handle& driver);
// A vendor property of a connection as text (at most 299 units); the call must succeed.
std::string VendorText(void* connection, const std::string& name);

// A driver through the loader, a connection on the shared server (optionally in Unicode mode
// with ServerCharSet utf8) and commands on it.
struct Session {
  Handle driver, connection;
  // 0 or the first failing result.
  ZELResult Open(bool unicode = false);
  // A "Zel.SQL" command; fails the test when none is made.
  void Command(Handle& command, const char* type = "Zel.SQL");
  // Runs statements through ExecuteImmediate, failing the test on the first error.
  void Run(std::initializer_list<std::string> statements);
};

// Column ordinal of the current row as text, read with the getter its type names (integers in
// decimal, doubles in %.15g, text as UTF-8); "NULL" for SQL NULL.
std::string ValueText(void* reader, int32_t ordinal);

// Day numbers of the flat interface: 1 January of year 1 is day 1 (proleptic Gregorian).
int32_t DayNumber(int year, int month, int day);
std::string DateText(int32_t day);  // YYYY-MM-DD

// Records every trace message of a connection.
struct TraceLog {
  std::vector<std::pair<int32_t, std::string>> messages;
  int32_t answer = 1;  // cbrCONTINUE
  static int32_t Callback(void* handle, int32_t category, unsigned short* text);
  std::vector<std::string> Texts() const;
  bool Has(const std::string& text) const;
};

}  // namespace flattest
