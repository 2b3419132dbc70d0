// Each flat export reaches its one operation with the host's arguments unchanged (apart from the
// adjustments of the few exports that differ) and hands back that operation's result unchanged.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <new>
#include <sstream>
#include <string>

#include "ZELCommon.h"
#include "zel/zel.h"

namespace {

// The last operation reached, with its arguments, and the result every operation answers.
std::string g_call;
ZELResult g_result;
bool g_outOfMemory = false;  // every operation fails its allocation

// Streaming a char or unsigned char directly would print a character. Converted to int, the value
// 250 is recorded as "250". These overloads have to be declared ahead of record, because for
// built-in types a template finds only the functions visible where it is defined.
void put(std::ostream& out, char c) { out << static_cast<int>(c); }
void put(std::ostream& out, unsigned char c) { out << static_cast<int>(c); }
// The prefix sets the direction apart from the plain integers around it in a recorded call:
// paramINOUT appears as "dir3".
void put(std::ostream& out, STMTParamType t) { out << "dir" << static_cast<int>(t); }
// The general template cannot handle a function pointer, since static_cast does not convert one to
// const void*; this overload uses reinterpret_cast instead.
void put(std::ostream& out, ZELCallback f) { out << reinterpret_cast<const void*>(f); }
// Chosen only for an argument that is exactly a pointer to const. A plain FMTBcd* matches the
// template better and would be printed as an address, so the caller's const decides whether
// contents or address are recorded.
void put(std::ostream& out, const FMTBcd* bcd) {  // the export's copy: its address is its own
  // The int conversions make the fields print as numbers even where they are bytes: a precision of
  // 12 and a sign field of 0x82 give "bcd12/130".
  out << "bcd" << int{bcd->iPrecision} << "/" << int{bcd->iSignSpecialPlaces};
}
template <class T>
void put(std::ostream& out, T value) {
  // Going through const void* prints the address. Without it a char* would be streamed as a C
  // string, and the made-up address 0x200 would be read. The branch must be if constexpr, because
  // the cast does not compile for a T that is an integer. The look of the address, such as
  // "0x200", is the standard library's choice, and the expected texts rely on it.
  if constexpr (std::is_pointer_v<T>) {
    out << static_cast<const void*>(value);
  } else {
    out << value;
  }
}

// Turns one operation call into text, such as "getInt32(7,0x260,0x8)", leaves it in g_call and
// answers g_result. The deduced type of each argument selects the put overload, so a cast at the
// call site changes how that argument is written.
template <class... Args>
ZELResult record(const char* op, Args... args) {
  // Throwing comes first, so in this mode neither g_call nor g_result plays a part, and the
  // exception starts inside the operation, below the export that has to catch it.
  if (g_outOfMemory) throw std::bad_alloc();
  std::ostringstream out;
  out << op << "(";
  // Empty before the first argument and a comma after it, so no comma leads or trails. For a call
  // without arguments the fold expands to nothing and the variable goes unread, hence the
  // attribute.
  [[maybe_unused]] const char* separator = "";
  ((out << separator, put(out, args), separator = ","), ...);
  out << ")";
  // The text replaces the previous one rather than being appended, so g_call shows the last
  // operation alone, and a test that wants to see that none was reached must clear it first.
  g_call = out.str();
  return g_result;
}

// Inside an override __func__ is the method's own name, so the recorded text names the operation
// and not the export: ZELRow_GetByteLength shows up as "getLength". The macro needs at least one
// argument, because an empty list would leave a dangling comma; methods without parameters
// therefore call record directly. The return is part of the macro, so it forms the whole body of a
// method.
#define REC(...) return record(__func__, __VA_ARGS__)

// Overrides shared by the parameter row and the reader, since the row getters accept either kind
// of handle. The override keyword turns a changed interface signature into a compile error here.
// getBcd casts its pointer to void* so that the address is recorded and the record is not read;
// the tests pass addresses such as 0x2a0 that point at nothing. Each line but the last needs its
// closing backslash.
#define ROW_OPERATIONS                                                                        \
  ZELResult getErrorMessageLength(ZELResult c, int32_t* l) override { REC(c, l); }           \
  ZELResult getErrorMessage(ZELResult c, unsigned short* m) override { REC(c, m); }          \
  ZELResult close() override { return record(__func__); }                                                      \
  ZELResult getString(int32_t o, char* v, BOOL32* n) override { REC(o, v, n); }              \
  ZELResult getWideString(int32_t o, unsigned short* v, BOOL32* n) override { REC(o, v, n); }\
  ZELResult getBoolean(int32_t o, BOOL32* v, BOOL32* n) override { REC(o, v, n); }           \
  ZELResult getUInt8(int32_t o, unsigned char* v, BOOL32* n) override { REC(o, v, n); }      \
  ZELResult getInt8(int32_t o, char* v, BOOL32* n) override { REC(o, v, n); }                \
  ZELResult getInt16(int32_t o, short* v, BOOL32* n) override { REC(o, v, n); }              \
  ZELResult getInt32(int32_t o, int32_t* v, BOOL32* n) override { REC(o, v, n); }            \
  ZELResult getInt64(int32_t o, int64_t* v, BOOL32* n) override { REC(o, v, n); }            \
  ZELResult getSingle(int32_t o, FLOAT* v, BOOL32* n) override { REC(o, v, n); }             \
  ZELResult getDouble(int32_t o, DFLOAT* v, BOOL32* n) override { REC(o, v, n); }            \
  ZELResult getBcd(int32_t o, FMTBcd* v, BOOL32* n) override { REC(o, (void*)v, n); }        \
  ZELResult getTimeStamp(int32_t o, SQLLTIMESTAMP* v, BOOL32* n) override { REC(o, v, n); }  \
  ZELResult getTimeStampOffset(int32_t o, SQLLTIMESTAMPOFFSET* v, BOOL32* n) override {      \
    REC(o, v, n);                                                                            \
  }                                                                                          \
  ZELResult getTime(int32_t o, int32_t* v, BOOL32* n) override { REC(o, v, n); }             \
  ZELResult getDate(int32_t o, int32_t* v, BOOL32* n) override { REC(o, v, n); }             \
  ZELResult getLength(int32_t o, int64_t* v, BOOL32* n) override { REC(o, v, n); }           \
  ZELResult getBinary(int32_t o, BYTE* v, BOOL32* n) override { REC(o, v, n); }              \
  ZELResult getBytes(int32_t o, int64_t b, BYTE* v, int64_t vo, int64_t l, int64_t* r,       \
                     BOOL32* n) override {                                                   \
    REC(o, b, v, vo, l, r, n);                                                               \
  }                                                                                          \
  ZELResult getObjectTypeName(int32_t o, unsigned short* v, int32_t m) override { REC(o, v, m); }

// Stands behind the "row" handle of the tests and so serves the row getters, the writable-row
// setters and setParameterType. It keeps no state of its own: what it receives goes to the global
// recorder.
class RecParameterRow final : public ZELParameterRow {
 public:
  ROW_OPERATIONS
  ZELResult setNull(int32_t o) override { REC(o); }
  ZELResult setString(int32_t o, char* v, int64_t l) override { REC(o, v, l); }
  ZELResult setWideString(int32_t o, unsigned short* v, int64_t l) override { REC(o, v, l); }
  ZELResult setBoolean(int32_t o, BOOL32 v) override { REC(o, v); }
  ZELResult setUInt8(int32_t o, unsigned char v) override { REC(o, v); }
  ZELResult setInt8(int32_t o, char v) override { REC(o, v); }
  ZELResult setInt16(int32_t o, short v) override { REC(o, v); }
  ZELResult setInt32(int32_t o, int32_t v) override { REC(o, v); }
  ZELResult setInt64(int32_t o, int64_t v) override { REC(o, v); }
  ZELResult setSingle(int32_t o, FLOAT v) override { REC(o, v); }
  ZELResult setDouble(int32_t o, DFLOAT v) override { REC(o, v); }
  // ZELWritableRow_SetBcd takes the record by value and hands on the address of its own copy,
  // which no expected text could predict. The cast to const selects the overload that prints the
  // fields instead.
  ZELResult setBcd(int32_t o, FMTBcd* v) override { REC(o, static_cast<const FMTBcd*>(v)); }
  ZELResult setTimeStamp(int32_t o, SQLLTIMESTAMP* v) override { REC(o, v); }
  ZELResult setTimeStampOffset(int32_t o, SQLLTIMESTAMPOFFSET* v) override { REC(o, v); }
  ZELResult setTime(int32_t o, int32_t v) override { REC(o, v); }
  ZELResult setDate(int32_t o, int32_t v) override { REC(o, v); }
  // One parameter fewer than ZELWritableRow_SetBytes: the export's lastIndex does not reach the
  // operation. Passing 3 or 777 for it gives the same "setBytes(17,10,0x440,4,50)".
  ZELResult setBytes(int32_t o, int64_t b, BYTE* v, int64_t vo, int64_t l) override {
    REC(o, b, v, vo, l);
  }
  ZELResult setBinary(int32_t o, void* v, int64_t l) override { REC(o, v, l); }
  // Here t is the one argument with its own print form, so the fourth value of the recorded call
  // reads "dir3" while the type and subtype after it are plain numbers.
  ZELResult setParameterType(int32_t o, unsigned short* name, int32_t child, STMTParamType t,
                             int32_t type, int32_t sub, int64_t size, int64_t precision,
                             int32_t scale) override {
    REC(o, name, child, t, type, sub, size, precision, scale);
  }
};

// Shares the getters with the parameter row and adds the column calls and next. Most getter cases
// run on this class and a few on the parameter row, which shows that the exports work through
// either kind of handle.
class RecReader final : public ZELReader {
 public:
  ROW_OPERATIONS
  ZELResult getColumnCount(int32_t* c) override { REC(c); }
  // Six int32_t pointers in a row mean that the compiler would accept them in any order; the test
  // gives each its own address, from 0x520 to 0x570, so that a swap shows in the text.
  ZELResult getColumnMetadata(int32_t o, unsigned short* name, int32_t* type, int32_t* sub,
                              int32_t* length, int32_t* precision, int32_t* scale,
                              int32_t* flags) override {
    REC(o, name, type, sub, length, precision, scale, flags);
  }
  ZELResult next() override { return record(__func__); }
};

// The three operations that the tests reach through a base handle. ROW_OPERATIONS already contains
// them, so a class uses one macro or the other; using both would define the methods twice.
#define BASE_OPERATIONS                                                              \
  ZELResult getErrorMessageLength(ZELResult c, int32_t* l) override { REC(c, l); }  \
  ZELResult getErrorMessage(ZELResult c, unsigned short* m) override { REC(c, m); } \
  ZELResult close() override { return record(__func__); }

// Holds no prepared statement and makes no readers: an out pointer such as r is recorded as an
// address and not written through, which is why the tests may pass addresses that do not exist.
class RecCommand final : public ZELCommand {
 public:
  BASE_OPERATIONS
  ZELResult createParameterRow(ZELParameterRow** r) override { REC(r); }
  ZELResult prepare(unsigned short* t, int32_t c) override { REC(t, c); }
  ZELResult execute(ZELReader** r) override { REC(r); }
  ZELResult executeImmediate(unsigned short* t, ZELReader** r) override { REC(t, r); }
  ZELResult getNextReader(ZELReader** r) override { REC(r); }
  ZELResult getRowsAffected(int64_t* r) override { REC(r); }
  ZELResult setMaxBlobSize(int64_t s) override { REC(s); }
  ZELResult setRowSetSize(int64_t s) override { REC(s); }
  ZELResult getParameterCount(int32_t* c) override { REC(c); }
  ZELResult getParameterType(int32_t o, int32_t* t, int32_t* s, int64_t* size, int64_t* p,
                             int32_t* scale, BOOL32* n) override {
    REC(o, t, s, size, p, scale, n);
  }
  ZELResult addBatch() override { return record(__func__); }
  // Both parameters are int64_t pointers, so only the recorded order, "executeBatch(0x1d8,0x1dc)",
  // reveals an exchange of the two.
  ZELResult executeBatch(int64_t* r, int64_t* d) override { REC(r, d); }
  ZELResult clearBatch() override { return record(__func__); }
  // The connection has an operation of the same name and parameters, and the class is not part of
  // the recorded text. The two cases are told apart by their arguments, 0x1e0, 0x1f0 and 64 here
  // against 0xe0, 0xf0 and 256 there.
  ZELResult getVendorProperty(unsigned short* n, unsigned short* v, int32_t m) override {
    REC(n, v, m);
  }
};

// Accepts its calls in any order, since it tracks neither connection nor transaction state; commit
// may be recorded without a beginTransaction before it.
class RecConnection final : public ZELConnection {
 public:
  BASE_OPERATIONS
  ZELResult connect(int32_t c, unsigned short** n, unsigned short** v) override { REC(c, n, v); }
  ZELResult disconnect() override { return record(__func__); }
  // The operation is called setCallback although its export ends in SetCallbackEvent, and the
  // expected text follows the operation. The callback is recorded by address and not invoked.
  ZELResult setCallback(void* h, ZELCallback cb) override { REC(h, cb); }
  ZELResult createCommand(unsigned short* t, ZELCommand** c) override { REC(t, c); }
  // Receives a pointer to the place for the new transaction handle, whereas commit and rollback
  // below receive the handle itself. All three are recorded as addresses.
  ZELResult beginTransaction(ZELTransactionHandle* h, int32_t i) override { REC(h, i); }
  ZELResult commit(ZELTransactionHandle h) override { REC(h); }
  ZELResult rollback(ZELTransactionHandle h) override { REC(h); }
  ZELResult getIsolation(int32_t* i) override { REC(i); }
  ZELResult getVendorProperty(unsigned short* n, unsigned short* v, int32_t m) override {
    REC(n, v, m);
  }
};

// Has no driver behind it: createConnection records where the handle should go and leaves that
// place unwritten, so the connection tests use an object of their own.
class RecDriver final : public ZELDriver {
 public:
  BASE_OPERATIONS
  ZELResult createConnection(ZELConnection** c) override { REC(c); }
  ZELResult getVersion(unsigned short* v, int32_t m) override { REC(v, m); }
};

// Distinct addresses that are only ever printed, never followed.
template <class T = void>
T* P(uintptr_t n) {
  // The type argument only satisfies the export's signature, and the number is what the recorder
  // prints: P<int32_t>(0x10) appears as "0x10". Without a type argument the result is void*, which
  // suits host data and transaction handles.
  return reinterpret_cast<T*>(n);
}

// Used for its address alone; the connection recorder does not call it, so the value returned has
// no effect on the tests.
int32_t hostCallback(void*, int32_t, unsigned short*) { return 1; }

// Each row of the table calls one export through a handle and states the text that the recorder
// must then hold. The stack objects have to outlive the table, because the handles point to them
// and the lambdas capture the handles by reference.
TEST(ExportsTest, EachExportCallsItsOperationUnchanged) {
  RecParameterRow rowObject;
  RecReader readerObject;
  RecCommand commandObject;
  RecConnection connectionObject;
  RecDriver driverObject;
  // Handles as the host holds them: the address of the interface object, untyped.
  void* row = static_cast<ZELParameterRow*>(&rowObject);
  // The cast to the interface comes before the conversion to void*. An export can only turn the
  // untyped address back into an interface pointer, so it must be the address of that interface
  // part and not merely of the derived object; once the type is gone the compiler can no longer
  // adjust it.
  void* reader = static_cast<ZELReader*>(&readerObject);
  void* command = static_cast<ZELCommand*>(&commandObject);
  void* connection = static_cast<ZELConnection*>(&connectionObject);
  void* driver = static_cast<ZELDriver*>(&driverObject);

  FMTBcd bcd{};
  bcd.iPrecision = 12;
  // 0x82 is 130 in decimal, the number that follows the slash in the expected "bcd12/130".
  bcd.iSignSpecialPlaces = 0x82;
  // The callback's address is not known in advance, so its expected text is made at run time with
  // the same cast that put uses, and then joined into the SetCallbackEvent case.
  std::ostringstream cb;
  cb << reinterpret_cast<const void*>(&hostCallback);

  // Where an argument type repeats within a call, the cases use different values, so that
  // exchanged arguments change the text. Wide values guard against narrowing: 1LL << 40 must come
  // out as 1099511627776, which a 32-bit step on the way would lose.
  const struct {
    const char* name;
    // A deferred call, because g_call and g_result have to be prepared before the export runs.
    // std::function gives the differing lambda types one common type for the array.
    std::function<ZELResult()> call;
    // Mostly the export's own arguments, with adjustments where the operation differs. For
    // GetFixedBytes the offset is added to the buffer: 0x1000 with 16 gives 0x1010, and with -16
    // gives 0xff0, which would fail if the offset were widened as unsigned.
    std::string expected;
  } cases[] = {
      // Any handle
      {"GetErrorMessageLength", [&] { return ZELBase_GetErrorMessageLength(reader, 8, P<int32_t>(0x10)); },
       "getErrorMessageLength(8,0x10)"},
      {"GetErrorMessage", [&] { return ZELBase_GetErrorMessage(command, -3, P<unsigned short>(0x20)); },
       "getErrorMessage(-3,0x20)"},
      {"Close", [&] { return ZELBase_Close(driver); }, "close()"},
      // Driver
      {"CreateConnection", [&] { return ZELDriver_CreateConnection(driver, P<void*>(0x30)); },
       "createConnection(0x30)"},
      {"GetVersion", [&] { return ZELDriver_GetVersion(driver, P<unsigned short>(0x40), 64); },
       "getVersion(0x40,64)"},
      // Connection
      {"Connect", [&] { return ZELConnection_Connect(connection, 3, P<unsigned short*>(0x50), P<unsigned short*>(0x60)); },
       "connect(3,0x50,0x60)"},
      {"Disconnect", [&] { return ZELConnection_Disconnect(connection); }, "disconnect()"},
      {"SetCallbackEvent", [&] { return ZELConnection_SetCallbackEvent(connection, P(0x70), &hostCallback); },
       "setCallback(0x70," + cb.str() + ")"},
      {"CreateCommand", [&] { return ZELConnection_CreateCommand(connection, P<unsigned short>(0x80), P<void*>(0x90)); },
       "createCommand(0x80,0x90)"},
      {"BeginTransaction", [&] { return ZELConnection_BeginTransaction(connection, P<void*>(0xa0), 2); },
       "beginTransaction(0xa0,2)"},
      {"Commit", [&] { return ZELConnection_Commit(connection, P(0xb0)); }, "commit(0xb0)"},
      {"Rollback", [&] { return ZELConnection_Rollback(connection, P(0xc0)); }, "rollback(0xc0)"},
      {"GetIsolation", [&] { return ZELConnection_GetIsolation(connection, P<int32_t>(0xd0)); },
       "getIsolation(0xd0)"},
      {"GetVendorProperty", [&] { return ZELConnection_GetVendorProperty(connection, P<unsigned short>(0xe0), P<unsigned short>(0xf0), 256); },
       "getVendorProperty(0xe0,0xf0,256)"},
      // Command
      {"CreateParameterRow", [&] { return ZELCommand_CreateParameterRow(command, P<void*>(0x100)); },
       "createParameterRow(0x100)"},
      {"Prepare", [&] { return ZELCommand_Prepare(command, P<unsigned short>(0x110), 4); },
       "prepare(0x110,4)"},
      {"Execute", [&] { return ZELCommand_Execute(command, P<void*>(0x120)); }, "execute(0x120)"},
      {"ExecuteImmediate", [&] { return ZELCommand_ExecuteImmediate(command, P<unsigned short>(0x130), P<void*>(0x140)); },
       "executeImmediate(0x130,0x140)"},
      {"GetNextReader", [&] { return ZELCommand_GetNextReader(command, P<void*>(0x150)); },
       "getNextReader(0x150)"},
      {"GetRowsAffected", [&] { return ZELCommand_GetRowsAffected(command, P<int64_t>(0x160)); },
       "getRowsAffected(0x160)"},
      {"SetMaxBlobSize", [&] { return ZELCommand_SetMaxBlobSize(command, 1LL << 40); },
       "setMaxBlobSize(1099511627776)"},
      {"SetRowSetSize", [&] { return ZELCommand_SetRowSetSize(command, -1); }, "setRowSetSize(-1)"},
      {"GetParameterCount", [&] { return ZELCommand_GetParameterCount(command, P<int32_t>(0x170)); },
       "getParameterCount(0x170)"},
      {"GetParameterType", [&] { return ZELCommand_GetParameterType(command, 2, P<int32_t>(0x180), P<int32_t>(0x190), P<int64_t>(0x1a0), P<int64_t>(0x1b0), P<int32_t>(0x1c0), P<BOOL32>(0x1d0)); },
       "getParameterType(2,0x180,0x190,0x1a0,0x1b0,0x1c0,0x1d0)"},
      {"AddBatch", [&] { return ZELCommand_AddBatch(command); }, "addBatch()"},
      {"ExecuteBatch", [&] { return ZELCommand_ExecuteBatch(command, P<int64_t>(0x1d8), P<int64_t>(0x1dc)); },
       "executeBatch(0x1d8,0x1dc)"},
      {"ClearBatch", [&] { return ZELCommand_ClearBatch(command); }, "clearBatch()"},
      {"CommandGetVendorProperty", [&] { return ZELCommand_GetVendorProperty(command, P<unsigned short>(0x1e0), P<unsigned short>(0x1f0), 64); },
       "getVendorProperty(0x1e0,0x1f0,64)"},
      // Parameter row
      {"SetParameterType", [&] { return ZELParameterRow_SetParameterType(&rowObject, 5, P<unsigned short>(0x1e0), 1, paramINOUT, ltBCD, subNONE, 1LL << 33, 20, 4); },
       "setParameterType(5,0x1e0,1,dir3,8,0,8589934592,20,4)"},
      // Row getters, on a reader and on a parameter row
      {"GetString", [&] { return ZELRow_GetString(reader, 1, P<char>(0x200), P<BOOL32>(0x8)); }, "getString(1,0x200,0x8)"},
      {"GetWideString", [&] { return ZELRow_GetWideString(row, 2, P<unsigned short>(0x210), P<BOOL32>(0x8)); }, "getWideString(2,0x210,0x8)"},
      {"GetBoolean", [&] { return ZELRow_GetBoolean(reader, 3, P<BOOL32>(0x220), P<BOOL32>(0x8)); }, "getBoolean(3,0x220,0x8)"},
      {"GetUInt8", [&] { return ZELRow_GetUInt8(reader, 4, P<unsigned char>(0x230), P<BOOL32>(0x8)); }, "getUInt8(4,0x230,0x8)"},
      {"GetInt8", [&] { return ZELRow_GetInt8(reader, 5, P<char>(0x240), P<BOOL32>(0x8)); }, "getInt8(5,0x240,0x8)"},
      {"GetInt16", [&] { return ZELRow_GetInt16(reader, 6, P<short>(0x250), P<BOOL32>(0x8)); }, "getInt16(6,0x250,0x8)"},
      {"GetInt32", [&] { return ZELRow_GetInt32(row, 7, P<int32_t>(0x260), P<BOOL32>(0x8)); }, "getInt32(7,0x260,0x8)"},
      {"GetInt64", [&] { return ZELRow_GetInt64(reader, 8, P<int64_t>(0x270), P<BOOL32>(0x8)); }, "getInt64(8,0x270,0x8)"},
      {"GetSingle", [&] { return ZELRow_GetSingle(reader, 9, P<float>(0x280), P<BOOL32>(0x8)); }, "getSingle(9,0x280,0x8)"},
      {"GetDouble", [&] { return ZELRow_GetDouble(reader, 10, P<double>(0x290), P<BOOL32>(0x8)); }, "getDouble(10,0x290,0x8)"},
      {"GetBcd", [&] { return ZELRow_GetBcd(reader, 11, P<FMTBcd>(0x2a0), P<BOOL32>(0x8)); }, "getBcd(11,0x2a0,0x8)"},
      {"GetTimeStamp", [&] { return ZELRow_GetTimeStamp(reader, 12, P<SQLLTIMESTAMP>(0x2b0), P<BOOL32>(0x8)); }, "getTimeStamp(12,0x2b0,0x8)"},
      {"GetTimeStampOffset", [&] { return ZELRow_GetTimeStampOffset(reader, 13, P<SQLLTIMESTAMPOFFSET>(0x2c0), P<BOOL32>(0x8)); }, "getTimeStampOffset(13,0x2c0,0x8)"},
      {"GetTime", [&] { return ZELRow_GetTime(reader, 14, P<int32_t>(0x2d0), P<BOOL32>(0x8)); }, "getTime(14,0x2d0,0x8)"},
      {"GetDate", [&] { return ZELRow_GetDate(reader, 15, P<int32_t>(0x2e0), P<BOOL32>(0x8)); }, "getDate(15,0x2e0,0x8)"},
      {"GetByteLength", [&] { return ZELRow_GetByteLength(reader, 16, P<int64_t>(0x2f0), P<BOOL32>(0x8)); }, "getLength(16,0x2f0,0x8)"},
      // The value lands valueOffset bytes into the buffer (sign-extended); lastIndex is unused.
      {"GetFixedBytes +16", [&] { return ZELRow_GetFixedBytes(reader, 17, P<BYTE>(0x1000), 3, 16, P<BOOL32>(0x8)); }, "getBinary(17,0x1010,0x8)"},
      {"GetFixedBytes lastIndex", [&] { return ZELRow_GetFixedBytes(reader, 17, P<BYTE>(0x1000), -99, 16, P<BOOL32>(0x8)); }, "getBinary(17,0x1010,0x8)"},
      {"GetFixedBytes -16", [&] { return ZELRow_GetFixedBytes(row, 17, P<BYTE>(0x1000), 0, -16, P<BOOL32>(0x8)); }, "getBinary(17,0xff0,0x8)"},
      {"GetBytes", [&] { return ZELRow_GetBytes(reader, 18, 1LL << 32, P<BYTE>(0x300), 7, 9, 100, P<int64_t>(0x310), P<BOOL32>(0x8)); },
       "getBytes(18,4294967296,0x300,9,100,0x310,0x8)"},
      {"GetBytes lastIndex", [&] { return ZELRow_GetBytes(reader, 18, 1LL << 32, P<BYTE>(0x300), 12345, 9, 100, P<int64_t>(0x310), P<BOOL32>(0x8)); },
       "getBytes(18,4294967296,0x300,9,100,0x310,0x8)"},
      {"GetObjectTypeName", [&] { return ZELRow_GetObjectTypeName(reader, 19, P<unsigned short>(0x320), 128); },
       "getObjectTypeName(19,0x320,128)"},
      // Writable rows
      {"SetNull", [&] { return ZELWritableRow_SetNull(row, 1); }, "setNull(1)"},
      {"SetString", [&] { return ZELWritableRow_SetString(row, 2, P<char>(0x400), 5); }, "setString(2,0x400,5)"},
      {"SetWideString", [&] { return ZELWritableRow_SetWideString(row, 3, P<unsigned short>(0x410), 6); }, "setWideString(3,0x410,6)"},
      {"SetBoolean", [&] { return ZELWritableRow_SetBoolean(row, 4, -1); }, "setBoolean(4,-1)"},
      {"SetUInt8", [&] { return ZELWritableRow_SetUInt8(row, 5, 250); }, "setUInt8(5,250)"},
      {"SetInt8", [&] { return ZELWritableRow_SetInt8(row, 6, static_cast<char>(-5)); }, "setInt8(6,-5)"},
      {"SetInt16", [&] { return ZELWritableRow_SetInt16(row, 7, -32768); }, "setInt16(7,-32768)"},
      {"SetInt32", [&] { return ZELWritableRow_SetInt32(row, 8, INT32_MIN); }, "setInt32(8,-2147483648)"},
      {"SetInt64", [&] { return ZELWritableRow_SetInt64(row, 9, INT64_MAX); }, "setInt64(9,9223372036854775807)"},
      {"SetSingle", [&] { return ZELWritableRow_SetSingle(row, 10, 1.5f); }, "setSingle(10,1.5)"},
      {"SetDouble", [&] { return ZELWritableRow_SetDouble(row, 11, -0.25); }, "setDouble(11,-0.25)"},
      {"SetBcd", [&] { return ZELWritableRow_SetBcd(row, 12, bcd); }, "setBcd(12,bcd12/130)"},
      {"SetTimeStamp", [&] { return ZELWritableRow_SetTimeStamp(row, 13, P<SQLLTIMESTAMP>(0x420)); }, "setTimeStamp(13,0x420)"},
      {"SetTimeStampOffset", [&] { return ZELWritableRow_SetTimeStampOffset(row, 14, P<SQLLTIMESTAMPOFFSET>(0x430)); }, "setTimeStampOffset(14,0x430)"},
      {"SetTime", [&] { return ZELWritableRow_SetTime(row, 15, 86399999); }, "setTime(15,86399999)"},
      {"SetDate", [&] { return ZELWritableRow_SetDate(row, 16, 738000); }, "setDate(16,738000)"},
      {"SetBytes", [&] { return ZELWritableRow_SetBytes(row, 17, 10, P<BYTE>(0x440), 3, 4, 50); }, "setBytes(17,10,0x440,4,50)"},
      {"SetBytes lastIndex", [&] { return ZELWritableRow_SetBytes(row, 17, 10, P<BYTE>(0x440), 777, 4, 50); }, "setBytes(17,10,0x440,4,50)"},
      // Readers
      {"GetColumnCount", [&] { return ZELReader_GetColumnCount(reader, P<int32_t>(0x500)); }, "getColumnCount(0x500)"},
      {"GetColumnMetadata", [&] { return ZELReader_GetColumnMetadata(reader, 3, P<unsigned short>(0x510), P<int32_t>(0x520), P<int32_t>(0x530), P<int32_t>(0x540), P<int32_t>(0x550), P<int32_t>(0x560), P<int32_t>(0x570)); },
       "getColumnMetadata(3,0x510,0x520,0x530,0x540,0x550,0x560,0x570)"},
      {"Next", [&] { return ZELReader_Next(reader); }, "next()"},
  };

  // The counter is raised before use, so the first case answers 1001 and each later one a number
  // not used before. An export that returned a constant, or the result of an earlier call, would
  // not match.
  ZELResult result = 1000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, an export that reached no operation would leave the text of the case before it
    // in place.
    g_call.clear();
    g_result = ++result;
    // The comparison of the result makes the call, so it has to come before the check of g_call.
    // Both are EXPECT checks, so a failing case does not keep the remaining ones from running, and
    // the trace above names it.
    EXPECT_EQ(result, c.call());
    EXPECT_EQ(c.expected, g_call);
  }
}

// Codes travel back untouched, whatever they are.
TEST(ExportsTest, ResultsPassThrough) {
  RecReader readerObject;
  void* reader = static_cast<ZELReader*>(&readerObject);
  // A braced list in a range-for must deduce a single element type, hence the explicit ZELResult
  // around the first entries. The values cover success, two named errors, a negative code, a
  // larger positive one and the lowest 32-bit integer, so a sign change or a clamp would show.
  for (ZELResult code : {ZELResult{0}, ZELResult{ZEL_ERR_EOF}, ZELResult{ZEL_ERR_OUTOFRANGE}, -1, 2013, INT32_MIN}) {
    SCOPED_TRACE(code);
    g_result = code;
    EXPECT_EQ(code, ZELReader_Next(reader));
  }
}

// A null handle has no object to dispatch to, so the export answers by itself: success and a
// length of 0, even though the code passed, 9, is not zero.
TEST(ExportsTest, ErrorLengthOfNoHandle) {
  int32_t length = -1;
  g_call.clear();
  EXPECT_EQ(0, ZELBase_GetErrorMessageLength(nullptr, 9, &length));
  EXPECT_EQ(0, length);
  // The text cleared above is still empty, which shows that no recorder was involved.
  EXPECT_EQ("", g_call);
}

// Samples four kinds of export: advancing a reader, reading a column, closing through the base
// handle and executing a command. An exception that escaped from an export would leave the test
// body before the remaining checks.
TEST(ExportsTest, AFailedAllocationAnswersTwoAndThrowsNothingIntoTheHost) {
  RecReader readerObject;
  RecCommand commandObject;
  void* reader = static_cast<ZELReader*>(&readerObject);
  void* command = static_cast<ZELCommand*>(&commandObject);
  // Raised only after the objects and handles exist; from here each recorded operation throws
  // std::bad_alloc before it does anything else.
  g_outOfMemory = true;
  int32_t value = 0;
  BOOL32 isNull = 0;
  ZELReaderHandle next = nullptr;
  EXPECT_EQ(ZEL_ERR_NOMEMORY, ZELReader_Next(reader));
  EXPECT_EQ(ZEL_ERR_NOMEMORY, ZELRow_GetInt32(reader, 0, &value, &isNull));
  EXPECT_EQ(ZEL_ERR_NOMEMORY, ZELBase_Close(reader));
  EXPECT_EQ(ZEL_ERR_NOMEMORY, ZELCommand_Execute(command, &next));
  // The flag is global and would make operations in tests that run later in the same process
  // throw. The checks above are EXPECT and not ASSERT, so a mismatch in one of them still lets
  // control arrive here.
  g_outOfMemory = false;
}

}  // namespace
