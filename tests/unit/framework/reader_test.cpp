// Column descriptions, column lists, the common reader's answers and defaults, and the common
// command's default.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "ZELCommon.h"
#include "fwtest.h"

namespace {

// Adds just the two overrides a concrete reader needs here. Every getter the tests call is
// therefore the answer of CommonReader itself.
class TestReader final : public CommonReader {
 public:
  // The reader deletes itself, so it must come from new and must not be touched after this call.
  // The column list goes first, while the member that points to it still exists.
  ZELResult close() override {
    delete columnList;
    delete this;
    return 0;
  }
  // There is never a row. The default getters are called without one.
  ZELResult next() override { return ZEL_ERR_EOF; }
};

// The overrides report success and write none of their outputs. getNextReader is left out, so the
// test below reaches the version of CommonCommand.
class TestCommand final : public CommonCommand {
 public:
  ZELResult getErrorMessageLength(ZELResult, int32_t*) override { return 0; }
  ZELResult getErrorMessage(ZELResult, unsigned short*) override { return 0; }
  ZELResult close() override { return 0; }
  ZELResult createParameterRow(ZELParameterRow**) override { return 0; }
  ZELResult prepare(unsigned short*, int32_t) override { return 0; }
  ZELResult execute(ZELReader**) override { return 0; }
  ZELResult executeImmediate(unsigned short*, ZELReader**) override { return 0; }
  ZELResult getRowsAffected(int64_t*) override { return 0; }
  ZELResult setMaxBlobSize(int64_t) override { return 0; }
  ZELResult setRowSetSize(int64_t) override { return 0; }
  ZELResult getParameterCount(int32_t*) override { return 0; }
  ZELResult getParameterType(int32_t, int32_t*, int32_t*, int64_t*, int64_t*, int32_t*,
                             BOOL32*) override {
    return 0;
  }
};

// Copies the terminator too: "amount" has 6 characters, so 7 * 2 = 14 bytes are taken. The column
// that receives the copy owns it, and callers do not free it.
unsigned short* ownedCopy(const char16_t* text) {
  size_t bytes = (std::char_traits<char16_t>::length(text) + 1) * sizeof(char16_t);
  auto* copy = static_cast<unsigned short*>(malloc(bytes));
  memcpy(copy, text, bytes);
  return copy;
}

// Two columns: one with an owned name and full description, one with constant text.
TestReader* makeReader() {
  auto* reader = new TestReader();
  reader->columnList = new ZELColumnList(2);
  // The list has already created both columns, so this one is filled in place.
  ZELColumn* owned = reader->columnList->columns[0];
  owned->columnName = ownedCopy(u"amount");
  owned->tableName = ownedCopy(u"orders");
  owned->zelType = ltBCD;
  owned->zelSubType = 0;
  owned->zelLength = 34;
  owned->zelPrecision = 12;
  owned->zelScale = 2;
  owned->columnFlags = ZEL_COLUMN_NULLABLE | ZEL_COLUMN_SEARCHABLE;
  // The slot holds a column the list made itself. It must be deleted before the pointer is
  // overwritten, or nothing could reach it any more.
  delete reader->columnList->columns[1];
  // The last argument is the flags value 1. The constructor adds the static-name bit to it, which
  // is why the metadata test expects 0x10000001.
  reader->columnList->columns[1] = new ZELColumn(W(u"TABLE_NAME"), ltWIDESTRING, 256, 128, 1);
  return reader;
}

// A list built from a count alone makes its own columns, with nothing filled in yet. A count of
// zero is valid too and is built and destroyed here.
TEST(ColumnListTest, OwnedListStartsWithZeroColumns) {
  ZELColumnList list(3);
  EXPECT_EQ(0, list.cloned);
  ASSERT_EQ(3, list.columnCount);
  for (int i = 0; i < 3; ++i) {
    ZELColumn* c = list.columns[i];
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(nullptr, c->columnName);
    EXPECT_EQ(0, c->zelType);
    EXPECT_EQ(0u, c->columnFlags);
  }
  ZELColumnList empty(0);
  EXPECT_EQ(0, empty.columnCount);
}

// Given an array, the list only borrows it. Both the array and the column live on the stack here,
// so a destructor that deleted either would corrupt memory.
TEST(ColumnListTest, BorrowedArrayOutlivesTheList) {
  ZELColumn first(W(u"A"), ltINT32, 4, 10, 0);
  ZELColumn* columns[1] = {&first};
  delete new ZELColumnList(1, columns);
  EXPECT_EQ(&first, columns[0]);
  EXPECT_EQ(u"A", S(first.columnName));
}

// Ordinals of this list start at 0: with two columns 0 and 1 are valid, and -1 and 2 are the
// nearest values outside.
TEST(ColumnListTest, OrdinalOutsideTheListIsRecorded) {
  ZELColumnList list(2);
  ZELError error;
  ZELColumn* column = nullptr;
  EXPECT_EQ(0, list.getColumn(1, &column, &error));
  EXPECT_EQ(list.columns[1], column);
  for (int32_t ordinal : {-1, 2}) {
    SCOPED_TRACE(ordinal);
    // The successful call above left a column here. Without the reset, the null check below could
    // not show that the failing call handed nothing out.
    column = nullptr;
    EXPECT_EQ(ZEL_ERR_OUTOFRANGE, list.getColumn(ordinal, &column, &error));
    EXPECT_EQ(nullptr, column);
    EXPECT_EQ(ZEL_ERR_OUTOFRANGE, error.errorCode);
    EXPECT_EQ(0, error.errorLength);
  }
}

TEST(CommonReaderTest, ColumnMetadata) {
  TestReader* reader = makeReader();
  int32_t count = 0;
  EXPECT_EQ(0, reader->getColumnCount(&count));
  EXPECT_EQ(2, count);

  struct Case {
    int32_t ordinal;
    const char16_t* name;
    int32_t type, length, precision, scale, flags;
  } cases[] = {
      {0, u"amount", ltBCD, 34, 12, 2, ZEL_COLUMN_NULLABLE | ZEL_COLUMN_SEARCHABLE},
      {1, u"TABLE_NAME", ltWIDESTRING, 256, 128, 0, 0x10000001},  // static-name bit reported
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ordinal);
    // getColumnMetadata takes no buffer size, so the caller must provide room for the name and its
    // terminator. TABLE_NAME needs 11 units.
    unsigned short name[32];
    int32_t type = -1, subType = -1, length = -1, precision = -1, scale = -1, flags = -1;
    ASSERT_EQ(0, reader->getColumnMetadata(c.ordinal, name, &type, &subType, &length, &precision,
                                           &scale, &flags));
    EXPECT_EQ(c.name, S(name));
    EXPECT_EQ(c.type, type);
    EXPECT_EQ(0, subType);
    EXPECT_EQ(c.length, length);
    EXPECT_EQ(c.precision, precision);
    EXPECT_EQ(c.scale, scale);
    EXPECT_EQ(c.flags, flags);
  }

  // A bad ordinal is refused before any output is written, so the markers put into the name and
  // the numbers are still there afterwards.
  for (int32_t ordinal : {-1, 2}) {
    SCOPED_TRACE(ordinal);
    unsigned short name[4] = {'?', 0};
    int32_t type = -1, subType = -1, length = -1, precision = -1, scale = -1, flags = -1;
    EXPECT_EQ(ZEL_ERR_OUTOFRANGE, reader->getColumnMetadata(ordinal, name, &type, &subType,
                                                            &length, &precision, &scale, &flags));
    EXPECT_EQ('?', name[0]);
    EXPECT_EQ(-1, type);
    EXPECT_EQ(-1, flags);
    // The host's message request for that code finds an empty message in the reader.
    int32_t messageLength = -1;
    // The call returns the code it was asked about rather than 0, although it does write the
    // length. The text request below behaves the same way and writes an empty, terminated message.
    EXPECT_EQ(ZEL_ERR_OUTOFRANGE, reader->getErrorMessageLength(ZEL_ERR_OUTOFRANGE, &messageLength));
    EXPECT_EQ(0, messageLength);
    unsigned short message[2] = {'?', '?'};
    EXPECT_EQ(ZEL_ERR_OUTOFRANGE, reader->getErrorMessage(ZEL_ERR_OUTOFRANGE, message));
    EXPECT_EQ(0, message[0]);
  }
  EXPECT_EQ(0, reader->close()) << "owned names freed, the constant one left alone";
}

// What each default getter writes: nothing, a false null flag, or a true null flag. The value
// itself is never touched.
TEST(CommonReaderTest, DefaultGetters) {
  TestReader* reader = makeReader();
  // The value -7 is neither of the two real flag values, so a getter that leaves the flag alone
  // can be told from one that writes 0 or 1.
  enum NullFlag { kUntouched = -7, kNotNull = 0, kNull = 1 };
  // One buffer serves every getter, whatever type it writes, so it has the alignment and room of
  // the larger ones.
  alignas(8) unsigned char value[64];
  BOOL32 isNull = kUntouched;
  int64_t returnLength = -7;
// Builds one table row: the method's name as text, a call that passes the shared buffer as the
// getter's own type, and the expected flag. getBytes takes more arguments and is written out by
// hand.
#define GETTER(op, type, flag) \
  { #op, [&] { return reader->op(0, reinterpret_cast<type*>(value), &isNull); }, flag }
  const struct {
    const char* name;
    std::function<ZELResult()> call;
    int32_t isNull;
  } cases[] = {
      GETTER(getString, char, kUntouched),
      GETTER(getWideString, unsigned short, kUntouched),
      GETTER(getInt64, int64_t, kUntouched),
      GETTER(getBoolean, BOOL32, kNotNull),
      GETTER(getUInt8, unsigned char, kNotNull),
      GETTER(getInt8, char, kNotNull),
      GETTER(getInt16, short, kNotNull),
      GETTER(getInt32, int32_t, kNotNull),
      GETTER(getSingle, FLOAT, kNotNull),
      GETTER(getDouble, DFLOAT, kNotNull),
      GETTER(getBcd, FMTBcd, kNull),
      GETTER(getTimeStamp, SQLLTIMESTAMP, kNull),
      GETTER(getTimeStampOffset, SQLLTIMESTAMPOFFSET, kNull),
      GETTER(getTime, int32_t, kNull),
      GETTER(getDate, int32_t, kNull),
      GETTER(getLength, int64_t, kNull),
      GETTER(getBinary, BYTE, kNull),
      {"getBytes", [&] { return reader->getBytes(0, 0, value, 0, 8, &returnLength, &isNull); },
       kNull},
  };
#undef GETTER
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Refilled for each getter, so that a changed byte points to the getter named in the trace.
    memset(value, 0x5A, sizeof value);
    isNull = kUntouched;
    EXPECT_EQ(0, c.call());
    EXPECT_EQ(c.isNull, isNull);
    for (unsigned char byte : value) ASSERT_EQ(0x5A, byte);
  }
  // Only getBytes was given this variable, so one check after the loop is enough.
  EXPECT_EQ(-7, returnLength);
  unsigned short typeName[4] = {'?', 0};
  EXPECT_EQ(0, reader->getObjectTypeName(0, typeName, 4));
  EXPECT_EQ('?', typeName[0]);
  reader->close();
}

TEST(CommonCommandTest, NoNextReader) {
  TestCommand command;
  // A non-null marker that is only compared and never followed. Finding it unchanged shows that
  // the refusal does not write the output.
  ZELReader* reader = reinterpret_cast<ZELReader*>(&command);
  EXPECT_EQ(ZEL_ERR_NOTSUPPORTED, command.getNextReader(&reader));
  EXPECT_EQ(reinterpret_cast<ZELReader*>(&command), reader);
  EXPECT_EQ(0, command.parameterCount);
  EXPECT_EQ(nullptr, command.parameterRow);
  EXPECT_EQ(nullptr, command.columnList);
}

}  // namespace
