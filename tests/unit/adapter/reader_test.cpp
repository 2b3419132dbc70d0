// The reader adapter over a fake cursor: how columns are described, which cursor operation each
// getter reaches, and the bounds of every byte read.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "Zel3Adapter.h"
#include "fakes.h"

namespace {

// Sets only what nearly every test needs; the other fields keep FakeColumn's defaults until a test
// overrides them.
FakeColumn column(const char16_t* name, unsigned short type, uint32_t length = 4) {
  FakeColumn c;
  c.name = name;
  c.type = type;
  c.length = length;
  return c;
}

// A reader made by createReader over the given columns, closed at the end of the test.
class ReaderTest : public ::testing::Test {
 protected:
  // On success the reader takes over the cursor, and the cursor member is only a borrowed pointer
  // for steering the fake. A failed ASSERT leaves this helper but not the calling test, and reader
  // then stays null.
  void open(std::vector<FakeColumn> columns) {
    cursor = new FakeCursor(std::move(columns));
    ZELColumnList* list = nullptr;
    ZELReader* made = nullptr;
    ASSERT_EQ(0, createReader(cursor, &list, &made, 1));
    reader = static_cast<ZEL3Reader*>(made);
  }
  void TearDown() override {
    // The reader must be closed before live() is read, since closing it is what lets go of the
    // cursor. The null check covers an open that failed.
    if (reader != nullptr) reader->close();
    EXPECT_EQ(0, live());
  }
  FakeCursor* cursor = nullptr;
  ZEL3Reader* reader = nullptr;
};

TEST_F(ReaderTest, ColumnsAreDescribedOnce) {
  FakeColumn bits = column(u"BITS", ltVARBYTES, 12);
  // Comes back as 65535, because the precision is taken as an unsigned 16-bit number. The declared
  // length 12 comes back as 10, without the two bytes of the length prefix.
  bits.precision = -1;
  bits.scale = 3;
  bits.nullable = 0;
  bits.autoIncrement = 1;
  bits.readOnly = 1;
  bits.blobSizeExact = 1;
  FakeColumn text = column(u"NAME", ltSTRING, 11);
  text.subType = subFIXED;
  text.searchable = 0;
  // A driver that does not support these three questions does not make the description fail; the
  // matching flags are simply left out, so only ZEL_COLUMN_NULLABLE remains for this column.
  text.autoIncrementRc = text.readOnlyRc = text.blobSizeExactRc = ZEL_ERR_NOTSUPPORTED;
  open({bits, text});

  struct Want {
    std::u16string name;
    int32_t type, subType, length, precision, scale, flags;
  };
  const Want want[] = {
      {u"BITS", ltVARBYTES, 0, 10, 65535, 3,
       ZEL_COLUMN_AUTOINCREMENT | ZEL_COLUMN_SEARCHABLE | ZEL_COLUMN_READONLY |
           ZEL_COLUMN_BLOBSIZEEXACT},
      {u"NAME", ltSTRING, subFIXED, 11, 0, 0, ZEL_COLUMN_NULLABLE},
  };
  int32_t count = 0;
  ASSERT_EQ(0, reader->getColumnCount(&count));
  ASSERT_EQ(2, count);
  for (int32_t i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    unsigned short name[16] = {};
    int32_t type, subType, length, precision, scale, flags;
    ASSERT_EQ(0, reader->getColumnMetadata(i, name, &type, &subType, &length, &precision, &scale,
                                           &flags));
    EXPECT_EQ(want[i].name, S(name));
    EXPECT_EQ(want[i].type, type);
    EXPECT_EQ(want[i].subType, subType);
    EXPECT_EQ(want[i].length, length);
    EXPECT_EQ(want[i].precision, precision);
    EXPECT_EQ(want[i].scale, scale);
    EXPECT_EQ(want[i].flags, flags);
  }
}

TEST(CreateReaderTest, FailedDescriptionReleasesEverything) {
  // The codes the fake is to answer, and the result createReader must pass on. Auto-increment
  // fails with 8 because ZEL_ERR_NOTSUPPORTED is tolerated for that question, while for nullable
  // and searchable it is an error.
  struct Case {
    const char* name;
    SQLResult countRc, nullableRc, searchableRc, autoIncrementRc;
    ZELResult result;
  };
  const Case cases[] = {
      {"no column count", 4, 0, 0, 0, 4},
      {"nullable not supported", 0, ZEL_ERR_NOTSUPPORTED, 0, 0, ZEL_ERR_NOTSUPPORTED},
      {"searchable not supported", 0, 0, ZEL_ERR_NOTSUPPORTED, 0, ZEL_ERR_NOTSUPPORTED},
      {"auto-increment failing otherwise", 0, 0, 0, 8, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeColumn a = column(u"A", ltINT32);
    FakeColumn b = column(u"B", ltINT32);
    // Only the second column fails, so the first has already been described when createReader
    // gives up, and that partial work has to be released too.
    b.nullableRc = c.nullableRc;
    b.searchableRc = c.searchableRc;
    b.autoIncrementRc = c.autoIncrementRc;
    auto* cursor = new FakeCursor({a, b});
    cursor->columnCountRc = c.countRc;
    ZELColumnList* list = nullptr;
    // A non-null marker that is never dereferenced: on failure both output variables must keep the
    // values they had before the call.
    ZELReader* reader = reinterpret_cast<ZELReader*>(0x1);
    EXPECT_EQ(c.result, createReader(cursor, &list, &reader, 0));
    EXPECT_EQ(nullptr, list);
    EXPECT_EQ(reinterpret_cast<ZELReader*>(0x1), reader);
    EXPECT_EQ(0, live()) << "the cursor is released";
  }
}

TEST_F(ReaderTest, GettersPassTheColumnNumberAndTheNullFlag) {
  FakeColumn flag = column(u"F", ltBOOL, 2);
  flag.null = 0;
  FakeColumn missing = column(u"M", ltINT16, 2);
  missing.null = 1;
  open({flag, missing});
  cursor->shortValue = -1;
  BOOL32 value = 7, isNull = 9;
  EXPECT_EQ(0, reader->getBoolean(0, &value, &isNull));
  EXPECT_EQ(-1, value) << "widened, not reduced to 1";
  EXPECT_EQ(0, isNull);
  value = 7;
  EXPECT_EQ(0, reader->getBoolean(1, &value, &isNull));
  EXPECT_EQ(7, value) << "a null value leaves the variable";
  EXPECT_EQ(1, isNull);
  // Ordinals count from 0 and the driver's column numbers from 1, so ordinal 1 reaches the cursor
  // as column 2.
  EXPECT_EQ(2, cursor->lastColumn);

  // Typed getters leave bad ordinals to the cursor.
  int32_t number = 0;
  reader->getInt32(5, &number, &isNull);
  EXPECT_EQ(6, cursor->lastColumn);
  // Beyond the driver's 16-bit numbers an ordinal becomes 0, which every cursor refuses.
  for (int32_t ordinal : {65535, 65536, 131072, -65536, -1, INT32_MAX}) {
    SCOPED_TRACE(ordinal);
    // Reset to a value that no case expects, so a 0 afterwards proves that the cursor really was
    // asked.
    cursor->lastColumn = 99;
    // Plain truncation to 16 bits would pick a real column: 65536 + 1 = 65537 would become 1, and
    // so would 131072 + 1 and -65536 + 1. INT32_MAX + 1 does not even fit an int32_t, so the range
    // has to be checked before adding.
    reader->getInt32(ordinal, &number, &isNull);
    EXPECT_EQ(0, cursor->lastColumn);
  }

  // A refusal writes no flag: the host's is cleared, never left as it was.
  cursor->refusal = ZEL_ERR_INVALIDXLATION;
  isNull = 9;
  // The null value pointer is harmless here because the cursor refuses before there is a value to
  // store. The flag must go from 9 to 0.
  EXPECT_EQ(ZEL_ERR_INVALIDXLATION, reader->getInt64(0, nullptr, &isNull));
  EXPECT_EQ(0, isNull);
}

TEST_F(ReaderTest, BinaryReadsThroughTheTypesOwnOperation) {
  // Each column type with the cursor operation that getBinary must choose for it. ltBOOL and
  // ltINT16 share getShort.
  const std::pair<unsigned short, const char*> cases[] = {
      {ltSTRING, "getString"},         {ltDATE, "getDate"},
      {ltBOOL, "getShort"},            {ltINT16, "getShort"},
      {ltINT32, "getLong"},            {ltDOUBLE, "getDouble"},
      {ltBCD, "getBcd"},               {ltTIME, "getTime"},
      {ltINT64, "getInt64"},           {ltTIMESTAMP, "getTimeStamp"},
      {ltWIDESTRING, "getWideString"}, {ltSINGLE, "getSingle"},
      {ltINT8, "getInt8"},             {ltUINT8, "getByte"},
      {ltTIMESTAMPOFFSET, "getTimeStampOffset"}};
  std::vector<FakeColumn> columns;
  // Columns are added in table order, so an index into cases is also the ordinal. The BLOB column
  // comes last and gets the ordinal std::size(cases).
  for (auto& c : cases) columns.push_back(column(u"C", c.first));
  columns.push_back(column(u"BLOB", ltBLOB));
  open(columns);
  BYTE value[64];
  BOOL32 isNull = 5;
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].second);
    // Cleared so that the name left by the previous type cannot satisfy the check, as ltBOOL and
    // ltINT16 follow each other with the same operation.
    cursor->lastCall.clear();
    EXPECT_EQ(0, reader->getBinary(static_cast<int32_t>(i), value, &isNull));
    EXPECT_EQ(cases[i].second, cursor->lastCall);
  }
  // The two failures treat the flag differently: a type without a binary read reports null, 5
  // becoming 1, while an ordinal out of range returns before the flag is touched and leaves 5.
  EXPECT_EQ(ZEL_ERR_INVALIDTYPE, reader->getBinary(static_cast<int32_t>(std::size(cases)), value, &isNull));
  EXPECT_EQ(1, isNull);
  isNull = 5;
  EXPECT_EQ(ZEL_ERR_OUTOFRANGE, reader->getBinary(99, value, &isNull));
  EXPECT_EQ(5, isNull);
}

TEST_F(ReaderTest, LengthsByType) {
  FakeColumn var = column(u"V", ltVARBYTES, 12);
  // The first two bytes are the length prefix, low byte first: 5, 0 means five bytes of data.
  // getLength must report that 5, not the 10 bytes of room.
  var.bytes = {5, 0, 'a', 'b', 'c', 'd', 'e'};
  FakeColumn fixed = column(u"F", ltBYTES, 6);
  fixed.bytes = {1, 2, 3, 4, 5, 6};
  FakeColumn blob = column(u"B", ltBLOB, 100);
  // Ten bytes present against a declared length of 100, so the expected 10 can only come from the
  // value itself.
  blob.blob = std::vector<unsigned char>(10, 'z');
  open({var, fixed, blob, column(u"I", ltINT32)});
  const std::pair<int32_t, int64_t> cases[] = {{0, 5}, {1, 6}, {2, 10}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.first);
    int64_t length = -1;
    BOOL32 isNull = 1;
    EXPECT_EQ(0, reader->getLength(c.first, &length, &isNull));
    EXPECT_EQ(c.second, length);
    EXPECT_EQ(0, isNull);
  }
  int64_t length = -1;
  BOOL32 isNull = 0;
  // An integer column has no byte length, so the call fails and also sets the null flag, which
  // starts at 0 here to make the change visible.
  EXPECT_EQ(ZEL_ERR_INVALIDTYPE, reader->getLength(3, &length, &isNull));
  EXPECT_EQ(1, isNull);
  EXPECT_EQ(ZEL_ERR_OUTOFRANGE, reader->getLength(4, &length, &isNull));
  int32_t messageLength = -1;
  // The adapter's own error code has no message text, yet the call succeeds and overwrites -1 with
  // 0.
  EXPECT_EQ(0, reader->getErrorMessageLength(ZEL_ERR_OUTOFRANGE, &messageLength));
  EXPECT_EQ(0, messageLength);
}

// Decision: byte reads copy only what the value has and the caller's length allows, to
// value + valueOffset; nothing outside either buffer is touched.
TEST_F(ReaderTest, ByteReadsStayInsideBothBuffers) {
  FakeColumn var = column(u"V", ltVARBYTES, 12);  // 10 bytes of room
  var.bytes = {5, 0, 'a', 'b', 'c', 'd', 'e'};
  FakeColumn liar = column(u"L", ltVARBYTES, 6);  // 4 bytes of room, a prefix claiming 9
  liar.bytes = {9, 0, 'a', 'b', 'c', 'd'};
  FakeColumn fixed = column(u"F", ltBYTES, 6);
  fixed.bytes = {'a', 'b', 'c', 'd', 'e', 'f'};
  FakeColumn blob = column(u"B", ltBLOB, 100);
  blob.blob = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'};
  open({var, liar, fixed, blob});
  // One read and its outcome. blobOffset counts only for the fixed type, where offset 4 of 6 bytes
  // leaves "ef" even though 10 were asked for; varbytes and blob reads start at the beginning
  // whatever it says. The lying prefix of 9 is cut to the 4 bytes of room.
  struct Case {
    const char* name;
    int32_t ordinal;
    int64_t blobOffset, valueOffset, length;
    int64_t returned;
    const char* bytes;  // what lands at valueOffset
  };
  const Case cases[] = {
      {"varbytes short read", 0, 0, 4, 3, 3, "abc"},
      {"varbytes whole", 0, 0, 0, 10, 5, "abcde"},
      {"varbytes ignores blobOffset", 0, 3, 1, 10, 5, "abcde"},
      {"varbytes zero length", 0, 0, 0, 0, 0, ""},
      {"varbytes prefix beyond its room", 1, 0, 0, 20, 4, "abcd"},
      {"fixed straight", 2, 0, 2, 6, 6, "abcdef"},
      {"fixed short", 2, 0, 2, 4, 4, "abcd"},
      {"fixed from an offset", 2, 4, 0, 10, 2, "ef"},
      {"fixed offset past the end", 2, 6, 0, 10, 0, ""},
      {"blob from its start", 3, 5, 3, 4, 4, "abcd"},
      {"blob whole", 3, 0, 0, 20, 10, "abcdefghij"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Longer than any write expected here, and filled with a character absent from the data, so a
    // stray byte before or after the copied range shows up in the comparison.
    std::string value(24, '#');
    int64_t returned = -1;
    BOOL32 isNull = 1;
    EXPECT_EQ(0, reader->getBytes(c.ordinal, c.blobOffset, reinterpret_cast<BYTE*>(&value[0]),
                                  c.valueOffset, c.length, &returned, &isNull));
    EXPECT_EQ(c.returned, returned);
    EXPECT_EQ(0, isNull);
    std::string expected(24, '#');
    // Replaces as many characters as it inserts, so the length stays 24. The short varbytes read,
    // for example, gives four '#', then "abc", then seventeen '#'.
    expected.replace(c.valueOffset, std::strlen(c.bytes), c.bytes);
    EXPECT_EQ(expected, value);
  }
}

TEST_F(ReaderTest, ObjectTypeNames) {
  open({column(u"A", ltINT32), column(u"B", ltINT32)});
  // Starts out non-empty, so the 0 checked after the refusal shows that the buffer was cleared
  // even though no name was available.
  unsigned short value[8] = {'?', '?'};
  EXPECT_EQ(ZEL_ERR_NOTSUPPORTED, reader->getObjectTypeName(0, value, 7));
  EXPECT_EQ(0, value[0]);
  cursor->typeName = u"POINT";
  EXPECT_EQ(0, reader->getObjectTypeName(1, value, 7));
  EXPECT_EQ(u"POINT", S(value));
  EXPECT_EQ(1, cursor->askedTypeNameOf) << "the ordinal itself, not ordinal + 1";
  // A name that fills maxLength is cut there and still terminated.
  std::fill(std::begin(value), std::end(value), u'?');
  // Eight letters against a maxLength of 7: "POLYGON" is kept and the terminator lands in
  // value[7]. The buffer therefore needs maxLength + 1 units.
  cursor->typeName = u"POLYGONS";
  EXPECT_EQ(0, reader->getObjectTypeName(1, value, 7));
  EXPECT_EQ(u"POLYGON", S(value));
  EXPECT_EQ(0, value[7]);
}

TEST_F(ReaderTest, NextPassesTheEndThrough) {
  open({column(u"A", ltINT32)});
  // The fake as opened here yields a single row, so the second call meets the end, and the
  // cursor's ZEL_ERR_EOF must reach the host unchanged.
  EXPECT_EQ(0, reader->next());
  EXPECT_EQ(ZEL_ERR_EOF, reader->next());
}

}  // namespace
