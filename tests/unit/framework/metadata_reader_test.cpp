// The built-in "GetDatabase" reader: its constant columns, its single row and values fetched from
// the metadata command at each call.
#include <gtest/gtest.h>

#include <string>

#include "ZELMetaData.h"
#include "metadata_fake.h"

namespace {

// Checks the one-row reader with six columns that a metadata command builds about its own
// database. The fixture creates a fake command and then a reader from it, and closes them in the
// opposite order, because the reader asks the command for its values. Tests change the fake's
// answers between reads to show that values are not kept in the reader. A last test without the
// fixture opens and closes several readers in turn to check that the column descriptions outlive
// each of them.
std::u16string text(const unsigned short* p) {
  std::u16string s;
  for (; *p; ++p) s += static_cast<char16_t>(*p);
  return s;
}

class DatabaseReaderTest : public testing::Test {
 protected:
  DatabaseReaderTest() : command(new FakeMetaDataCommand) {
    // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be
    // used in a constructor.
    EXPECT_EQ(command->getDatabaseMetaData(&reader), ZEL_OK);
  }
  // The reader goes first, while the command it refers to still exists. The check covers a
  // creation that failed and left the pointer null.
  ~DatabaseReaderTest() override {
    if (reader) reader->close();
    command->close();
  }
  FakeMetaDataCommand* command;
  ZELReader* reader = nullptr;
};

TEST_F(DatabaseReaderTest, ConstantColumns) {
  int32_t count = 0;
  EXPECT_EQ(reader->getColumnCount(&count), ZEL_OK);
  EXPECT_EQ(count, 6);
  struct Column {
    std::u16string name;
    int32_t type, length, precision;
  };
  const Column expected[] = {
      {u"QuoteChar", ltWIDESTRING, 128, 128},
      {u"ProcedureQuoteChar", ltWIDESTRING, 128, 128},
      {u"MaxCommands", ltINT32, 0, 0},
      {u"SupportsTransactions", ltBOOL, 0, 0},
      {u"SupportsNestedTransactions", ltBOOL, 0, 0},
      {u"SupportsRowSetSize", ltBOOL, 0, 0},
  };
  for (int32_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    unsigned short name[64] = {};
    // All start at -1, so an output that is expected to be 0 has to be written to pass.
    int32_t type = -1, subType = -1, length = -1, precision = -1, scale = -1, flags = -1;
    ASSERT_EQ(reader->getColumnMetadata(i, name, &type, &subType, &length, &precision, &scale,
                                        &flags),
              ZEL_OK);
    EXPECT_EQ(text(name), expected[i].name);
    EXPECT_EQ(type, expected[i].type);
    EXPECT_EQ(subType, 0);
    EXPECT_EQ(length, expected[i].length);
    EXPECT_EQ(precision, expected[i].precision);
    EXPECT_EQ(scale, 0);
    // Cast to unsigned so that both sides of the comparison have the same signedness.
    EXPECT_EQ(static_cast<uint32_t>(flags), 0x10000006u);
  }
  unsigned short name[64] = {};
  int32_t v = 0;
  // Valid ordinals are 0 to 5, so 6 is the first one refused. One variable can take all the
  // outputs, since only the result matters.
  EXPECT_EQ(reader->getColumnMetadata(6, name, &v, &v, &v, &v, &v, &v), ZEL_ERR_OUTOFRANGE);
}

// After its single row the reader stays at the end: a further next gives the end code again and
// does not start over.
TEST_F(DatabaseReaderTest, OneRowThenHundred) {
  EXPECT_EQ(reader->next(), ZEL_OK);
  EXPECT_EQ(reader->next(), ZEL_ERR_DBREADER_EOF);
  EXPECT_EQ(reader->next(), ZEL_ERR_DBREADER_EOF);
}

TEST_F(DatabaseReaderTest, ValuesComeFromTheCommandAtEachCall) {
  // Readable before the first next, too.
  BOOL32 isNull = -1;
  unsigned short quote[129] = {};
  EXPECT_EQ(reader->getWideString(0, quote, &isNull), ZEL_OK);
  EXPECT_EQ(text(quote), u"'");
  EXPECT_EQ(isNull, 0);
  // Reuses the buffer that still holds the single quote, so the back quote can only come from this
  // call.
  EXPECT_EQ(reader->getWideString(1, quote, &isNull), ZEL_OK);
  EXPECT_EQ(text(quote), u"`");
  // What the command may write, terminator included, fits the 128 bytes the column announces.
  EXPECT_LE((command->lastQuoteMaxLength + 1) * 2, 128);

  ASSERT_EQ(reader->next(), ZEL_OK);
  int32_t maxCommands = 0;
  EXPECT_EQ(reader->getInt32(2, &maxCommands, &isNull), ZEL_OK);
  EXPECT_EQ(maxCommands, 7);
  // Changed after next has already delivered the row: 7 and then 12 from the same column shows
  // that the getter asks the command each time.
  command->maxCommands = 12;
  EXPECT_EQ(reader->getInt32(2, &maxCommands, &isNull), ZEL_OK);
  EXPECT_EQ(maxCommands, 12);

  struct Flag {
    int32_t ordinal;
    // A pointer to member, so one loop can set the very field of the fake that stands behind each
    // column.
    BOOL32 FakeMetaDataCommand::*field;
  } flags[] = {{3, &FakeMetaDataCommand::transactions},
               {4, &FakeMetaDataCommand::nestedTransactions},
               {5, &FakeMetaDataCommand::rowSetSize}};
  for (const auto& f : flags) {
    // Both values are needed to catch a column tied to the wrong flag. Column 3 leaves
    // transactions at 1, so column 4 would read 1 where 0 is wanted if it used that flag.
    for (BOOL32 want : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "column " << f.ordinal << " value " << want);
      command->*f.field = want;
      BOOL32 value = -1;
      isNull = -1;
      EXPECT_EQ(reader->getBoolean(f.ordinal, &value, &isNull), ZEL_OK);
      EXPECT_EQ(value, want);
      EXPECT_EQ(isNull, 0);
    }
  }

  // getBinary serves every column in its own form.
  int32_t raw = 0;
  EXPECT_EQ(reader->getBinary(2, reinterpret_cast<BYTE*>(&raw), &isNull), ZEL_OK);
  // The 12 set above, delivered as a raw 32-bit integer.
  EXPECT_EQ(raw, 12);
}

// An ordinal outside 0 to 5 clears isNull but leaves the value alone, which is why value keeps its
// 55 through the first call.
TEST_F(DatabaseReaderTest, FailuresAndDefaults) {
  BOOL32 isNull = -1;
  int32_t value = 55;
  EXPECT_EQ(reader->getBinary(6, reinterpret_cast<BYTE*>(&value), &isNull), ZEL_ERR_OUTOFRANGE);
  EXPECT_EQ(isNull, 0);
  EXPECT_EQ(value, 55);
  isNull = -1;
  EXPECT_EQ(reader->getInt32(-1, &value, &isNull), ZEL_ERR_OUTOFRANGE);
  EXPECT_EQ(isNull, 0);
  // No message is recorded for a value ordinal.
  int32_t length = -1;
  // ZEL_OK here means that the record holds no error with this code; a recorded one would answer
  // with the code itself.
  EXPECT_EQ(reader->getErrorMessageLength(ZEL_ERR_OUTOFRANGE, &length), ZEL_OK);

  // The source operation's code passes back unchanged.
  command->maxCommandsResult = 42;
  // The fake does write its number in this call, but what counts is that 42 arrives without
  // translation.
  EXPECT_EQ(reader->getInt32(2, &value, &isNull), 42);

  // getString keeps the common default: 0, nothing written.
  char narrow[4] = {'x', 'x', 'x', 0};
  isNull = -1;
  EXPECT_EQ(reader->getString(0, narrow, &isNull), ZEL_OK);
  EXPECT_EQ(narrow[0], 'x');
  EXPECT_EQ(isNull, -1);
}

// If closing a reader freed the shared column descriptions, the next round would read freed
// memory. Column 5 is the last one, so the whole table has to be intact.
TEST(DatabaseReaderLifetime, ReadersDoNotFreeTheConstantColumns) {
  FakeMetaDataCommand* command = new FakeMetaDataCommand;
  for (int i = 0; i < 3; ++i) {
    ZELReader* reader = nullptr;
    ASSERT_EQ(command->getDatabaseMetaData(&reader), ZEL_OK);
    unsigned short name[64] = {};
    int32_t v = 0;
    EXPECT_EQ(reader->getColumnMetadata(5, name, &v, &v, &v, &v, &v, &v), ZEL_OK);
    EXPECT_EQ(text(name), u"SupportsRowSetSize");
    EXPECT_EQ(reader->close(), ZEL_OK);
  }
  // Closed last, after the readers made from it.
  command->close();
}

}  // namespace
