// What the flat interface cannot reach of the metadata adapter: the default schema, the cleared
// quote buffer, the schema passed by address, a driver answering 0 without a cursor, reference
// counts, and the command hook of the connection adapter.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "Zel3Adapter.h"
#include "Zel3MetaData.h"

namespace {

// The adapter's text parameters are mutable unsigned short pointers, so the const of the literal
// is cast away here. The result still points into the literal, so nothing may be written through
// it.
unsigned short* Wt(const char16_t* text) {
  return reinterpret_cast<unsigned short*>(const_cast<char16_t*>(text));
}

// One recorded option call. For getOption, value is the caller's buffer address kept as an
// integer; setOption has no length argument, so its records carry maxLength 0.
struct Option {
  eSQLMetaDataOption option;
  LONGP value;
  short maxLength;
};

// Driver metadata fake that records option calls and counts references. It is held by value in the
// fixture and in Conn, so Release must only count and never delete.
class Meta final : public SQLMetaData {
 public:
  SQLResult QueryInterface(const GUID&, void**) override { return 0; }
  uint32_t AddRef() override { return ++refs; }
  uint32_t Release() override {
    ++releases;
    return --refs;  // stays alive: the test owns it
  }
  SQLResult setOption(eSQLMetaDataOption option, LONGP value) override {
    // Only the number passed is kept, not the text behind it. A test can therefore compare
    // addresses, but reading the schema through a record would depend on the sender's buffer still
    // being there.
    sets.push_back({option, value, 0});
    return 0;
  }
  SQLResult getOption(eSQLMetaDataOption option, pLONGP value, short maxLength,
                      short*) override {
    gets.push_back({option, reinterpret_cast<LONGP>(value), maxLength});
    // The one option that gets an answer: "db" with its terminator, three units in all. maxLength
    // is recorded but not checked, so the caller's buffer must hold at least three.
    if (option == eMetaDefaultSchemaName) {
      auto* out = reinterpret_cast<unsigned short*>(value);
      out[0] = u'd';
      out[1] = u'b';
      out[2] = 0;
      return 0;
    }
    return ZEL_ERR_NOTSUPPORTED;  // writes nothing
  }
  SQLResult getObjectList(eSQLObjectType, SQLCursor** cursor) override {
    *cursor = nullptr;  // nothing to describe
    return 0;
  }
  // Unlike getObjectList, this answers 0 without touching the cursor variable, so a caller sees
  // whatever it had put there before the call.
  SQLResult getTables(unsigned short*, uint32_t, SQLCursor**) override { return 0; }
  SQLResult getProcedures(unsigned short*, uint32_t, SQLCursor**) override { return 0; }
  SQLResult getColumns(unsigned short*, unsigned short*, uint32_t, SQLCursor**) override {
    return 0;
  }
  SQLResult getProcedureParams(unsigned short*, unsigned short*, SQLCursor**) override {
    return 0;
  }
  SQLResult getIndices(unsigned short*, uint32_t, SQLCursor**) override { return 0; }
  // Counts the four letters of "oops" without the terminator, while getErrorMessage copies five
  // units, terminator included.
  SQLResult getErrorMessageLen(unsigned short* length) override {
    *length = 4;
    return 0;
  }
  SQLResult getErrorMessage(unsigned short* message) override {
    const char16_t text[] = u"oops";
    for (int i = 0; i < 5; ++i) message[i] = text[i];
    return 0;
  }

  // Starts at 1 for the reference that the creator of a command hands over. In the fixture nobody
  // calls AddRef, so closing the command takes this from 1 to 0.
  uint32_t refs = 1;
  int releases = 0;
  std::vector<Option> sets, gets;
};

class Conn final : public SQLConnection {
 public:
  SQLResult QueryInterface(const GUID&, void**) override { return 0; }
  uint32_t AddRef() override { return ++refs; }
  uint32_t Release() override { return --refs; }
  SQLResult connect() override { return 0; }
  SQLResult connect(unsigned short*, unsigned short*, unsigned short*) override { return 0; }
  SQLResult disconnect() override { return 0; }
  SQLResult getSQLCommand(SQLCommand**) override { return ZEL_ERR_NOTSUPPORTED; }
  SQLResult getSQLMetaData(SQLMetaData** meta) override {
    // The reference is added before the pointer goes out, so the receiver owes one Release: refs
    // goes from 1 to 2 here and back to 1 when the command is closed.
    meta_.AddRef();
    *meta = &meta_;
    return 0;
  }
  SQLResult setOption(eSQLConnectOption, LONGP) override { return 0; }
  SQLResult getOption(eSQLConnectOption, pLONGP, short, short*) override {
    return ZEL_ERR_NOTSUPPORTED;
  }
  SQLResult getErrorMessage(unsigned short* m) override {
    m[0] = 0;
    return 0;
  }
  SQLResult getErrorMessageLen(unsigned short* length) override {
    *length = 0;
    return 0;
  }

  uint32_t refs = 1;
  Meta meta_;
};

class MetaDataAdapterTest : public testing::Test {
 protected:
  // The command gets no adapter connection. It is declared after conn and meta, so both fakes
  // exist when their addresses are taken.
  MetaDataAdapterTest() : command(new ZEL3MetaDataCommand(nullptr, &conn, &meta)) {}
  ~MetaDataAdapterTest() override {
    // The destructor body runs before the members are destroyed, so meta is still alive for the
    // final Release. A test that closes the command itself must set the pointer to null, or it
    // would be closed twice.
    if (command) command->close();
  }
  ZELResult Run(const char16_t* text, ZELReader** reader) {
    // EXPECT rather than ASSERT, because this function returns a value: after a failed prepare,
    // execute still runs and its result is returned.
    EXPECT_EQ(command->prepare(Wt(text), 0), ZEL_OK);
    return command->execute(reader);
  }
  Conn conn;
  Meta meta;
  ZEL3MetaDataCommand* command;
};

TEST_F(MetaDataAdapterTest, DefaultSchemaAndClearedQuoteBuffer) {
  unsigned short schema[8] = {};
  EXPECT_EQ(command->getDefaultSchema(schema, 7), ZEL_OK);
  ASSERT_EQ(meta.gets.size(), 1u);
  EXPECT_EQ(meta.gets[0].option, eMetaDefaultSchemaName);
  EXPECT_EQ(meta.gets[0].maxLength, 7);
  EXPECT_EQ(schema[0], u'd');

  // A driver that cannot answer writes nothing; the caller still reads an empty text.
  unsigned short quote[6];
  // The filler differs from 0, so a cleared unit can be told from an untouched one. With maxLength
  // 5, units 0 to 4 must become 0 and unit 5 must keep 0xFFFF.
  std::fill(std::begin(quote), std::end(quote), 0xFFFF);
  EXPECT_EQ(command->getQuoteChar(quote, 5), ZEL_ERR_NOTSUPPORTED);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(quote[i], 0) << i;
  EXPECT_EQ(quote[5], 0xFFFF) << "nothing beyond maxLength";
  EXPECT_EQ(meta.gets.back().option, eMetaObjectQuoteChar);

  // No adapter connection: no entry name to match, so the object quote character.
  std::fill(std::begin(quote), std::end(quote), 0xFFFF);
  EXPECT_EQ(command->getProcedureQuoteChar(quote, 5), ZEL_ERR_NOTSUPPORTED);
  EXPECT_EQ(quote[0], 0);
}

TEST_F(MetaDataAdapterTest, SchemaTravelsAsTheAddressOfTheParsedName) {
  // A marker that is never dereferenced. Starting from null, the test could not tell a reader set
  // to null from a variable left alone.
  ZELReader* reader = reinterpret_cast<ZELReader*>(0x1);
  EXPECT_EQ(Run(u"GetTables cat.sch.tab", &reader), ZEL_OK);
  EXPECT_EQ(reader, nullptr) << "a driver answering 0 without a cursor gives no reader";
  ASSERT_EQ(meta.sets.size(), 1u);
  EXPECT_EQ(meta.sets[0].option, eMetaSchemaName);
  EXPECT_EQ(meta.sets[0].value, reinterpret_cast<LONGP>(command->schemaName));
  EXPECT_EQ(command->pushSchema(), ZEL_OK);
  EXPECT_EQ(command->popSchema(), ZEL_OK);
  // Running the statement made one setOption call, and the push and pop pair adds just one more, 1
  // + 1 = 2.
  EXPECT_EQ(meta.sets.size(), 2u);

  ASSERT_EQ(command->prepare(Wt(u"GetTables tab"), 0), ZEL_OK);
  // The schema "sch" of the previous statement must not survive a new prepare. The refusal also
  // happens before the driver is reached, so the count stays at 2.
  EXPECT_EQ(command->pushSchema(), ZEL_ERR_NOSCHEMA) << "nothing parsed yet, no schema";
  EXPECT_EQ(meta.sets.size(), 2u);

  // Object lists: no schema, and a missing cursor is no reader either.
  reader = reinterpret_cast<ZELReader*>(0x1);
  EXPECT_EQ(Run(u"GetPackages", &reader), ZEL_OK);
  EXPECT_EQ(reader, nullptr);
}

TEST_F(MetaDataAdapterTest, CloseReleasesTheMetaDataObjectOnce) {
  ZELParameterRow* row = nullptr;
  ASSERT_EQ(command->createParameterRow(&row), ZEL_OK);
  // The row hands codes it does not hold to the command, which asks the driver.
  int32_t length = -1;
  // The length 4 comes from Meta::getErrorMessageLen, which proves that the question went from the
  // row through the command to the driver.
  EXPECT_EQ(row->getErrorMessageLength(77, &length), ZEL_OK);
  EXPECT_EQ(length, 4);
  // The command is closed before its row on purpose: the row must stay usable afterwards and is
  // closed separately at the end.
  command->close();
  command = nullptr;
  EXPECT_EQ(meta.releases, 1);
  EXPECT_EQ(conn.refs, 1u) << "the driver connection is not the command's";
  length = -1;
  EXPECT_EQ(row->getErrorMessageLength(77, &length), ZEL_OK);
  EXPECT_EQ(length, 0) << "an orphaned row asks nobody";
  EXPECT_EQ(row->close(), ZEL_OK);
}

TEST(MetaDataCommandHook, ConnectionAdapterMakesTheCommand) {
  // Conn::Release only counts, so closing the adapter does not free this object; the test deletes
  // it, and only after the adapter is closed.
  auto* sqlConnection = new Conn;
  auto* adapter = new ZEL3Connection(sqlConnection, Wt(u"getSQLDriverINFORMIX"));
  ZELCommand* command = nullptr;
  ASSERT_EQ(adapter->createCommand(Wt(u"zel.metadata"), &command), ZEL_OK);
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(sqlConnection->meta_.refs, 2u);
  // The downcast goes through CommonCommand and is unchecked, so it holds only because
  // createCommand was asked for the metadata command.
  auto* meta = static_cast<ZEL3MetaDataCommand*>(static_cast<CommonCommand*>(command));
  EXPECT_EQ(meta->adapterConnection, adapter);
  unsigned short quote[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  // Here the command has an adapter connection whose entry name is listed. The answer is ZEL_OK
  // with an empty text, where the fixture's command without a connection passes on the driver's
  // ZEL_ERR_NOTSUPPORTED.
  EXPECT_EQ(meta->getProcedureQuoteChar(quote, 3), ZEL_OK);
  EXPECT_EQ(quote[0], 0) << "listed entry name: no procedure quote";
  EXPECT_EQ(command->close(), ZEL_OK);
  EXPECT_EQ(sqlConnection->meta_.refs, 1u);

  // Without a place for the command the metadata object goes straight back.
  EXPECT_EQ(adapter->createCommand(Wt(u"ZEL.MetaData"), nullptr), ZEL_ERR_NOMEMORY);
  EXPECT_EQ(sqlConnection->meta_.refs, 1u);
  adapter->close();
  delete sqlConnection;
}

}  // namespace
