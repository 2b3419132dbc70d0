// Recording fakes of the driver objects the adapters wrap, for what the real MySQL driver cannot
// show: which options and parameters reach the driver, in which order, and what the adapters do
// with odd answers. Every fake counts itself in `live` so a test can see leaks and extra releases.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "zel/sqldriver.h"

// Lets tests pass literals to interfaces that take writable 16-bit text. The characters are still
// constant, so the callee may only read them; a buffer that gets written has to be a real array.
inline unsigned short* W(const char16_t* text) {
  return reinterpret_cast<unsigned short*>(const_cast<char16_t*>(text));
}

// Copies up to the first zero, so the text must be terminated. Null gives an empty string, which
// means a recorded empty text does not tell whether null or "" was passed.
inline std::u16string S(const unsigned short* text) {
  return text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : std::u16string();
}

// The static variable of an inline function is one object for the whole program, so each source
// file that includes this header shares the same counter. It is not synchronised and suits
// single-threaded tests only.
inline int& live() {
  static int count = 0;
  return count;
}

// Reference counting shared by the fakes: one reference at creation, destroyed at zero.
template <typename Base>
class Counted : public Base {
 public:
  Counted() { ++live(); }
  virtual ~Counted() { --live(); }
  // Reports success without writing the out pointer, so a caller must not use what it finds there.
  SQLResult QueryInterface(const GUID&, void**) override { return 0; }
  uint32_t AddRef() override { return ++refs; }
  // The new count is kept in a local variable because refs is gone once the object has deleted
  // itself. For the same reason a fake has to be created with new and never on the stack.
  uint32_t Release() override {
    uint32_t left = --refs;
    if (left == 0) delete this;
    return left;
  }
  int refs = 1;
};

// ---- Cursor ----

struct FakeColumn {
  std::u16string name;
  // The defaults describe a plain nullable 32-bit integer column, with a length of 4 bytes, so a
  // test sets only the fields it is about.
  unsigned short type = ltINT32;
  unsigned short subType = 0;
  uint32_t length = 4;
  short precision = 0;
  short scale = 0;
  BOOL nullable = 1;
  // Results of the flag operations; 0 answers with the flag below.
  SQLResult nullableRc = 0, autoIncrementRc = 0, searchableRc = 0, readOnlyRc = 0,
            blobSizeExactRc = 0;
  BOOL autoIncrement = 0, searchable = 1, readOnly = 0, blobSizeExact = 0;
  std::vector<unsigned char> bytes;  // getBytes writes exactly these (prefix included for varbytes)
  std::vector<unsigned char> blob;
  // Answered by getShort, getBytes, getBlobSize and getBlob. The getters that go through record
  // report not null whatever is set here.
  BOOL null = 0;
};

// Serves a fixed list of columns, while rows are no more than a countdown, so the same values come
// back in each row. The getters note their name and column, which lets a test see which driver
// call a read was turned into.
class FakeCursor : public Counted<SQL5Cursor> {
 public:
  explicit FakeCursor(std::vector<FakeColumn> columns) : columns(std::move(columns)) {}

  SQLResult getColumnCount(unsigned short* n) override {
    *n = static_cast<unsigned short>(columns.size());
    // The count is written even when columnCountRc is an error, so a test can tell whether the
    // caller looks at the result before using the number.
    return columnCountRc;
  }
  // The length includes the terminator: a column named "id" reports 3. The error message lengths
  // of the other fakes leave it out. This is also the call that counts as describing a column;
  // name, type and flags do not add to describeCalls.
  SQLResult getColumnNameLength(unsigned short c, unsigned short* len) override {
    ++describeCalls;
    *len = static_cast<unsigned short>(col(c).name.size() + 1);
    return 0;
  }
  SQLResult getColumnName(unsigned short c, unsigned short* name) override {
    // Copies the terminator too and knows no bound, so the caller's buffer needs the size that
    // getColumnNameLength reported.
    std::memcpy(name, col(c).name.c_str(), (col(c).name.size() + 1) * 2);
    return 0;
  }
  SQLResult getColumnType(unsigned short c, unsigned short* t, unsigned short* s) override {
    *t = col(c).type;
    *s = col(c).subType;
    return 0;
  }
  SQLResult getColumnLength(unsigned short c, uint32_t* l) override {
    *l = col(c).length;
    return 0;
  }
  SQLResult getColumnPrecision(unsigned short c, short* p) override {
    *p = col(c).precision;
    return 0;
  }
  SQLResult getColumnScale(unsigned short c, short* s) override {
    *s = col(c).scale;
    return 0;
  }
  SQLResult isNullable(unsigned short c, BOOL* b) override { return flag(col(c).nullableRc, col(c).nullable, b); }
  SQLResult isAutoIncrement(unsigned short c, BOOL* b) override {
    return flag(col(c).autoIncrementRc, col(c).autoIncrement, b);
  }
  SQLResult isReadOnly(unsigned short c, BOOL* b) override { return flag(col(c).readOnlyRc, col(c).readOnly, b); }
  SQLResult isSearchable(unsigned short c, BOOL* b) override {
    return flag(col(c).searchableRc, col(c).searchable, b);
  }
  SQLResult isBlobSizeExact(unsigned short c, BOOL* b) override {
    return flag(col(c).blobSizeExactRc, col(c).blobSizeExact, b);
  }
  // The counter drops after the comparison. With rowsLeft at 1 the first call succeeds and finds 0
  // left, and the second answers ZEL_ERR_EOF, as do later calls while the counter goes on below
  // zero.
  SQLResult next() override { return rowsLeft-- > 0 ? 0 : ZEL_ERR_EOF; }

  // Does not go through record, because this getter delivers a value and the column's null flag.
  // It therefore ignores refusal.
  SQLResult getShort(unsigned short c, short* v, BOOL* n) override {
    lastCall = "getShort";
    lastColumn = c;
    *v = shortValue;
    *n = col(c).null;
    return 0;
  }
  // The getters built on record leave the value untouched. A test can check which one was called
  // and what happened to the null flag, but not the data.
  SQLResult getLong(unsigned short c, int32_t* v, BOOL* n) override { return record("getLong", c, v, n); }
  SQLResult getString(unsigned short c, char* v, BOOL* n) override { return record("getString", c, v, n); }
  SQLResult getWideString(unsigned short c, unsigned short* v, BOOL* n) override {
    return record("getWideString", c, v, n);
  }
  SQLResult getInt64(unsigned short c, int64_t* v, BOOL* n) override { return record("getInt64", c, v, n); }
  SQLResult getDouble(unsigned short c, double* v, BOOL* n) override { return record("getDouble", c, v, n); }
  SQLResult getBcd(unsigned short c, FMTBcd* v, BOOL* n) override { return record("getBcd", c, v, n); }
  SQLResult getTimeStamp(unsigned short c, SQLLTIMESTAMP* v, BOOL* n) override {
    return record("getTimeStamp", c, v, n);
  }
  SQLResult getTime(unsigned short c, int32_t* v, BOOL* n) override { return record("getTime", c, v, n); }
  SQLResult getDate(unsigned short c, int32_t* v, BOOL* n) override { return record("getDate", c, v, n); }
  SQLResult getTimeStampOffset(unsigned short c, SQLLTIMESTAMPOFFSET* v, BOOL* n) override {
    return record("getTimeStampOffset", c, v, n);
  }
  SQLResult getByte(unsigned short c, unsigned char* v, BOOL* n) override { return record("getByte", c, v, n); }
  SQLResult getInt8(unsigned short c, signed char* v, BOOL* n) override { return record("getInt8", c, v, n); }
  SQLResult getSingle(unsigned short c, float* v, BOOL* n) override { return record("getSingle", c, v, n); }

  SQLResult getBytes(unsigned short c, unsigned char* data, BOOL* n) override {
    lastCall = "getBytes";
    // Writes the whole vector, whatever length the column claims, and does so even for a null
    // column or an error in bytesRc. The caller's buffer must be large enough for what the test
    // put in.
    std::memcpy(data, col(c).bytes.data(), col(c).bytes.size());
    *n = col(c).null;
    return bytesRc;
  }
  SQLResult getBlobSize(unsigned short c, uint32_t* size, BOOL* n) override {
    *size = static_cast<uint32_t>(col(c).blob.size());
    *n = col(c).null;
    return 0;
  }
  SQLResult getBlob(unsigned short c, void* data, BOOL* n, uint32_t capacity) override {
    // Copies no more than the caller has room for and still answers 0: a blob of 10 bytes read
    // with a capacity of 4 yields the first 4.
    size_t count = std::min<size_t>(capacity, col(c).blob.size());
    std::memcpy(data, col(c).blob.data(), count);
    *n = col(c).null;
    return 0;
  }
  SQLResult getOption(eSQLCursorOption option, pLONGP value, short maxLength, short* len) override {
    // Accepts a single kind of request, the type name with a maximum length of exactly 258, and
    // only when a test has set a name. A caller that passes another size is refused just like one
    // asking for another option.
    if (typeName.empty() || option != eCurObjectTypeName || maxLength != 258) return ZEL_ERR_NOTSUPPORTED;
    auto* desc = reinterpret_cast<ObjTypeDesc*>(value);
    // The descriptor works in both directions: the column number is read from it and the name is
    // written into it. The length reported below is in bytes without the terminator, so "abc"
    // gives 6.
    askedTypeNameOf = desc->uColNum;
    std::memcpy(desc->szTypeName, typeName.c_str(), (typeName.size() + 1) * 2);
    *len = static_cast<short>(typeName.size() * 2);
    return 0;
  }

  // Columns are numbered from 1. For number 0 the unsigned subtraction wraps to a huge index, and
  // at() throws instead of reading outside the list.
  FakeColumn& col(unsigned short c) { return columns.at(c - 1u); }

  std::vector<FakeColumn> columns;
  SQLResult columnCountRc = 0;
  SQLResult bytesRc = 0;
  int rowsLeft = 1;
  int describeCalls = 0;  // columns described (the count alone is always asked)
  short shortValue = 0;
  std::u16string typeName;
  // Stays -1 until a type name was actually delivered; refused requests leave it alone.
  int askedTypeNameOf = -1;
  std::string lastCall;
  int lastColumn = 0;
  SQLResult refusal = 0;  // nonzero: the recording getters answer it and leave the null flag

 private:
  // An error leaves the out flag as the caller had it, so a test can see whether the caller falls
  // back to a value of its own.
  static SQLResult flag(SQLResult rc, BOOL value, BOOL* out) {
    if (rc == 0) *out = value;
    return rc;
  }
  template <typename T>
  SQLResult record(const char* name, unsigned short c, T*, BOOL* n) {
    // Name and column are noted before the refusal is checked, so a refused call can be recognised
    // too.
    lastCall = name;
    lastColumn = c;
    if (refusal != 0) return refusal;  // as the driver refuses: no flag written
    *n = 0;
    return 0;
  }
};

// ---- Command ----

struct ParamCall {
  unsigned short number, child;
  STMTParamType direction;
  unsigned short type, subType;
  int32_t precision, scale;
  uint32_t length;
  // Copied during setParameter, so it keeps the contents of that moment even if the caller reuses
  // or frees its buffer.
  std::vector<unsigned char> bytes;
  // Kept for comparing addresses, for instance to see whether two calls used the same buffer. It
  // may dangle after the call and must not be read through.
  const void* buffer;
  BOOL isNull;
};

// Records what reaches the driver's command and answers with codes set in advance. Calls are noted
// before the code is returned, so a failing call appears in the lists as well.
class FakeCommand : public Counted<SQLCommand> {
 public:
  SQLResult setOption(eSQLCommandOption option, LONGP value) override {
    options.push_back({option, value});
    return setOptionRc;
  }
  SQLResult getOption(eSQLCommandOption, pLONGP, short, short*) override { return ZEL_ERR_NOTSUPPORTED; }
  SQLResult setParameter(unsigned short number, unsigned short child, STMTParamType direction,
                         unsigned short type, unsigned short subType, int32_t precision,
                         int32_t scale, uint32_t length, void* buffer, BOOL isNull) override {
    auto* p = static_cast<unsigned char*>(buffer);
    // Reads length bytes from a buffer that is not null, so the caller must really own that many.
    // A null buffer is recorded as an empty byte list.
    params.push_back({number, child, direction, type, subType, precision, scale, length,
                      p ? std::vector<unsigned char>(p, p + length) : std::vector<unsigned char>(),
                      buffer, isNull});
    return setParameterRc;
  }
  SQLResult getParameter(unsigned short number, unsigned short child, void* data, uint32_t length,
                         int32_t* indicator) override {
    getCalls.push_back({number, child, length});
    // A test can install a function that fills the data and the indicator itself. Without one the
    // indicator becomes 0 and the data stays as it was.
    if (onGetParameter) return onGetParameter(static_cast<unsigned char*>(data), length, indicator);
    *indicator = 0;
    return 0;
  }
  SQLResult prepare(unsigned short* text, unsigned short count) override {
    prepared.push_back({S(text), count});
    return 0;
  }
  SQLResult execute(SQLCursor** cursor) override { return hand(cursor); }
  SQLResult executeImmediate(unsigned short* text, SQLCursor** cursor) override {
    immediate.push_back(S(text));
    return hand(cursor);
  }
  SQLResult getRowsAffected(int32_t* rows) override {
    *rows = rowsAffected;
    return 0;
  }
  // Counts the call only. The command is destroyed by its last Release, so closing without
  // releasing still shows up in live().
  SQLResult close() override {
    ++closes;
    return 0;
  }
  SQLResult getErrorMessage(unsigned short* text) override {
    // sizeof covers the terminator: 13 units for the 12 characters that getErrorMessageLen
    // reports.
    std::memcpy(text, u"command says", sizeof u"command says");
    return 0;
  }
  SQLResult getErrorMessageLen(unsigned short* len) override {
    ++lengthCalls;
    *len = 12;
    return 0;
  }

  // The cursors the next executions hand out, in order (null: no result set).
  std::vector<FakeCursor*> cursors;
  SQLResult executeRc = 0;
  SQLResult setParameterRc = 0;
  SQLResult setOptionRc = 0;
  int32_t rowsAffected = 0;
  int closes = 0;
  int lengthCalls = 0;
  std::vector<std::pair<eSQLCommandOption, LONGP>> options;
  std::vector<ParamCall> params;
  struct GetCall { unsigned short number, child; uint32_t length; };
  std::vector<GetCall> getCalls;
  std::function<SQLResult(unsigned char*, uint32_t, int32_t*)> onGetParameter;
  std::vector<std::pair<std::u16string, unsigned short>> prepared;
  std::vector<std::u16string> immediate;

 private:
  // Takes the next cursor off the front of the list, and its reference goes to the caller; the
  // command does not release cursors that were never handed out. The cursor is delivered even if
  // executeRc is an error, and an exhausted list gives null.
  SQLResult hand(SQLCursor** cursor) {
    *cursor = nullptr;
    if (!cursors.empty()) {
      *cursor = cursors.front();
      cursors.erase(cursors.begin());
    }
    return executeRc;
  }
};

// ---- Connection ----

struct OptionCall {
  eSQLConnectOption option;
  LONGP value;
  std::u16string text;  // copied during the call for text options
};

// Names the options whose value is a pointer to text, the port among them. setOption reads through
// the value of these, so listing a numeric option here would make it use a number as an address.
// The callback options also carry addresses, but not of texts, and are compared as numbers.
inline bool isTextOption(eSQLConnectOption o) {
  switch (o) {
    case eConnHostName: case eConnDBHostName: case eConnRoleName: case eConnServerCharSet:
    case eConnConnectionString: case eConnEncryptKey: case eConnServerPort:
    case eConnClientHostName: case eConnClientAppName: case eConnDecimalSeparator:
      return true;
    default:
      return false;
  }
}

// Exists mainly to be counted while a metadata command holds it. The queries answer 5, a plain
// nonzero result, and leave their out pointers unwritten.
class FakeMetaData : public Counted<SQLMetaData> {
 public:
  SQLResult setOption(eSQLMetaDataOption, LONGP) override { return 0; }
  SQLResult getOption(eSQLMetaDataOption, pLONGP, short, short*) override { return 5; }
  SQLResult getObjectList(eSQLObjectType, SQLCursor**) override { return 5; }
  SQLResult getTables(unsigned short*, uint32_t, SQLCursor**) override { return 5; }
  SQLResult getProcedures(unsigned short*, uint32_t, SQLCursor**) override { return 5; }
  SQLResult getColumns(unsigned short*, unsigned short*, uint32_t, SQLCursor**) override { return 5; }
  SQLResult getProcedureParams(unsigned short*, unsigned short*, SQLCursor**) override { return 5; }
  SQLResult getIndices(unsigned short*, uint32_t, SQLCursor**) override { return 5; }
};

class FakeConnection : public Counted<SQLConnection> {
 public:
  // The form without arguments always fails, so an adapter that called it instead of the one with
  // database, user and password would be noticed.
  SQLResult connect() override { return ZEL_ERR_NOCONNECTARGS; }
  SQLResult connect(unsigned short* db, unsigned short* user, unsigned short* password) override {
    connects.push_back({S(db), S(user), S(password)});
    return connectRc;
  }
  SQLResult disconnect() override {
    ++disconnects;
    return 0;
  }
  SQLResult getSQLCommand(SQLCommand** command) override {
    if (commandRc != 0) return commandRc;
    // lastCommand takes no reference of its own. It is valid only until the adapter's command
    // releases the fake, so read it before closing.
    lastCommand = new FakeCommand();
    *command = lastCommand;
    return 0;
  }
  SQLResult getSQLMetaData(SQLMetaData** meta) override {
    if (!offerMetaData) return ZEL_ERR_NOTSUPPORTED;
    *meta = new FakeMetaData();
    return 0;
  }
  SQLResult setOption(eSQLConnectOption option, LONGP value) override {
    OptionCall call{option, value, {}};
    // The text is copied right here because the pointer need not be valid after the call. A zero
    // value counts as no text and is not followed.
    if (isTextOption(option) && value != 0) call.text = S(reinterpret_cast<unsigned short*>(value));
    options.push_back(call);
    // The call has been recorded by now, so a refused option still appears in the list. Only one
    // option can be made to fail at a time.
    return option == failOption ? failRc : 0;
  }
  SQLResult getOption(eSQLConnectOption option, pLONGP value, short maxLength, short*) override {
    if (option == eConnTxnIsoLevel) {
      if (isolationRc == 0) *value = isolationValue;
      return isolationRc;
    }
    if (option == eConnGetVendorProperty) {
      vendorMaxLength = maxLength;
      // The buffer carries the property name in and the value out. An unknown name is refused with
      // the buffer unchanged, so the name is still in it afterwards.
      auto* buffer = reinterpret_cast<unsigned short*>(value);
      if (S(buffer) != u"Known") return ZEL_ERR_NOTSUPPORTED;
      std::memcpy(buffer, vendorValue.c_str(), (vendorValue.size() + 1) * 2);  // ignores the bound
      return 0;
    }
    return ZEL_ERR_NOTSUPPORTED;
  }
  SQLResult beginTransaction(ULONGP desc) override { return transact("begin", desc, beginRc); }
  // Commit and rollback share endRc, so setting it makes both ways of ending a transaction fail.
  SQLResult commit(ULONGP desc) override { return transact("commit", desc, endRc); }
  SQLResult rollback(ULONGP desc) override { return transact("rollback", desc, endRc); }
  SQLResult getErrorMessage(unsigned short* text) override {
    std::memcpy(text, u"server says", sizeof u"server says");
    return 0;
  }
  SQLResult getErrorMessageLen(unsigned short* len) override {
    ++lengthCalls;
    *len = 11;
    return 0;
  }

  // Sends one trace record to the installed callback, as the driver does.
  CBRType trace(const char16_t* text, TRACECat category) {
    std::memset(&record, 0, sizeof record);
    std::memcpy(record.szTrace, text, (std::char_traits<char16_t>::length(text) + 1) * 2);
    record.eTraceCat = category;
    // Goes through the recorded options, so the last setting wins and a value of 0 removes the
    // callback. Clearing the list does not clear the callback member, but iCBInfo starts at zero
    // in each record and is only found again in the list.
    for (const OptionCall& o : options) {
      if (o.option == eConnCallBack) callback = reinterpret_cast<pfCallBack>(o.value);
      if (o.option == eConnCallBackInfo) record.iCBInfo = o.value;
    }
    // Without a callback the answer is cbrUSEDEF, which a test can tell apart from an answer given
    // by its own callback.
    return callback ? callback(cbTRACE, &record) : cbrUSEDEF;
  }

  struct Connect { std::u16string db, user, password; };
  std::vector<Connect> connects;
  std::vector<OptionCall> options;
  SQLResult connectRc = 0;
  SQLResult commandRc = 0;
  SQLResult isolationRc = ZEL_ERR_NOTSUPPORTED;
  LONGP isolationValue = 0;
  SQLResult beginRc = 0, endRc = 0;
  // No option of the interface has this value in the tests, so by default setOption accepts
  // everything it is given.
  eSQLConnectOption failOption = static_cast<eSQLConnectOption>(-1);
  SQLResult failRc = ZEL_ERR_NOTSUPPORTED;  // what setOption of failOption answers
  bool offerMetaData = false;
  std::u16string vendorValue;
  short vendorMaxLength = 0;
  int disconnects = 0;
  int lengthCalls = 0;
  FakeCommand* lastCommand = nullptr;
  struct Transact { std::string what; TransactionDesc desc; const void* address; };
  std::vector<Transact> transactions;
  TRACEDesc record;
  pfCallBack callback = nullptr;

 private:
  SQLResult transact(const char* what, ULONGP desc, SQLResult rc) {
    // Copies the descriptor while the adapter still holds it, since a successful commit or
    // rollback lets the adapter free the record. The address is kept only to be compared with the
    // handle.
    transactions.push_back({what, *reinterpret_cast<TransactionDesc*>(desc),
                            reinterpret_cast<const void*>(desc)});
    return rc;
  }
};

// ---- Driver ----

class FakeDriver : public Counted<SQLDriver> {
 public:
  SQLResult getSQLConnection(SQLConnection** connection) override {
    if (connectionRc != 0) return connectionRc;
    lastConnection = new FakeConnection();
    *connection = lastConnection;
    return 0;
  }
  SQLResult setOption(eSQLDriverOption, LONGP) override { return 0; }
  SQLResult getOption(eSQLDriverOption option, pLONGP value, short maxLength, short* len) override {
    if (option != eDrvVersion) return ZEL_ERR_NOTSUPPORTED;
    // Noted before versionRc is checked, so the requested length can be verified for a refused
    // call too.
    askedVersionLength = maxLength;
    if (versionRc != 0) return versionRc;
    // The version is written as bytes, not as 16-bit units: "3.0" takes 4 bytes with its
    // terminator and reports a length of 3. The given maximum is recorded but not applied, so the
    // caller needs room for the whole text.
    std::memcpy(value, version.c_str(), version.size() + 1);
    *len = static_cast<short>(version.size());
    return 0;
  }

  std::string version = "3.0";
  SQLResult versionRc = 0;
  SQLResult connectionRc = 0;
  short askedVersionLength = 0;
  // Holds no reference, so it is valid only while the adapter that received the connection keeps
  // it.
  FakeConnection* lastConnection = nullptr;
};
