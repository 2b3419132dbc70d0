// Metadata command text: words, name parts, table-type lists, dispatch, and texts that try to
// push the parse outside the command's copy (run under ASan to mean anything).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZELMetaData.h"
#include "metadata_fake.h"

namespace {

// Feeds command texts to a fake metadata command through prepare and execute, then checks which
// request ran, the names left on the command and the result code. The text is copied by prepare
// and taken apart by the next execute, so the name fields are read only after that. A small owner
// struct closes the fake when a test ends, and two helpers turn literals into terminated unit
// texts and name fields back into narrow strings. The case tables fix the parse rules; the last
// test gives up exact results and only bounds the result code while awkward texts run.
std::vector<unsigned short> wtext(const std::u16string& s) {
  std::vector<unsigned short> v(s.begin(), s.end());
  v.push_back(0);
  return v;
}

// A field as comparable text; null stays distinguishable from empty.
std::string field(const unsigned short* p) {
  if (!p) return "<null>";
  std::string s;
  // Units from 128 up become '?', so the cast to char never drops bits and a failure message stays
  // printable.
  for (; *p; ++p) s += static_cast<char>(*p < 128 ? *p : '?');
  return s;
}

// Owns one fake for the length of a test. The fake deletes itself in close, so the destructor
// calls close and must not delete it as well.
struct Command {
  Command() : c(new FakeMetaDataCommand) {}
  ~Command() { c->close(); }
  // Prepares and executes once, closes a reader if one came back and returns the result of
  // execute. The unit text t is gone when run returns, so the name fields that tests read
  // afterwards have to point into the command's own copy.
  ZELResult run(const std::u16string& text) {
    auto t = wtext(text);
    EXPECT_EQ(c->prepare(t.data(), 0), ZEL_OK);
    ZELReader* reader = nullptr;
    ZELResult r = c->execute(&reader);
    if (reader) reader->close();
    return r;
  }
  // Open to the tests: quote and requestResult are set before run, the parsed fields are read
  // after it.
  FakeMetaDataCommand* c;
};

// Names are assigned from the right: c.s.t fills catalog, schema and table, while a single x fills
// only the table. For GetColumns the last part is the column, so col alone leaves the table null.
TEST(MetaDataParse, FieldsOfEachRequest) {
  struct Case {
    const char* name;
    std::u16string text;
    const char* request;
    // The rows below are positional: seven names in this order after the request, then the table
    // type.
    const char *catalog, *schema, *table, *column, *procedure, *param, *package;
    // A sum of one bit for each type word found: Table alone gives 1, Table;View gives 3, all six
    // words give 63, and empty pieces between semicolons add nothing. A list without a known word,
    // such as Views, ends up as 1 too, while a text without a list leaves 0.
    int32_t tableType;
  };
  // The marker that field returns for a null pointer, so N in a row demands that the name was left
  // unset and not merely empty.
  const char* N = "<null>";
  // The fake's quote character is the single quote here. Quotes around a name part are removed and
  // protect blanks and dots, as in 'a.b'.c with schema a.b and table c; the package word keeps its
  // quotes, so 'pkg' is expected with them.
  const Case cases[] = {
      {"quoted schema, two types", u"GetTables 'my table'.dbo Table;View", "tables", N,
       "my table", "dbo", N, N, N, N, 3},
      {"percent part is no filter", u"gettables %.orders", "tables", N, N, "orders", N, N, N, N,
       0},
      {"three parts", u"GetTables c.s.t", "tables", "c", "s", "t", N, N, N, N, 0},
      {"four column parts", u"GetColumns cat.sch.tab.col", "columns", "cat", "sch", "tab",
       "col", N, N, N, 0},
      {"fifth part ignored", u"GetColumns a.b.c.d.e", "columns", "a", "b", "c", "d", N, N, N,
       0},
      {"column only", u"GetColumns col", "columns", N, N, N, "col", N, N, N, 0},
      {"unknown type word", u"GetTables x Views", "tables", N, N, "x", N, N, N, N, 1},
      {"quotes keep the list whole", u"GetTables x 'Table; View'", "tables", N, N, "x", N, N, N,
       N, 1},
      {"every type, any case, empty pieces", u"GetTables x ;table;VIEW;;systemtable;Synonym;"
       u"TempTable;local;", "tables", N, N, "x", N, N, N, N, 63},
      {"quoted piece matches nothing", u"GetTables x Table;'View '", "tables", N, N, "x",
       N, N, N, N, 1},
      {"procedures with package", u"GetProcedures sch.proc 'pkg'", "procedures", N, "sch", N, N,
       "proc", N, "'pkg'", 0},
      {"parameters, four parts", u"GetProcedureParameters cat.sch.proc.p pk", "parameters",
       "cat", "sch", N, N, "proc", "p", "pk", 0},
      {"indexes", u"GetIndexes sch.tab", "indexes", N, "sch", "tab", N, N, N, N, 0},
      {"leading and inner blanks", u"   GetIndexes    tab   ", "indexes", N, N, "tab", N, N, N,
       N, 0},
      {"quoted part keeps its dot", u"GetTables 'a.b'.c", "tables", N, "a.b", "c", N, N, N, N,
       0},
      {"text after a closing quote starts a part", u"GetTables 'a'b.c", "tables", "a", "b",
       "c", N, N, N, N, 0},
      {"unclosed quote runs to the end", u"GetTables 'a.b c", "tables", N, N, "a.b c", N, N, N,
       N, 0},
      {"dot first is part of the name", u"GetTables ..x", "tables", N, ".", "x", N, N, N, N, 0},
      {"packages take no names", u"GetPackages a.b", "packages", N, N, N, N, N, N, N, 0},
      {"users", u"getusers", "users", N, N, N, N, N, N, N, 0},
      {"no name word", u"GetTables", "tables", N, N, N, N, N, N, N, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // A new command for each row, so no name or type bit of an earlier row can satisfy this one.
    Command cmd;
    EXPECT_EQ(cmd.run(k.text), ZEL_OK);
    // The left side is a std::string, so this and the field comparisons below compare characters
    // and not pointers.
    EXPECT_EQ(cmd.c->request, k.request);
    EXPECT_EQ(field(cmd.c->catalogName), k.catalog);
    EXPECT_EQ(field(cmd.c->schemaName), k.schema);
    EXPECT_EQ(field(cmd.c->tableName), k.table);
    EXPECT_EQ(field(cmd.c->columnName), k.column);
    EXPECT_EQ(field(cmd.c->procedureName), k.procedure);
    EXPECT_EQ(field(cmd.c->paramName), k.param);
    EXPECT_EQ(field(cmd.c->packageName), k.package);
    EXPECT_EQ(cmd.c->tableType, k.tableType);
    EXPECT_EQ(cmd.c->quoteChar, u'\'');
  }
}

// An answer of 0 makes the parse use the double quotation mark, which keeps the blank in my schema
// inside one part. The length passed is 1 although the fake writes two units: it counts text
// without the terminator, so the buffer behind it needs one unit more.
TEST(MetaDataParse, QuoteCharacterAskedWithOneUnitAndDefaulted) {
  Command cmd;
  cmd.c->quote = 0;  // no quote character: the double quotation mark
  EXPECT_EQ(cmd.run(u"GetTables \"my schema\".t"), ZEL_OK);
  EXPECT_EQ(cmd.c->lastQuoteMaxLength, 1);
  EXPECT_EQ(cmd.c->quoteChar, u'"');
  EXPECT_EQ(field(cmd.c->schemaName), "my schema");
  EXPECT_EQ(field(cmd.c->tableName), "t");
}

// The command name shows how far the parse came: null for an empty text, an empty word for blanks,
// otherwise the first word. GetPrimaryKeys is refused even though the fake could answer such a
// request.
TEST(MetaDataParse, FailuresAndUnknownNames) {
  struct Case {
    const char* name;
    std::u16string text;
    const char* commandName;
  };
  const Case cases[] = {
      {"empty text", u"", "<null>"},
      {"only blanks give one empty word", u"    ", ""},
      {"known constant, not dispatched", u"GetPrimaryKeys x", "GetPrimaryKeys"},
      {"data types", u"GetDataTypes", "GetDataTypes"},
      {"index columns", u"GetIndexColumns t", "GetIndexColumns"},
      {"unknown", u"Select * from t", "Select"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Command cmd;
    EXPECT_EQ(cmd.run(k.text), ZEL_ERR_INVALIDPARAM);
    // Only the fake's request methods write this field, so an empty value proves that none of them
    // was reached.
    EXPECT_EQ(cmd.c->request, "");
    EXPECT_EQ(field(cmd.c->commandName), k.commandName);
    // Recorded with an empty text in every case.
    int32_t length = -1;
    // The record answers with the code it was asked for only if it holds that code, so the result
    // proves that the error was recorded. The -1 above shows that the length 0 was really written.
    EXPECT_EQ(cmd.c->getErrorMessageLength(ZEL_ERR_INVALIDPARAM, &length), ZEL_ERR_INVALIDPARAM);
    EXPECT_EQ(length, 0);
  }
}

// The 33 comes out of the fake's getTables and must leave execute as it is, without being mapped
// to another code.
TEST(MetaDataParse, RequestResultPassesBack) {
  Command cmd;
  cmd.c->requestResult = 33;
  EXPECT_EQ(cmd.run(u"GetTables t"), 33);
}

// The parse asks for the quote character once, so quoteCalls serves as a parse counter: two
// executes after one prepare leave it at 1, and the next prepare and execute bring it to 2.
TEST(MetaDataParse, ParsedOncePerPrepare) {
  Command cmd;
  auto t = wtext(u"GetTables s.t Table");
  ASSERT_EQ(cmd.c->prepare(t.data(), 0), ZEL_OK);
  // Stays null throughout, because the fake's request methods do not touch the reader argument;
  // there is nothing to close here.
  ZELReader* reader = nullptr;
  EXPECT_EQ(cmd.c->execute(&reader), ZEL_OK);
  EXPECT_EQ(cmd.c->execute(&reader), ZEL_OK);
  EXPECT_EQ(cmd.c->quoteCalls, 1);
  EXPECT_EQ(field(cmd.c->tableName), "t");

  // A new text starts over: names and table type from the last text are gone.
  auto t2 = wtext(u"GetTables");
  // Already prepare drops the old names and type and sets parsed back to 0, which is what makes
  // the next execute parse again.
  ASSERT_EQ(cmd.c->prepare(t2.data(), 0), ZEL_OK);
  EXPECT_EQ(cmd.c->tableName, nullptr);
  EXPECT_EQ(cmd.c->tableType, 0);
  EXPECT_EQ(cmd.c->parsed, 0);
  EXPECT_EQ(cmd.c->execute(&reader), ZEL_OK);
  EXPECT_EQ(cmd.c->quoteCalls, 2);
  EXPECT_EQ(cmd.c->schemaName, nullptr);
  EXPECT_EQ(cmd.c->tableType, 0);
}

// A null text is accepted by prepare and fails only in execute, with the same code as a command
// that was never prepared. The reader pointer is left alone in both cases.
TEST(MetaDataParse, ExecuteWithoutPrepareAndNullText) {
  Command cmd;
  ZELReader* reader = nullptr;
  EXPECT_EQ(cmd.c->execute(&reader), ZEL_ERR_INVALIDPARAM);
  EXPECT_EQ(cmd.c->prepare(nullptr, 0), ZEL_OK);
  EXPECT_EQ(cmd.c->execute(&reader), ZEL_ERR_INVALIDPARAM);
  EXPECT_EQ(reader, nullptr);
}

// This request is answered by the framework's own reader and not by the fake, so a real reader
// comes back and the test has to close it. That happens before cmd goes out of scope, because the
// reader takes its values from the command.
TEST(MetaDataParse, ExecuteImmediateGetDatabase) {
  Command cmd;
  auto t = wtext(u"GetDatabase");
  ZELReader* reader = nullptr;
  ASSERT_EQ(cmd.c->executeImmediate(t.data(), &reader), ZEL_OK);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->next(), ZEL_OK);
  EXPECT_EQ(reader->next(), ZEL_ERR_DBREADER_EOF);
  reader->close();
}

TEST(MetaDataParse, CommandDefaultsAnswerZeroAndWriteNothing) {
  Command cmd;
  // A marker address that is compared but never followed. Like the two 99s, it shows that a call
  // returning ZEL_OK left its output untouched.
  ZELReader* reader = reinterpret_cast<ZELReader*>(0x1);
  int64_t rows = 99;
  int32_t count = 99;
  EXPECT_EQ(cmd.c->getNextReader(&reader), ZEL_OK);
  EXPECT_EQ(reader, reinterpret_cast<ZELReader*>(0x1));
  EXPECT_EQ(cmd.c->getRowsAffected(&rows), ZEL_OK);
  EXPECT_EQ(rows, 99);
  EXPECT_EQ(cmd.c->getParameterCount(&count), ZEL_OK);
  EXPECT_EQ(count, 99);
  EXPECT_EQ(cmd.c->setMaxBlobSize(5), ZEL_OK);
  EXPECT_EQ(cmd.c->setRowSetSize(5), ZEL_OK);
  EXPECT_EQ(cmd.c->getParameterType(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            ZEL_OK);
}

// A present name passes; a null one returns ZEL_ERR_INVALIDPARAM and also records that error, with
// an empty text.
TEST(MetaDataParse, CheckRequiredWideString) {
  Command cmd;
  unsigned short name[] = {u't', 0};
  EXPECT_EQ(cmd.c->checkRequiredWideString(nullptr, name), ZEL_OK);
  EXPECT_EQ(cmd.c->checkRequiredWideString(nullptr, nullptr), ZEL_ERR_INVALIDPARAM);
  int32_t length = -1;
  EXPECT_EQ(cmd.c->getErrorMessageLength(ZEL_ERR_INVALIDPARAM, &length), ZEL_ERR_INVALIDPARAM);
  EXPECT_EQ(length, 0);
}

// Texts built to walk a careless scan past the end; each runs with several quote characters,
// including ones that are also separators.
TEST(MetaDataParse, HostileTextsStayInsideTheCopy) {
  std::vector<std::u16string> texts = {
      u"'", u"''", u"'''", u"GetTables '", u"GetTables x'", u"GetTables 'x", u"GetTables ''''",
      u"GetTables .", u"GetTables ...", u"GetColumns ....", u"GetColumns .....", u"GetTables %",
      u"GetTables %.%.%.%.%", u"GetTables '%'.'%'", u"GetTables 'a'.", u"GetTables 'a'.'",
      u"GetTables x ;", u"GetTables x ;;;", u"GetTables x '", u"GetTables x 'Table;",
      u"GetProcedures a.b '", u"GetProcedureParameters '.'.'.'.' '", u" ", u"  ", u"a b",
      u"a b c d e f g h i j k l", u"GetTables  ", u"GetTables x  ", u"\"", u"GetTables \"",
      u"GetTables ''.''.''.''.''",
  };
  // Runs of one character make nearly every unit a boundary between parts, so an index that
  // advances per part gets far beyond the few name fields there are.
  texts.push_back(u"GetTables " + std::u16string(20000, u'.'));
  texts.push_back(u"GetTables " + std::u16string(20000, u'\''));
  texts.push_back(u"GetTables " + std::u16string(20000, u'%'));
  texts.push_back(std::u16string(20000, u' '));
  texts.push_back(u"GetTables x " + std::u16string(20000, u';'));
  std::u16string many;
  // Gives 5000 parts in 10000 units, where GetColumns has fields for four.
  for (int i = 0; i < 5000; ++i) many += u"a.";
  texts.push_back(u"GetColumns " + many);
  // With 'a' the quote character occurs inside the word GetTables itself, and with a blank or a
  // dot it is also what separates words or parts.
  for (unsigned short quote : {u'\'', u'"', u' ', u'.', u';', u'%', u'a'}) {
    for (const auto& text : texts) {
      SCOPED_TRACE(testing::Message() << "quote " << quote << " length " << text.size());
      Command cmd;
      cmd.c->quote = quote;
      ZELResult r = cmd.run(text);
      // Which of the two codes comes back depends on how the quote character splits the text, so
      // both are accepted; any other value fails.
      EXPECT_TRUE(r == ZEL_OK || r == ZEL_ERR_INVALIDPARAM) << r;
    }
  }
}

}  // namespace
