// Metadata commands through the flat interface only: the fixture driver (libzelmetadriver.so)
// records what reached its metadata object, and the readers show what came back. The MySQL
// driver with MetaData=0 offers no metadata object, which the last test checks on the real
// server.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "testenv.h"
#include "zel/zel.h"

namespace {

// ---- the flat interface, found in the built library ----

struct Api {
  // Nothing here closes the handle, so the function pointers taken from it stay valid for the
  // whole test run.
  void* lib = nullptr;
  // Looks a symbol up and casts it to the pointer type F. A missing symbol is a non-fatal failure,
  // because ASSERT macros cannot be used in a function that returns a value. Binding therefore
  // goes on, and one run reports all absent names.
  template <typename F>
  F get(const char* name) {
    void* p = dlsym(lib, name);
    EXPECT_NE(p, nullptr) << name;
    return reinterpret_cast<F>(p);
  }
// The type comes from the declaration in the header, so a changed signature carries over by
// itself. The leading :: is needed because the member has the same name as the global function and
// would hide it. decltype does not evaluate its operand, so the test needs no link to the library.
#define ZEL_FN(name) decltype(&::name) name = nullptr
  ZEL_FN(ZELLoader_GetDriver);
  ZEL_FN(ZELBase_GetErrorMessageLength);
  ZEL_FN(ZELBase_GetErrorMessage);
  ZEL_FN(ZELBase_Close);
  ZEL_FN(ZELDriver_CreateConnection);
  ZEL_FN(ZELConnection_Connect);
  ZEL_FN(ZELConnection_CreateCommand);
  ZEL_FN(ZELCommand_CreateParameterRow);
  ZEL_FN(ZELCommand_Prepare);
  ZEL_FN(ZELCommand_Execute);
  ZEL_FN(ZELCommand_ExecuteImmediate);
  ZEL_FN(ZELParameterRow_SetParameterType);
  ZEL_FN(ZELWritableRow_SetWideString);
  ZEL_FN(ZELWritableRow_SetInt32);
  ZEL_FN(ZELReader_GetColumnCount);
  ZEL_FN(ZELReader_GetColumnMetadata);
  ZEL_FN(ZELReader_Next);
  ZEL_FN(ZELRow_GetWideString);
  ZEL_FN(ZELRow_GetInt32);
  ZEL_FN(ZELRow_GetBoolean);
  ZEL_FN(ZELRow_GetFixedBytes);
#undef ZEL_FN

  // The table is built on the first call and shared by reference afterwards, so the library is
  // opened and the symbols are looked up once.
  static Api& Get() {
    static Api api = [] {
      Api a;
      // RTLD_LOCAL keeps the library's symbols out of the global scope, so they are reached
      // through this handle with dlsym. RTLD_NOW makes an unresolved function symbol fail here and
      // not in the middle of a test.
      a.lib = dlopen(zeltest::driverLibrary().c_str(), RTLD_NOW | RTLD_LOCAL);
      EXPECT_NE(a.lib, nullptr) << dlerror();
// One token supplies the field, its type and the exported name, so the three cannot drift apart. A
// newly tested function needs a line in this list as well as in the ZEL_FN list.
#define ZEL_BIND(name) a.name = a.get<decltype(&::name)>(#name)
      ZEL_BIND(ZELLoader_GetDriver);
      ZEL_BIND(ZELBase_GetErrorMessageLength);
      ZEL_BIND(ZELBase_GetErrorMessage);
      ZEL_BIND(ZELBase_Close);
      ZEL_BIND(ZELDriver_CreateConnection);
      ZEL_BIND(ZELConnection_Connect);
      ZEL_BIND(ZELConnection_CreateCommand);
      ZEL_BIND(ZELCommand_CreateParameterRow);
      ZEL_BIND(ZELCommand_Prepare);
      ZEL_BIND(ZELCommand_Execute);
      ZEL_BIND(ZELCommand_ExecuteImmediate);
      ZEL_BIND(ZELParameterRow_SetParameterType);
      ZEL_BIND(ZELWritableRow_SetWideString);
      ZEL_BIND(ZELWritableRow_SetInt32);
      ZEL_BIND(ZELReader_GetColumnCount);
      ZEL_BIND(ZELReader_GetColumnMetadata);
      ZEL_BIND(ZELReader_Next);
      ZEL_BIND(ZELRow_GetWideString);
      ZEL_BIND(ZELRow_GetInt32);
      ZEL_BIND(ZELRow_GetBoolean);
      ZEL_BIND(ZELRow_GetFixedBytes);
#undef ZEL_BIND
      return a;
    }();
    return api;
  }
};

// ---- the fixture driver's controls ----

struct Fixture {
  void* lib = nullptr;
  // The recorded calls as one text with a line for each call, which Calls() splits.
  const char* (*calls)() = nullptr;
  // Tests rely on this to drop both the recorded calls and the failures set through fail.
  // DatabaseValuesPassDriverFailuresOn, for instance, ends with meta.getOption still failing, and
  // the test after it needs a real answer.
  void (*reset)() = nullptr;
  // Makes the call with the given recorded name answer the given code, as in
  // fail("meta.getTables", 77). It has to come after any reset or NewCommand, which would undo it.
  void (*fail)(const char*, int) = nullptr;
  // The number of driver objects still in existence, which must be 0 once the handles are closed.
  int (*live)() = nullptr;

  static Fixture& Get() {
    static Fixture f = [] {
      Fixture x;
      // Loaded before the loader looks for it among the process's modules.
      x.lib = dlopen(ZEL_METADRIVER_PATH, RTLD_NOW | RTLD_LOCAL);
      EXPECT_NE(x.lib, nullptr) << dlerror();
      x.calls = reinterpret_cast<const char* (*)()>(dlsym(x.lib, "metadriver_calls"));
      x.reset = reinterpret_cast<void (*)()>(dlsym(x.lib, "metadriver_reset"));
      x.fail = reinterpret_cast<void (*)(const char*, int)>(dlsym(x.lib, "metadriver_fail"));
      x.live = reinterpret_cast<int (*)()>(dlsym(x.lib, "metadriver_live"));
      return x;
    }();
    return f;
  }
  // Splits the log without clearing it. An empty log gives an empty vector, which is what the
  // tests compare with {} when no call is expected.
  std::vector<std::string> Calls() {
    std::vector<std::string> lines;
    std::istringstream in(calls());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

using Lines = std::vector<std::string>;

// Zero-terminated UTF-16 that lives as long as the object.
struct Wide {
  explicit Wide(const std::string& text) : s(zeltest::u16(text)) {}
  // The flat interface takes unsigned short pointers that are not const, hence the cast. Taking
  // the address of s[0] is valid for an empty string too, since it then refers to the terminating
  // zero.
  unsigned short* W() { return reinterpret_cast<unsigned short*>(&s[0]); }
  std::u16string s;
};

// Owning property list.
struct Props {
  // Builds the parallel name and value arrays the flat interface expects. Use the object in place:
  // n and v point into the strings it holds, so the copied pointers in a duplicate would still
  // refer to the first object.
  Props(std::initializer_list<std::pair<std::string, std::string>> list) {
    for (const auto& p : list) {
      names.emplace_back(p.first);
      values.emplace_back(p.second);
    }
    // Pointers are taken only after both vectors have stopped growing. Growth moves the Wide
    // objects, and a short string stored inside its object would change its address and leave an
    // earlier pointer dangling.
    for (size_t i = 0; i < names.size(); ++i) {
      n.push_back(names[i].W());
      v.push_back(values[i].W());
    }
  }
  int32_t count() const { return static_cast<int32_t>(n.size()); }
  // The entries match by index: names[i] belongs to values[i], as n[i] does to v[i].
  std::vector<Wide> names, values;
  std::vector<unsigned short*> n, v;
};

// No length is passed, so the text must end with a zero.
std::string Text(const unsigned short* w) { return zeltest::utf8(w); }

// Fetches an error text in two steps, first its length and then the characters. The results of
// both calls go to the optional pointers and are not checked here, so callers that care must pass
// them.
std::string Message(void* handle, ZELResult code, ZELResult* lengthResult = nullptr,
                    ZELResult* textResult = nullptr) {
  Api& api = Api::Get();
  int32_t length = -1;
  ZELResult r = api.ZELBase_GetErrorMessageLength(handle, code, &length);
  if (lengthResult) *lengthResult = r;
  // One extra unit leaves room for the terminator, so a length of 6 gives 7 units and a negative
  // length counts as 0. Filling with 0xFFFF keeps a terminator that was not written from being
  // hidden by a zero that was already there.
  std::vector<unsigned short> buffer(static_cast<size_t>(length < 0 ? 0 : length) + 1, 0xFFFF);
  r = api.ZELBase_GetErrorMessage(handle, code, buffer.data());
  if (textResult) *textResult = r;
  return Text(buffer.data());
}

// Every row of a reader, columns joined by "|", read by their reported types.
Lines Rows(void* reader) {
  // Reads the reader forward to its end, so it can be used once for each reader. Closing the
  // reader stays with the caller.
  Api& api = Api::Get();
  int32_t count = 0;
  EXPECT_EQ(api.ZELReader_GetColumnCount(reader, &count), ZEL_OK);
  std::vector<int32_t> types;
  for (int32_t i = 0; i < count; ++i) {
    unsigned short name[256] = {};
    int32_t type = 0, sub = 0, length = 0, precision = 0, scale = 0, flags = 0;
    EXPECT_EQ(api.ZELReader_GetColumnMetadata(reader, i, name, &type, &sub, &length, &precision,
                                              &scale, &flags),
              ZEL_OK);
    types.push_back(type);
  }
  Lines rows;
  // Any result other than ZEL_OK ends the loop, so an error while reading would show up as missing
  // rows in the caller's comparison.
  while (api.ZELReader_Next(reader) == ZEL_OK) {
    std::string row;
    for (int32_t i = 0; i < count; ++i) {
      if (i) row += "|";
      BOOL32 isNull = 0;
      // Wide strings are read as text and every other type as a 32-bit integer, which suits the
      // metadata cursors used here. A null column becomes "<null>", giving rows such as
      // "<null>|sales|orders|1".
      if (types[i] == ltWIDESTRING) {
        unsigned short value[300] = {};
        EXPECT_EQ(api.ZELRow_GetWideString(reader, i, value, &isNull), ZEL_OK);
        row += isNull ? "<null>" : Text(value);
      } else {
        int32_t value = 0;
        EXPECT_EQ(api.ZELRow_GetInt32(reader, i, &value, &isNull), ZEL_OK);
        row += isNull ? "<null>" : std::to_string(value);
      }
    }
    rows.push_back(row);
  }
  return rows;
}

const char kEntry[] = "getSQLDriverMETAFIX";
// Listed among the drivers whose procedures go unquoted; the fixture exports it as well.
const char kUnquotedEntry[] = "getSQLDriverINFORMIX";

// Gives each test a connected fixture driver and a fresh metadata command, and checks afterwards
// that nothing of the driver is left alive.
class MetaDataTest : public testing::Test {
 protected:
  // A failed ASSERT leaves only Load itself, but googletest skips the test body after a fatal
  // failure in SetUp.
  void SetUp() override { Load(kEntry); }
  void TearDown() override {
    // The handles must be closed before the count is taken, because the objects behind them count
    // as alive. Tests close their own readers and rows.
    CloseAll();
    EXPECT_EQ(fx.live(), 0) << "every driver object released";
  }
  // Creates the driver through the named entry function, then a connection and a command. It
  // overwrites the handles, so a test that calls it again must call CloseAll first.
  void Load(const char* entry) {
    // Clears failures an earlier test may have left, which could otherwise break the set-up calls
    // below.
    fx.reset();
    Props props{{"LibraryName", ZEL_METADRIVER_PATH},
                {"GetDriverFunc", entry},
                {"VendorLibWin64", "none"}};
    unsigned short message[64] = {};
    ASSERT_EQ(api.ZELLoader_GetDriver(props.count(), props.n.data(), props.v.data(), message,
                                      &driver),
              ZEL_OK);
    ASSERT_EQ(api.ZELDriver_CreateConnection(driver, &connection), ZEL_OK);
    Props connect{{"Database", "shop"}};
    ASSERT_EQ(api.ZELConnection_Connect(connection, connect.count(), connect.n.data(),
                                        connect.v.data()),
              ZEL_OK);
    NewCommand();
  }
  // Replaces the command, so that a request starts with no earlier parse or message. Set failures
  // after this call, since it ends with a reset.
  void NewCommand() {
    if (command) api.ZELBase_Close(command);
    // If the creation below fails, the old handle must not remain here, or CloseAll would close it
    // a second time.
    command = nullptr;
    Wide type("ZEL.MetaData");
    ASSERT_EQ(api.ZELConnection_CreateCommand(connection, type.W(), &command), ZEL_OK);
    // Drops whatever was recorded while the command was closed and created, so the log starts with
    // the request itself.
    fx.reset();
  }
  // Closes children before their parents and then clears the handles, so a second call, such as
  // TearDown after a test's own CloseAll, does nothing.
  void CloseAll() {
    if (command) api.ZELBase_Close(command);
    if (connection) api.ZELBase_Close(connection);
    if (driver) api.ZELBase_Close(driver);
    command = connection = driver = nullptr;
  }
  // Prepares and executes text; *reader (closed by the caller) receives the result.
  ZELResult Run(const std::string& text, void** reader) {
    Wide w(text);
    // Prepare is expected to succeed even for text that is refused, such as "" or "GetSomething".
    // The refusal comes from Execute, whose result is returned.
    EXPECT_EQ(api.ZELCommand_Prepare(command, w.W(), 0), ZEL_OK);
    *reader = nullptr;
    return api.ZELCommand_Execute(command, reader);
  }

  // Member initialisers run before SetUp, so both libraries are loaded by the time Load calls the
  // loader.
  Api& api = Api::Get();
  Fixture& fx = Fixture::Get();
  void* driver = nullptr;
  void* connection = nullptr;
  void* command = nullptr;
};

// Each request with the filters, masks and schema that reach the driver, and the rows back.
TEST_F(MetaDataTest, RequestsReachTheDriverAndRowsComeBack) {
  const std::string Q = "meta.getOption(11, 1)";  // the parse asks for the quote character
  // A schema is required where a name is given: "GetIndexes orders" and "%.orders" both end in
  // ZEL_ERR_NOSCHEMA. Too few parts give ZEL_ERR_INVALIDPARAM, so "GetColumns orders" fails that
  // way while "GetColumns orders.id" gets as far as the missing schema. With four or more parts
  // the first is dropped: a.b.c.d.e uses schema b, table c and column d, and ignores e.
  struct Case {
    const char* text;
    ZELResult result;
    // The exact calls in order. The package goes out through option 16 before the schema is
    // examined, which is why "GetProcedures %.x pkg" records it and still fails.
    Lines calls;
    Lines rows;
  };
  // The last number of getTables adds up the type words: Table is 1, View 2 and SystemTable 4, so
  // "Table;View" gives 3 and no word gives 0. "Views" is expected to act like Table, giving 1. A
  // "%" filter reaches the driver as null, except in getProcedureParams, where names arrive in the
  // quote character and "%" becomes ''. GetPackages and GetUsers set no schema and ignore a name
  // that follows.
  const Case cases[] = {
      {"GetTables 'my table'.dbo Table;View", 0,
       {Q, "meta.setOption(1, my table)", "meta.getTables(dbo, 3)"}, {}},
      {"GetTables sales.% Table;View", 0,
       {Q, "meta.setOption(1, sales)", "meta.getTables(<null>, 3)"},
       {"<null>|sales|orders|1", "<null>|sales|order_view|2"}},
      {"GetTables sales.audit SystemTable", 0,
       {Q, "meta.setOption(1, sales)", "meta.getTables(audit, 4)"}, {"<null>|sales|audit|4"}},
      {"GetTables hr.% Views", 0, {Q, "meta.setOption(1, hr)", "meta.getTables(<null>, 1)"},
       {"<null>|hr|staff|1"}},
      {"GetTables sales.orders", 0, {Q, "meta.setOption(1, sales)", "meta.getTables(orders, 0)"},
       {}},
      {"gettables %.orders", ZEL_ERR_NOSCHEMA, {Q}, {}},
      {"GetColumns cat.sales.orders.amount", 0,
       {Q, "meta.setOption(1, sales)", "meta.getColumns(orders, amount, 0)"}, {"orders|amount|2"}},
      {"GetColumns sales.orders.%", 0,
       {Q, "meta.setOption(1, sales)", "meta.getColumns(orders, <null>, 0)"},
       {"orders|id|1", "orders|amount|2", "orders|customer|3"}},
      {"GetColumns a.b.c.d.e", 0, {Q, "meta.setOption(1, b)", "meta.getColumns(c, d, 0)"}, {}},
      {"GetColumns orders", ZEL_ERR_INVALIDPARAM, {Q}, {}},
      {"GetColumns orders.id", ZEL_ERR_NOSCHEMA, {Q}, {}},
      {"GetIndexes sales.orders", 0, {Q, "meta.setOption(1, sales)", "meta.getIndices(orders, 1)"},
       {"orders|ix_customer|customer|1"}},
      {"GetIndexes orders", ZEL_ERR_NOSCHEMA, {Q}, {}},
      {"GetIndexes", ZEL_ERR_INVALIDPARAM, {Q}, {}},
      {"GetProcedures sales.%", 0, {Q, "meta.setOption(1, sales)", "meta.getProcedures(<null>, 3)"},
       {"sales||add_order|1", "sales||order_total|2"}},
      {"GetProcedures sales.bill billing", 0,
       {Q, "meta.setOption(16, billing)", "meta.setOption(1, sales)",
        "meta.getProcedures(bill, 3)"},
       {"sales|billing|bill|1"}},
      {"GetProcedures %.x pkg", ZEL_ERR_NOSCHEMA, {Q, "meta.setOption(16, pkg)"}, {}},
      {"GetProcedureParameters sales.add_order.%", 0,
       {Q, "meta.setOption(1, sales)", "meta.getProcedureParams('add_order', '')"},
       {"add_order|p_customer|1", "add_order|p_amount|1", "add_order|p_id|2"}},
      {"GetProcedureParameters sales.%.%", 0,
       {Q, "meta.setOption(1, sales)", "meta.getProcedureParams('', '')"},
       {"add_order|p_customer|1", "add_order|p_amount|1", "add_order|p_id|2",
        "order_total|result|4"}},
      {"GetProcedureParameters sales.order_total.result 'pk'", 0,
       {Q, "meta.setOption(16, 'pk')", "meta.setOption(1, sales)",
        "meta.getProcedureParams('order_total', 'result')"},
       {"order_total|result|4"}},
      {"GetPackages", 0, {Q, "meta.getObjectList(9)"}, {"billing", "reporting"}},
      {"GetUsers sales.x", 0, {Q, "meta.getObjectList(6)"}, {"alice", "bob", "carol"}},
      {"GetPrimaryKeys sales.orders", ZEL_ERR_INVALIDPARAM, {Q}, {}},
      {"GetForeignKeys sales.orders", ZEL_ERR_INVALIDPARAM, {Q}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A fresh command makes each case ask for the quote character again, so each expected list can
    // begin with Q.
    NewCommand();
    void* reader = nullptr;
    EXPECT_EQ(Run(c.text, &reader), c.result);
    // Compared before any row is read, so the list covers only preparing and executing.
    EXPECT_EQ(fx.Calls(), c.calls);
    if (c.result == ZEL_OK) {
      ASSERT_NE(reader, nullptr);
      EXPECT_EQ(Rows(reader), c.rows);
      EXPECT_EQ(api.ZELBase_Close(reader), ZEL_OK);
    } else {
      // Run sets the pointer to null first, so this shows that a failed request hands out no
      // reader.
      EXPECT_EQ(reader, nullptr);
    }
  }
}

TEST_F(MetaDataTest, ReaderColumnsDescribeTheDriverCursor) {
  void* reader = nullptr;
  ASSERT_EQ(Run("GetTables sales.orders Table", &reader), ZEL_OK);
  int32_t count = 0;
  EXPECT_EQ(api.ZELReader_GetColumnCount(reader, &count), ZEL_OK);
  EXPECT_EQ(count, 4);
  unsigned short name[64] = {};
  int32_t type = 0, sub = -1, length = 0, precision = 0, scale = -1, flags = 0;
  // Column indexes start at 0, so 2 is the third of the four columns.
  ASSERT_EQ(api.ZELReader_GetColumnMetadata(reader, 2, name, &type, &sub, &length, &precision,
                                            &scale, &flags),
            ZEL_OK);
  EXPECT_EQ(Text(name), "TABLE_NAME");
  EXPECT_EQ(type, ltWIDESTRING);
  // The length is twice the precision, 2 * 128 = 256. The QuoteChar column of GetDatabase differs
  // and reports 128 for both.
  EXPECT_EQ(length, 256);
  EXPECT_EQ(precision, 128);
  EXPECT_EQ(flags, ZEL_COLUMN_NULLABLE | ZEL_COLUMN_READONLY | ZEL_COLUMN_SEARCHABLE);
  // With four columns the valid indexes are 0 to 3, so 4 is the first one refused.
  EXPECT_EQ(api.ZELReader_GetColumnMetadata(reader, 4, name, &type, &sub, &length, &precision,
                                            &scale, &flags),
            ZEL_ERR_OUTOFRANGE);
  EXPECT_EQ(api.ZELBase_Close(reader), ZEL_OK);
}

TEST_F(MetaDataTest, SecondExecuteReusesTheParseAndSchemaStaysSet) {
  Wide text("GetTables sales.% Table");
  ASSERT_EQ(api.ZELCommand_Prepare(command, text.W(), 0), ZEL_OK);
  // Executes twice after a single Prepare. The quote character is asked for once, while the schema
  // is set before each request, giving 1 + 2 * 2 = 5 recorded calls.
  for (int i = 0; i < 2; ++i) {
    void* reader = nullptr;
    ASSERT_EQ(api.ZELCommand_Execute(command, &reader), ZEL_OK);
    EXPECT_EQ(Rows(reader), Lines{"<null>|sales|orders|1"});
    api.ZELBase_Close(reader);
  }
  EXPECT_EQ(fx.Calls(), (Lines{"meta.getOption(11, 1)", "meta.setOption(1, sales)",
                               "meta.getTables(<null>, 1)", "meta.setOption(1, sales)",
                               "meta.getTables(<null>, 1)"}));
  // An object list sets no schema of its own.
  fx.reset();
  void* reader = nullptr;
  ASSERT_EQ(Run("GetUsers", &reader), ZEL_OK);
  api.ZELBase_Close(reader);
  EXPECT_EQ(fx.Calls(), (Lines{"meta.getOption(11, 1)", "meta.getObjectList(6)"}));
}

TEST_F(MetaDataTest, QuoteCharacterFromTheDriverOrTheDoubleQuote) {
  // The fixture's apostrophe quotes a name with a blank.
  void* reader = nullptr;
  // The quotes are stripped before the names are used as filters, so the row is the one for plain
  // sales.orders.id.
  ASSERT_EQ(Run("GetColumns 'sales'.'orders'.'id'", &reader), ZEL_OK);
  EXPECT_EQ(Rows(reader), (Lines{"orders|id|1"}));
  api.ZELBase_Close(reader);

  // A driver that cannot tell leaves the double quotation mark.
  NewCommand();
  // Has to follow NewCommand, whose reset would remove the failure, and precede Run, during which
  // the character is asked for.
  fx.fail("meta.getOption", ZEL_ERR_NOTSUPPORTED);
  ASSERT_EQ(Run("GetTables \"sales\".\"orders\" Table", &reader), ZEL_OK);
  EXPECT_EQ(Rows(reader), (Lines{"<null>|sales|orders|1"}));
  api.ZELBase_Close(reader);
}

// "GetDatabase": one row whose values each come from the driver at the getter call.
TEST_F(MetaDataTest, GetDatabaseThroughTheFlatInterface) {
  Wide text("GetDatabase");
  void* reader = nullptr;
  ASSERT_EQ(api.ZELCommand_ExecuteImmediate(command, text.W(), &reader), ZEL_OK);
  // Only the parse has spoken to the driver so far. The row's values are fetched later, one getter
  // at a time.
  EXPECT_EQ(fx.Calls(), Lines{"meta.getOption(11, 1)"});
  int32_t count = 0;
  EXPECT_EQ(api.ZELReader_GetColumnCount(reader, &count), ZEL_OK);
  EXPECT_EQ(count, 6);
  unsigned short name[64] = {};
  int32_t type = 0, sub = -1, length = 0, precision = 0, scale = -1, flags = 0;
  ASSERT_EQ(api.ZELReader_GetColumnMetadata(reader, 0, name, &type, &sub, &length, &precision,
                                            &scale, &flags),
            ZEL_OK);
  EXPECT_EQ(Text(name), "QuoteChar");
  EXPECT_EQ(type, ltWIDESTRING);
  EXPECT_EQ(sub, 0);
  EXPECT_EQ(length, 128);
  EXPECT_EQ(precision, 128);
  EXPECT_EQ(scale, 0);
  EXPECT_EQ(static_cast<uint32_t>(flags), 0x10000006u);

  ASSERT_EQ(api.ZELReader_Next(reader), ZEL_OK);
  // Starts at -1, so the 0 expected below proves that the getter wrote it.
  BOOL32 isNull = -1;
  unsigned short quote[129];
  struct QuoteCase {
    int32_t ordinal;
    const char* value;
    Lines calls;
  } texts[] = {{0, "'", {"meta.getOption(11, 63)"}}, {1, "'", {"meta.getOption(11, 63)"}}};
  for (const auto& t : texts) {
    SCOPED_TRACE(t.ordinal);
    // Clearing the log before each getter ties the recorded calls to that one column.
    fx.reset();
    std::fill(std::begin(quote), std::end(quote), 0xFFFF);
    EXPECT_EQ(api.ZELRow_GetWideString(reader, t.ordinal, quote, &isNull), ZEL_OK);
    EXPECT_EQ(isNull, 0);
    EXPECT_EQ(Text(quote), t.value);
    // The text is a single apostrophe, so a zero this far along must come from clearing. The 128
    // bytes are 64 units with indexes 0 to 63, which makes index 64 the first that must keep its
    // 0xFFFF.
    EXPECT_EQ(quote[62], 0) << "the buffer is cleared before the driver writes";
    // Nothing lands beyond the 128 bytes the column announces.
    EXPECT_EQ(quote[64], 0xFFFF);
    EXPECT_EQ(fx.Calls(), t.calls);
  }

  fx.reset();
  int32_t maxCommands = 0;
  // This value comes from the connection's options, not from the metadata object.
  EXPECT_EQ(api.ZELRow_GetInt32(reader, 2, &maxCommands, &isNull), ZEL_OK);
  EXPECT_EQ(maxCommands, 3);
  EXPECT_EQ(fx.Calls(), Lines{"conn.getOption(14, 4)"});

  // Columns 3 and 4 are answered by metadata options. Column 5 needs a driver command, which is
  // created, tried and destroyed within the one getter call.
  struct Flag {
    int32_t ordinal;
    BOOL32 value;
    Lines calls;
  } flagsRead[] = {
      {3, 1, {"meta.getOption(5, 8)"}},
      {4, 0, {"meta.getOption(15, 8)"}},
      {5, 1, {"conn.getSQLCommand", "command.setOption(0, 20)", "command.destroyed"}},
  };
  for (const auto& f : flagsRead) {
    SCOPED_TRACE(f.ordinal);
    fx.reset();
    BOOL32 value = -1;
    EXPECT_EQ(api.ZELRow_GetBoolean(reader, f.ordinal, &value, &isNull), ZEL_OK);
    EXPECT_EQ(value, f.value);
    EXPECT_EQ(fx.Calls(), f.calls);
  }

  int32_t value = 77;
  isNull = -1;
  // The six columns end at ordinal 5. For ordinal 6 the null flag is still set to 0, while the
  // value buffer keeps its 77.
  EXPECT_EQ(api.ZELRow_GetFixedBytes(reader, 6, reinterpret_cast<BYTE*>(&value), 0, 0, &isNull),
            ZEL_ERR_OUTOFRANGE);
  EXPECT_EQ(isNull, 0);
  EXPECT_EQ(value, 77);

  // There is one row, so the second Next reports the end.
  EXPECT_EQ(api.ZELReader_Next(reader), ZEL_ERR_DBREADER_EOF);
  EXPECT_EQ(api.ZELBase_Close(reader), ZEL_OK);
}

// Column 5 turns a driver failure into the answer 0 with ZEL_OK, whether the command is refused or
// its option is. This differs from columns 0, 2, 3 and 4, which return the driver's code.
TEST_F(MetaDataTest, RowSetSupportFromATemporaryDriverCommand) {
  struct Case {
    const char* name;
    // Null means that nothing is made to fail.
    const char* failCall;
    BOOL32 expected;
    Lines calls;
  } cases[] = {
      {"accepted", nullptr, 1,
       {"conn.getSQLCommand", "command.setOption(0, 20)", "command.destroyed"}},
      {"rejected", "command.setOption", 0,
       {"conn.getSQLCommand", "command.setOption(0, 20)", "command.destroyed"}},
      {"no command", "conn.getSQLCommand", 0, {"conn.getSQLCommand"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    void* reader = nullptr;
    Wide text("GetDatabase");
    ASSERT_EQ(api.ZELCommand_ExecuteImmediate(command, text.W(), &reader), ZEL_OK);
    ASSERT_EQ(api.ZELReader_Next(reader), ZEL_OK);
    fx.reset();
    // Set after the reset and after the reader exists, so the failure touches only the getter
    // below.
    if (c.failCall) fx.fail(c.failCall, ZEL_ERR_NOTSUPPORTED);
    BOOL32 value = -1, isNull = -1;
    EXPECT_EQ(api.ZELRow_GetBoolean(reader, 5, &value, &isNull), ZEL_OK);
    EXPECT_EQ(value, c.expected);
    // When no command could be created, the log ends after one line because there is nothing to
    // destroy.
    EXPECT_EQ(fx.Calls(), c.calls);
    api.ZELBase_Close(reader);
    // Removes the failure before the next case executes on the same command.
    fx.reset();
  }
}

TEST_F(MetaDataTest, DatabaseValuesPassDriverFailuresOn) {
  Wide text("GetDatabase");
  void* reader = nullptr;
  ASSERT_EQ(api.ZELCommand_ExecuteImmediate(command, text.W(), &reader), ZEL_OK);
  // Set only after the execute, because the parse also asks meta.getOption. The two codes differ
  // so that each result shows which object was asked: 61 for the metadata object, 62 for the
  // connection.
  fx.fail("meta.getOption", 61);
  fx.fail("conn.getOption", 62);
  BOOL32 isNull = 0, flag = 0;
  int32_t number = 0;
  unsigned short quote[129];
  std::fill(std::begin(quote), std::end(quote), 0xFFFF);
  EXPECT_EQ(api.ZELRow_GetWideString(reader, 0, quote, &isNull), 61);
  EXPECT_EQ(Text(quote), "") << "cleared, and the failing driver wrote nothing";
  EXPECT_EQ(api.ZELRow_GetInt32(reader, 2, &number, &isNull), 62);
  EXPECT_EQ(api.ZELRow_GetBoolean(reader, 3, &flag, &isNull), 61);
  EXPECT_EQ(api.ZELRow_GetBoolean(reader, 4, &flag, &isNull), 61);
  api.ZELBase_Close(reader);
}

// Under a listed entry name the procedure quote character is empty and the driver is not asked.
TEST_F(MetaDataTest, ProcedureQuoteCharEmptyForListedEntryNames) {
  struct Case {
    const char* entry;
    const char* procedureQuote;
    Lines calls;
  } cases[] = {
      {kEntry, "'", {"meta.getOption(11, 63)"}},
      {kUnquotedEntry, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    // SetUp has already loaded a driver, and Load would overwrite its handles, so they are closed
    // first. The count below confirms that the next entry name starts with no driver object left.
    CloseAll();
    EXPECT_EQ(fx.live(), 0);
    Load(c.entry);
    Wide text("GetDatabase");
    void* reader = nullptr;
    ASSERT_EQ(api.ZELCommand_ExecuteImmediate(command, text.W(), &reader), ZEL_OK);
    ASSERT_EQ(api.ZELReader_Next(reader), ZEL_OK);
    // Drops the parse's question, so an empty list means that this column's getter asked the
    // driver nothing.
    fx.reset();
    unsigned short quote[129];
    std::fill(std::begin(quote), std::end(quote), 0xFFFF);
    BOOL32 isNull = -1;
    EXPECT_EQ(api.ZELRow_GetWideString(reader, 1, quote, &isNull), ZEL_OK);
    EXPECT_EQ(Text(quote), c.procedureQuote);
    EXPECT_EQ(fx.Calls(), c.calls);
    // The object quote character is the driver's under either name.
    EXPECT_EQ(api.ZELRow_GetWideString(reader, 0, quote, &isNull), ZEL_OK);
    EXPECT_EQ(Text(quote), "'");
    api.ZELBase_Close(reader);
  }
}

// Every failure row: driver codes with the driver's message, 33 and 9 with none.
TEST_F(MetaDataTest, FailuresAndTheirMessages) {
  struct Case {
    const char* text;
    const char* failCall;  // made to answer 77
    ZELResult result;
    Lines calls;  // after the quote question
  } cases[] = {
      {"GetTables sales.%", "meta.getTables", 77,
       {"meta.setOption(1, sales)", "meta.getTables(<null>, 0)"}},
      {"GetColumns sales.orders.%", "meta.getColumns", 77,
       {"meta.setOption(1, sales)", "meta.getColumns(orders, <null>, 0)"}},
      {"GetIndexes sales.orders", "meta.getIndices", 77,
       {"meta.setOption(1, sales)", "meta.getIndices(orders, 1)"}},
      {"GetProcedures sales.%", "meta.getProcedures", 77,
       {"meta.setOption(1, sales)", "meta.getProcedures(<null>, 3)"}},
      {"GetProcedureParameters sales.p.%", "meta.getProcedureParams", 77,
       {"meta.setOption(1, sales)", "meta.getProcedureParams('p', '')"}},
      {"GetPackages", "meta.getObjectList", 77, {"meta.getObjectList(9)"}},
      {"GetUsers", "meta.getObjectList", 77, {"meta.getObjectList(6)"}},
      // A schema the driver refuses ends the request before the driver is asked.
      {"GetTables sales.%", "meta.setOption", 77, {"meta.setOption(1, sales)"}},
      // The package option's result is not examined.
      {"GetProcedures sales.% pk", "meta.setOption", 77,
       {"meta.setOption(16, pk)", "meta.setOption(1, sales)"}},
  };
  // A failure applies to every call of that name. In the last case both the package and the schema
  // option answer 77, yet the schema call is still recorded after the package call, and it is the
  // schema's refusal that ends the request.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    NewCommand();
    fx.fail(c.failCall, 77);
    void* reader = nullptr;
    EXPECT_EQ(Run(c.text, &reader), c.result);
    EXPECT_EQ(reader, nullptr);
    Lines calls = fx.Calls();
    // Erasing the first line is valid only if there is one. That line is the quote question, which
    // the expected lists leave out.
    ASSERT_FALSE(calls.empty());
    calls.erase(calls.begin());
    EXPECT_EQ(calls, c.calls);
    ZELResult lengthResult = -1, textResult = -1;
    // The fixture builds its text from the call's name, for example "meta.getTables failed", so
    // the message also shows which call it belongs to.
    EXPECT_EQ(Message(command, 77, &lengthResult, &textResult),
              std::string(c.failCall) + " failed");
    EXPECT_EQ(lengthResult, ZEL_OK);
    EXPECT_EQ(textResult, ZEL_OK);
  }

  // A metadata object that keeps the interface's message defaults answers 5.
  NewCommand();
  fx.fail("meta.getTables", 77);
  // Here the failure table serves as a switch: it makes the metadata object answer message queries
  // with its defaults. The request itself still returns 77.
  fx.fail("meta.defaultMessages", 1);
  void* reader = nullptr;
  EXPECT_EQ(Run("GetTables sales.%", &reader), 77);
  int32_t length = -1;
  EXPECT_EQ(api.ZELBase_GetErrorMessageLength(command, 77, &length), ZEL_ERR_NOTSUPPORTED);
  // The length started at -1, so 0 shows that it is written even though the query reports an
  // error.
  EXPECT_EQ(length, 0);
}

// The codes the command makes itself carry an empty message of their own, never the driver's
// text of an earlier failure.
TEST_F(MetaDataTest, NineAndThirtyThreeCarryNoMessage) {
  struct Case {
    const char* text;
    ZELResult result;
  } cases[] = {
      {"", ZEL_ERR_INVALIDPARAM},          {"   ", ZEL_ERR_INVALIDPARAM},
      {"GetColumns orders", ZEL_ERR_INVALIDPARAM}, {"GetIndexes", ZEL_ERR_INVALIDPARAM},
      {"GetSomething", ZEL_ERR_INVALIDPARAM}, {"GetTables orders", ZEL_ERR_NOSCHEMA},
      {"GetProcedures x", ZEL_ERR_NOSCHEMA},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    NewCommand();
    fx.fail("meta.getTables", 77);
    void* reader = nullptr;
    ASSERT_EQ(Run("GetTables sales.%", &reader), 77);  // leaves a driver message behind
    // Runs on the same command on purpose, so the message of the failure above could still be
    // present.
    EXPECT_EQ(Run(c.text, &reader), c.result);
    // Empties the log so that the last check sees only what the message queries cause.
    fx.reset();
    ZELResult lengthResult = -1, textResult = -1;
    EXPECT_EQ(Message(command, c.result, &lengthResult, &textResult), "");
    EXPECT_EQ(lengthResult, ZEL_OK);
    EXPECT_EQ(textResult, ZEL_OK);
    EXPECT_EQ(fx.Calls(), Lines{}) << "the command answered, not the driver";
  }
}

// The row accepts wide strings for ordinals that were given a type, refuses other value types, and
// has no effect on the request.
TEST_F(MetaDataTest, ParameterRowKeepsWideStringsOnly) {
  void* row = nullptr;
  ASSERT_EQ(api.ZELCommand_CreateParameterRow(command, &row), ZEL_OK);
  ASSERT_NE(row, nullptr);
  Wide name("TableName");
  ASSERT_EQ(api.ZELParameterRow_SetParameterType(static_cast<ZELParameterRow*>(row), 0,
                                                 name.W(), 0, paramIN, ltWIDESTRING, 0, 0, 0, 0),
            ZEL_OK);
  Wide value("orders");
  // The 6 is the number of characters in "orders".
  EXPECT_EQ(api.ZELWritableRow_SetWideString(row, 0, value.W(), 6), ZEL_OK);
  EXPECT_EQ(api.ZELWritableRow_SetWideString(row, 0, nullptr, 0), ZEL_OK);
  // Only ordinal 0 was given a type, so ordinal 1 is out of range.
  EXPECT_EQ(api.ZELWritableRow_SetWideString(row, 1, value.W(), 6), ZEL_ERR_OUTOFRANGE);
  EXPECT_EQ(api.ZELWritableRow_SetInt32(row, 0, 5), ZEL_ERR_NOTSUPPORTED);
  EXPECT_EQ(Message(row, ZEL_ERR_OUTOFRANGE), "");

  // Rows do not change what a request asks: the filters come from the text.
  void* reader = nullptr;
  ASSERT_EQ(Run("GetTables sales.% Table", &reader), ZEL_OK);
  // The row's "orders" appears nowhere: the filter is null because the text says "%". The exact
  // match also shows that the row calls above recorded nothing.
  EXPECT_EQ(fx.Calls(), (Lines{"meta.getOption(11, 1)", "meta.setOption(1, sales)",
                               "meta.getTables(<null>, 1)"}));
  api.ZELBase_Close(reader);
  EXPECT_EQ(api.ZELBase_Close(row), ZEL_OK);

  // A row may also outlive its command.
  ASSERT_EQ(api.ZELCommand_CreateParameterRow(command, &row), ZEL_OK);
  api.ZELBase_Close(command);
  // Cleared so that TearDown does not close the command again.
  command = nullptr;
  EXPECT_EQ(api.ZELParameterRow_SetParameterType(static_cast<ZELParameterRow*>(row), 0,
                                                 nullptr, 0, paramIN, ltWIDESTRING, 0, 0, 0, 0),
            ZEL_OK);
  EXPECT_EQ(api.ZELWritableRow_SetWideString(row, 0, value.W(), 6), ZEL_OK);
  EXPECT_EQ(Message(row, 77), "");
  EXPECT_EQ(api.ZELBase_Close(row), ZEL_OK);
}

TEST_F(MetaDataTest, NoMetaDataObjectNoCommand) {
  // Set after SetUp has created its own command, so only the creation below is refused.
  fx.fail("conn.getSQLMetaData", ZEL_ERR_NOTSUPPORTED);
  Wide type("zel.metadata");
  // A marker that is compared but never dereferenced. It shows that a failed creation leaves the
  // caller's pointer untouched, where null could not be told from a cleared one.
  void* other = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(api.ZELConnection_CreateCommand(connection, type.W(), &other), ZEL_ERR_NOTSUPPORTED);
  EXPECT_EQ(other, reinterpret_cast<void*>(0x1));
}

// ---- this library's own driver on the real server ----

// With the connection-string setting MetaData=0 the driver has no metadata object, as before.
TEST(MetaDataMySQL, CreateCommandFailsWithFive) {
  // A plain test without the fixture class, so it holds its own handles and closes them at the
  // end.
  Api& api = Api::Get();
  // The driver is in the same library that Api opened, found here through its MySQL entry
  // function.
  Props props{{"LibraryName", zeltest::driverLibrary()},
              {"GetDriverFunc", "getSQLDriverMYSQL"},
              {"VendorLibWin64", zeltest::clientLibrary()}};
  unsigned short message[64] = {};
  void* driver = nullptr;
  ASSERT_EQ(api.ZELLoader_GetDriver(props.count(), props.n.data(), props.v.data(), message,
                                    &driver),
            ZEL_OK);
  void* connection = nullptr;
  ASSERT_EQ(api.ZELDriver_CreateConnection(driver, &connection), ZEL_OK);
  const auto& s = zeltest::server();
  Props connect{{"Database", s.database},
                {"User_Name", s.user},
                {"Password", s.password},
                {"Host", s.host},
                {"Port", std::to_string(s.port)},
                {"ConnectionString", "MetaData=0"}};
  // The message is part of the streamed text, so it is fetched only if connecting fails.
  ASSERT_EQ(api.ZELConnection_Connect(connection, connect.count(), connect.n.data(),
                                      connect.v.data()),
            ZEL_OK)
      << Message(connection, 12);
  // Both spellings must give the same answer, since the command type is matched without regard to
  // case.
  for (const char* type : {"ZEL.MetaData", "zel.metadata"}) {
    SCOPED_TRACE(type);
    Wide w(type);
    void* command = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(api.ZELConnection_CreateCommand(connection, w.W(), &command), ZEL_ERR_NOTSUPPORTED);
    EXPECT_EQ(command, reinterpret_cast<void*>(0x1)) << "no command made";
  }
  // The connection itself works: an SQL command can be made.
  Wide sql("Zel.SQL");
  void* command = nullptr;
  ASSERT_EQ(api.ZELConnection_CreateCommand(connection, sql.W(), &command), ZEL_OK);
  // The command goes before its connection, and the connection before its driver.
  api.ZELBase_Close(command);
  api.ZELBase_Close(connection);
  api.ZELBase_Close(driver);
}

}  // namespace
