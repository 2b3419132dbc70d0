// The command and parameter-row adapters over a recording fake command: what each setter hands
// the driver, the output declarations before every execution, the bounds of output bytes, and
// the lifetimes of rows and column lists whatever order the host closes things in.
#include <gtest/gtest.h>

#include "Zel3Adapter.h"
#include "fakes.h"

namespace {

// Only the name is set; the rest of the column is whatever FakeColumn starts with.
FakeColumn intColumn(const char16_t* name) {
  FakeColumn c;
  c.name = name;
  return c;
}

// Owns one extra reference to the fake, while the adapter owns the one it was created with. The
// command is ended by close(), not by delete, and each test closes the rows and readers it opened
// before TearDown counts what is left.
class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = new FakeCommand();
    fake->AddRef();  // readable after the adapter's release
    command = new ZEL3Command(fake, 0);
  }
  void TearDown() override {
    if (command != nullptr) command->close();
    // Of the two references only the fixture's own may remain: 2 would mean the adapter kept its
    // share. After the Release below, live() must be 0, so a cursor that a test or the adapter
    // forgot fails here too.
    EXPECT_EQ(1, fake->refs) << "the adapter released its reference once";
    fake->Release();
    EXPECT_EQ(0, live());
  }
  // The interface hands out the base type; the cast gives tests the concrete row class. The caller
  // has to close the row.
  ZEL3ParameterRow* newRow() {
    ZELParameterRow* row = nullptr;
    EXPECT_EQ(0, command->createParameterRow(&row));
    return static_cast<ZEL3ParameterRow*>(row);
  }

  FakeCommand* fake = nullptr;
  ZEL3Command* command = nullptr;
};

TEST_F(CommandTest, SettersReachTheDriverAtOnce) {
  // The last three arguments of setParameterType are size, precision and scale. Ordinals in the
  // row count from 0 and the driver's parameter numbers from 1, so ordinal 4 is expected as number
  // 5 below.
  ZEL3ParameterRow* row = newRow();
  row->setParameterType(0, nullptr, 3, paramIN, ltINT32, 0, 0, 0, 0);
  row->setParameterType(1, nullptr, 0, paramIN, ltBCD, 0, 0, 0, 0);
  row->setParameterType(2, nullptr, 0, paramIN, ltBCD, 0, 0, 10, 2);
  row->setParameterType(3, nullptr, 0, paramINOUT, ltVARBYTES, 0, 0, 20, 0);
  row->setParameterType(4, nullptr, 0, paramIN, ltSTRING, subFIXED, 30, 30, 0);

  FMTBcd bcd{};
  bcd.iPrecision = 5;
  // Sign and decimal places share this byte. The value is 0x82, and the scale of 2 expected below
  // holds only if the sign bit is masked out.
  bcd.iSignSpecialPlaces = 0x80 | 2;
  BYTE bytes[6] = {1, 2, 3, 4, 5, 6};
  char text[] = "abc";
  ASSERT_EQ(0, row->setInt32(0, 42));
  // Five descriptions and one value have produced a single driver call, so describing an input
  // parameter does not reach the driver by itself.
  ASSERT_EQ(1u, fake->params.size()) << "at the time of the setter";
  ASSERT_EQ(0, row->setBcd(1, &bcd));
  ASSERT_EQ(0, row->setBcd(2, &bcd));
  ASSERT_EQ(0, row->setBytes(3, 2, bytes, 4, 3));
  ASSERT_EQ(0, row->setNull(0));
  ASSERT_EQ(0, row->setString(4, text, 3));

  struct Want {
    unsigned short number, child;
    STMTParamType direction;
    unsigned short type, subType;
    int32_t precision, scale;
    uint32_t length;
    std::vector<unsigned char> bytes;
    BOOL isNull;
  };
  // Rows follow the order of the setter calls, not the parameter numbers, which is why parameter 1
  // comes back in the fifth row for setNull.
  const Want want[] = {
      {1, 3, paramIN, ltINT32, 0, 0, 0, 4, {42, 0, 0, 0}, 0},
      {2, 0, paramIN, ltBCD, 0, 5, 2, 34, {}, 0},   // precision and scale from the value
      {3, 0, paramIN, ltBCD, 0, 10, 2, 34, {}, 0},  // the description's
      {4, 0, paramINOUT, ltVARBYTES, 0, 20, 0, 3, {1, 2, 3}, 0},  // offsets do not apply
      {1, 3, paramIN, ltINT32, 0, 0, 0, 4, {0, 0, 0, 0}, 1},      // the zero placeholder
      {5, 0, paramIN, ltSTRING, subFIXED, 30, 0, 3, {'a', 'b', 'c'}, 0},
  };
  ASSERT_EQ(std::size(want), fake->params.size());
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    const ParamCall& got = fake->params[i];
    EXPECT_EQ(want[i].number, got.number);
    EXPECT_EQ(want[i].child, got.child);
    EXPECT_EQ(want[i].direction, got.direction);
    EXPECT_EQ(want[i].type, got.type);
    EXPECT_EQ(want[i].subType, got.subType);
    EXPECT_EQ(want[i].precision, got.precision);
    EXPECT_EQ(want[i].scale, got.scale);
    EXPECT_EQ(want[i].length, got.length);
    // An empty list means the content is not compared; the two BCD rows rely on their length,
    // precision and scale instead.
    if (!want[i].bytes.empty()) {
      EXPECT_EQ(want[i].bytes, got.bytes);
    }
    EXPECT_EQ(want[i].isNull, got.isNull);
  }
  // Addresses are compared, not contents: the driver is given the caller's own buffer for BCD and
  // byte values, without a copy in between.
  EXPECT_EQ(&bcd, fake->params[1].buffer);
  EXPECT_EQ(bytes, fake->params[3].buffer);

  // Every execution declares the output parameters, and only those.
  fake->params.clear();
  row->setParameterType(5, nullptr, 0, paramOUT, ltINT32, 0, 0, 0, 0);
  row->setParameterType(6, nullptr, 0, paramRET, ltINT64, 0, 0, 0, 0);
  ZELReader* reader = nullptr;
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(0, command->execute(&reader));
    EXPECT_EQ(nullptr, reader);
  }
  // Two output parameters times two runs make 4. Ordinal 3 is paramINOUT and was sent by its
  // setter, so it must not turn up again here.
  ASSERT_EQ(4u, fake->params.size());
  EXPECT_EQ(6, fake->params[0].number);
  EXPECT_EQ(paramOUT, fake->params[0].direction);
  // An output is declared with a zeroed buffer of its type's size and not as null: 4 bytes for
  // ltINT32, and 8 for the ltINT64 return value.
  EXPECT_EQ((std::vector<unsigned char>{0, 0, 0, 0}), fake->params[0].bytes);
  EXPECT_EQ(0, fake->params[0].isNull);
  EXPECT_EQ(7, fake->params[1].number);
  EXPECT_EQ(8u, fake->params[1].length);

  // A refused declaration keeps the driver from executing.
  fake->setParameterRc = ZEL_ERR_INVALIDTYPE;
  fake->cursors.push_back(new FakeCursor({intColumn(u"A")}));
  EXPECT_EQ(ZEL_ERR_INVALIDTYPE, command->execute(&reader));
  // The cursor still waiting in the queue proves that the fake was never asked to execute. Nobody
  // took it over, so the test releases it itself; otherwise live() would not reach 0 in TearDown.
  EXPECT_EQ(1u, fake->cursors.size());
  fake->cursors.front()->Release();
  fake->cursors.clear();
  row->close();
}

TEST_F(CommandTest, BadOrdinalsAnswerFromTheRowsOwnRecord) {
  ZEL3ParameterRow* row = newRow();
  row->setParameterType(0, nullptr, 0, paramIN, ltINT32, 0, 0, 0, 0);
  // Only ordinal 0 is described, so 1 lies just past the end and -1 just before the start. Both
  // are refused in the row, before the driver sees a call.
  EXPECT_EQ(ZEL_ERR_OUTOFRANGE, row->setInt32(1, 5));
  EXPECT_EQ(ZEL_ERR_OUTOFRANGE, row->setNull(-1));
  EXPECT_TRUE(fake->params.empty());
  int32_t length = -1;
  EXPECT_EQ(0, row->getErrorMessageLength(ZEL_ERR_OUTOFRANGE, &length));
  EXPECT_EQ(0, length);
  // The length of 0 was the adapter's own answer: the fake counted no request. The next query is
  // routed by the code passed in, since no driver call has failed in this test, and 12 is the
  // fake's length.
  EXPECT_EQ(0, fake->lengthCalls);
  // A driver failure is the driver's to explain.
  EXPECT_EQ(0, row->getErrorMessageLength(ZEL_ERR_INVALIDTYPE, &length));
  EXPECT_EQ(12, length);
  row->close();
}

// Describing a later parameter first leaves the earlier ones in the row undescribed; a value set
// on one of them must still reach its own number, never overwrite parameter 1.
TEST_F(CommandTest, ValuesReachTheNumberOfTheirOrdinal) {
  ZEL3ParameterRow* row = newRow();
  // Describing ordinal 3 alone makes ordinals 0 to 2 exist without a description, and setters on
  // them are still accepted.
  row->setParameterType(3, nullptr, 0, paramIN, ltINT32, 0, 0, 0, 0);
  FMTBcd bcd{};
  BYTE bytes[2] = {1, 2};
  ASSERT_EQ(0, row->setInt32(1, 5));
  ASSERT_EQ(0, row->setNull(2));
  ASSERT_EQ(0, row->setBcd(0, &bcd));
  ASSERT_EQ(0, row->setBytes(2, 0, bytes, 0, 2));
  ASSERT_EQ(0, row->setInt32(3, 7));
  // Each number is the ordinal plus one, in the order of the calls: ordinals 1, 2, 0, 2, 3 become
  // 2, 3, 1, 3, 4.
  const unsigned short want[] = {2, 3, 1, 3, 4};
  ASSERT_EQ(std::size(want), fake->params.size());
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(want[i], fake->params[i].number);
  }
  row->close();
}

TEST_F(CommandTest, OutputLengthsAndValues) {
  ZEL3ParameterRow* row = newRow();
  row->setParameterType(0, nullptr, 2, paramOUT, ltINT32, 0, 0, 0, 0);
  row->setParameterType(1, nullptr, 0, paramOUT, ltBYTES, 0, 6, 0, 0);
  int64_t length = -1;
  BOOL32 isNull = 0;
  // A length is not offered for an integer parameter, yet isNull is still written and goes from 0
  // to 1.
  EXPECT_EQ(ZEL_ERR_NOTSUPPORTED, row->getLength(0, &length, &isNull));
  EXPECT_EQ(1, isNull);
  fake->onGetParameter = [](unsigned char* data, uint32_t capacity, int32_t* ind) {
    std::memset(data, 7, capacity);
    *ind = -1;
    return 0;
  };
  isNull = 0;
  EXPECT_EQ(0, row->getLength(1, &length, &isNull));
  // The length is the described size of 6, even though the fake reports a null value. The
  // indicator comes through as -1 rather than 1, so callers have to test isNull for nonzero.
  EXPECT_EQ(6, length);
  EXPECT_EQ(-1, isNull);

  int32_t value = 0;
  EXPECT_EQ(0, row->getInt32(0, &value, &isNull));
  ASSERT_FALSE(fake->getCalls.empty());
  // Ordinal 0 is asked for as number 1, the child position 2 goes along, and the buffer is exactly
  // the 4 bytes of an int32.
  EXPECT_EQ(1, fake->getCalls.back().number);
  EXPECT_EQ(2, fake->getCalls.back().child);
  EXPECT_EQ(4u, fake->getCalls.back().length);
  row->close();
}

// Decision: output varbytes are copied only as far as both the value and the caller's length go.
TEST_F(CommandTest, VarbytesOutputStaysInsideBothBuffers) {
  ZEL3ParameterRow* row = newRow();
  row->setParameterType(0, nullptr, 0, paramOUT, ltVARBYTES, 0, 0, 8, 0);
  // The driver's buffer starts with a two-byte length, so asked is 2 plus the smaller of the
  // described 8 and the caller's length, with a negative length taken as 0. A length of 3 asks for
  // 5 and a length of 100 for 10. What is returned is the smaller of the prefix and the bytes that
  // fit: a prefix of 60000 with 10 asked gives 8.
  struct Case {
    const char* name;
    uint16_t prefix;      // what the driver claims
    int64_t length;       // the caller's
    int64_t valueOffset;
    int64_t returned;
    uint32_t asked;       // capacity given to the driver
  };
  const Case cases[] = {
      {"short read", 5, 3, 0, 3, 5},
      {"whole value", 5, 8, 2, 5, 10},
      {"longer than the description", 5, 100, 0, 5, 10},
      {"prefix beyond the buffer", 60000, 8, 1, 8, 10},
      {"zero length", 5, 0, 0, 0, 2},
      {"negative length", 5, -4, 0, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Writes the prefix low byte first, so 60000 becomes 60 EA in hexadecimal, and then fills
    // exactly the capacity it was given with letters from 'a'.
    fake->onGetParameter = [&](unsigned char* data, uint32_t capacity, int32_t* ind) {
      data[0] = c.prefix & 0xFF;
      data[1] = c.prefix >> 8;
      for (uint32_t i = 2; i < capacity; ++i) data[i] = static_cast<unsigned char>('a' + i - 2);
      *ind = 0;
      return 0;
    };
    std::vector<BYTE> value(32, '#');
    int64_t returned = -1;
    BOOL32 isNull = 1;
    // The offset 99 into the value has no effect, as the result still begins at 'a'. valueOffset
    // does count: it moves the place in the caller's buffer.
    EXPECT_EQ(0, row->getBytes(0, 99, value.data(), c.valueOffset, c.length, &returned, &isNull));
    EXPECT_EQ(c.returned, returned);
    EXPECT_EQ(0, isNull);
    EXPECT_EQ(c.asked, fake->getCalls.back().length);
    // All 32 bytes are compared, so a write outside the returned range shows as a lost '#'. For
    // "whole value" the letters abcde stand at positions 2 to 6.
    std::string expected(32, '#');
    for (int64_t i = 0; i < c.returned; ++i) expected[c.valueOffset + i] = static_cast<char>('a' + i);
    EXPECT_EQ(expected, std::string(value.begin(), value.end()));
  }
  row->close();
}

// Decision: rows are destroyed exactly once, whichever of row and command the host closes first,
// however many rows a command made; execute declares the newest open row's outputs.
TEST(ParameterRowLifetimeTest, AnyCloseOrder) {
  enum Order { RowFirst, CommandFirst };
  for (Order order : {RowFirst, CommandFirst}) {
    for (int rowCount : {1, 3}) {
      SCOPED_TRACE(testing::Message() << "order " << order << ", rows " << rowCount);
      // Every round builds its own command, since the close order under test ends it. The extra
      // reference keeps the fake readable afterwards, as in the fixture.
      auto* fake = new FakeCommand();
      fake->AddRef();
      auto* command = new ZEL3Command(fake, 0);
      std::vector<ZELParameterRow*> rows;
      for (int i = 0; i < rowCount; ++i) {
        ZELParameterRow* row = nullptr;
        ASSERT_EQ(0, command->createParameterRow(&row));
        // Each row declares one output parameter at its own position.
        row->setParameterType(i, nullptr, 0, paramOUT, ltINT32, 0, 0, 0, 0);
        rows.push_back(row);
      }
      ZELReader* reader = nullptr;
      ASSERT_EQ(0, command->execute(&reader));
      // With three rows there is still one call, numbered 3: the two older rows' outputs are left
      // out, and so are the undescribed ordinals 0 and 1 of the newest row.
      ASSERT_EQ(1u, fake->params.size());
      EXPECT_EQ(rowCount, fake->params[0].number) << "the newest row is declared";
      if (order == RowFirst) {
        // With three rows, two older ones are still open after this close. The empty list below
        // shows that execute does not fall back to their outputs.
        rows.back()->close();
        rows.pop_back();
        fake->params.clear();
        ASSERT_EQ(0, command->execute(&reader));
        EXPECT_TRUE(fake->params.empty()) << "a closed row is declared no more";
        for (ZELParameterRow* row : rows) row->close();
        command->close();
      } else {
        command->close();
        // Rows outlive the command as objects. Setting a value needs the driver and answers
        // ZEL_ERR_INVALIDHNDL, while a description only goes into the row's own record and
        // succeeds. The host must still close each row.
        for (ZELParameterRow* row : rows) {
          EXPECT_EQ(ZEL_ERR_INVALIDHNDL, row->setInt32(0, 1)) << "the driver command is gone";
          EXPECT_EQ(0, row->setParameterType(0, nullptr, 0, paramIN, ltINT32, 0, 0, 0, 0));
          row->close();
        }
      }
      fake->Release();
      EXPECT_EQ(0, live());
    }
  }
}

TEST_F(CommandTest, EachExecutionDescribesItsOwnResult) {
  ASSERT_EQ(0, command->prepare(W(u"SELECT A"), 2));
  EXPECT_EQ(u"SELECT A", fake->prepared.back().first);
  EXPECT_EQ(2, fake->prepared.back().second);
  EXPECT_EQ(0, fake->closes) << "nothing to close before the first result";
  int32_t count = -1;
  EXPECT_EQ(0, command->getParameterCount(&count));
  EXPECT_EQ(2, count);

  auto* first = new FakeCursor({intColumn(u"A")});
  auto* second = new FakeCursor({intColumn(u"A"), intColumn(u"B")});
  auto* third = new FakeCursor({intColumn(u"X"), intColumn(u"Y")});
  // The fake hands these out in order, one for each execution, so r1 has one column and r2 and r3
  // have two.
  fake->cursors = {first, second, third};
  ZELReader *r1 = nullptr, *r2 = nullptr, *r3 = nullptr;
  ASSERT_EQ(0, command->execute(&r1));
  ASSERT_EQ(0, command->execute(&r2));
  int32_t columns = 0;
  EXPECT_EQ(0, r2->getColumnCount(&columns));
  EXPECT_EQ(2, columns) << "the same text may yield another result shape";
  EXPECT_EQ(0, r1->getColumnCount(&columns));
  EXPECT_EQ(1, columns) << "an open reader keeps its own description";
  r1->close();

  // The open reader keeps reading its columns across a new prepare; the new statement gets its
  // own description.
  ASSERT_EQ(0, command->prepare(W(u"SELECT X, Y"), 0));
  // One close in total after two executions and a second prepare.
  EXPECT_EQ(1, fake->closes);
  ASSERT_EQ(0, command->execute(&r3));
  EXPECT_EQ(0, r3->getColumnCount(&columns));
  EXPECT_EQ(2, columns);
  EXPECT_EQ(0, r2->getColumnCount(&columns));
  EXPECT_EQ(2, columns);
  unsigned short name[8] = {};
  int32_t type, subType, length, precision, scale, flags;
  ASSERT_EQ(0, r2->getColumnMetadata(1, name, &type, &subType, &length, &precision, &scale, &flags));
  // r2 and r3 both have two columns, so the count cannot tell them apart. The name can: "B"
  // belongs to r2's own result, where the new statement would give "Y".
  EXPECT_EQ(u"B", std::u16string(reinterpret_cast<char16_t*>(name)));
  r2->close();
  r3->close();
}

TEST_F(CommandTest, CursorsOfFailedCallsAreReleased) {
  // A driver may hand out a cursor and fail while describing it.
  fake->executeRc = ZEL_ERR_INVALIDTYPE;
  fake->cursors = {new FakeCursor({intColumn(u"A")}), new FakeCursor({intColumn(u"A")})};
  // A value that is not null and is never dereferenced. The null expected below can therefore only
  // come from the adapter writing it.
  ZELReader* reader = reinterpret_cast<ZELReader*>(0x1);
  EXPECT_EQ(ZEL_ERR_INVALIDTYPE, command->execute(&reader));
  EXPECT_EQ(ZEL_ERR_INVALIDTYPE, command->executeImmediate(W(u"SELECT 1"), &reader));
  EXPECT_EQ(nullptr, reader);
  // Both cursors were handed over along with an error code, and no reader exists that could
  // release them. The adapter has to do it, which leaves the fake command as the one live object.
  EXPECT_EQ(1, live()) << "only the command itself";
}

TEST_F(CommandTest, ImmediateReadersOwnTheirColumns) {
  auto* cursor = new FakeCursor({intColumn(u"N")});
  fake->cursors = {cursor};
  ZELReader* reader = nullptr;
  ASSERT_EQ(0, command->executeImmediate(W(u"SELECT ?"), &reader));
  EXPECT_EQ(u"SELECT ?", fake->immediate.back());
  // The option that tells whether the text is a procedure call is the last one set for an
  // immediate statement.
  EXPECT_EQ(eCommStoredProc, fake->options.back().first);
  // The column description belongs to the reader here; the command keeps no list of its own after
  // an immediate execution.
  EXPECT_EQ(nullptr, command->columnList);
  // Closing the command first is allowed for the column list (the driver's cursor rules aside).
  reader->close();
}

TEST_F(CommandTest, CountsAndSizes) {
  fake->rowsAffected = -1;
  int64_t rows = 0;
  EXPECT_EQ(0, command->getRowsAffected(&rows));
  EXPECT_EQ(-1, rows);
  // The 64-bit size is narrowed to its low 32 bits on the way: 2^32 + 5 arrives as 5. The row set
  // size of -1 is passed on unchanged.
  EXPECT_EQ(0, command->setMaxBlobSize((int64_t{1} << 32) + 5));
  EXPECT_EQ(0, command->setRowSetSize(-1));
  ASSERT_EQ(2u, fake->options.size());
  EXPECT_EQ(std::make_pair(eCommBlobSize, LONGP{5}), fake->options[0]);
  EXPECT_EQ(std::make_pair(eCommRowsetSize, LONGP{-1}), fake->options[1]);
  ZELReader* reader = nullptr;
  EXPECT_EQ(ZEL_ERR_NOTSUPPORTED, command->getNextReader(&reader));
}

// Decision: parameter descriptions come from the host's own description on the newest row.
TEST_F(CommandTest, ParameterTypesComeFromTheRow) {
  int32_t type = -1, subType = -1, scale = -1;
  int64_t size = -1, precision = -1;
  BOOL32 nullable = -1;
  // With no row there is no description to draw on, so the call is unsupported. Once a row exists,
  // an ordinal past its last described one is out of range instead, as ordinal 2 shows further
  // down.
  EXPECT_EQ(ZEL_ERR_NOTSUPPORTED,
            command->getParameterType(0, &type, &subType, &size, &precision, &scale, &nullable));
  ZEL3ParameterRow* row = newRow();
  row->setParameterType(1, nullptr, 0, paramIN, ltSTRING, subFIXED, 40, 40, 0);
  ASSERT_EQ(0, command->getParameterType(1, &type, &subType, &size, &precision, &scale, &nullable));
  EXPECT_EQ(ltSTRING, type);
  EXPECT_EQ(subFIXED, subType);
  EXPECT_EQ(40, size);
  EXPECT_EQ(40, precision);
  EXPECT_EQ(0, scale);
  // The row's description says nothing about nullability; the answer is 1 regardless.
  EXPECT_EQ(1, nullable);
  EXPECT_EQ(ZEL_ERR_OUTOFRANGE,
            command->getParameterType(2, &type, &subType, &size, &precision, &scale, &nullable));
  int32_t length = -1;
  EXPECT_EQ(0, command->getErrorMessageLength(ZEL_ERR_OUTOFRANGE, &length));
  EXPECT_EQ(0, length) << "the adapter's own, empty message";
  EXPECT_EQ(0, fake->lengthCalls);
  row->close();
}

TEST_F(CommandTest, DriverRefusalsOnTheWayAreReported) {
  ZEL3ParameterRow* row = newRow();
  row->setParameterType(0, nullptr, 0, paramOUT, ltBYTES, 0, 6, 0, 0);
  fake->onGetParameter = [](unsigned char*, uint32_t, int32_t*) { return ZEL_ERR_CONNECTFAILED; };
  int64_t length = -1;
  // 7 is a value no indicator here would produce, so finding it again shows that isNull was not
  // written when the driver failed.
  BOOL32 isNull = 7;
  EXPECT_EQ(ZEL_ERR_CONNECTFAILED, row->getLength(0, &length, &isNull));
  EXPECT_EQ(7, isNull) << "no indicator was read";
  row->close();

  // Whether the text is a procedure call: refused, nothing is prepared or run; a driver
  // without the option still runs plain statements.
  std::u16string text = u"SELECT 1";
  auto* sql = reinterpret_cast<unsigned short*>(&text[0]);
  fake->setOptionRc = ZEL_ERR_INVALIDPARAM;
  EXPECT_EQ(ZEL_ERR_INVALIDPARAM, command->prepare(sql, 0));
  ZELReader* reader = nullptr;
  EXPECT_EQ(ZEL_ERR_INVALIDPARAM, command->executeImmediate(sql, &reader));
  EXPECT_TRUE(fake->prepared.empty());
  EXPECT_TRUE(fake->immediate.empty());
  // Unlike ZEL_ERR_INVALIDPARAM, this code does not stop the statement. The one prepared entry
  // comes from this call, since the refused attempts above left none.
  fake->setOptionRc = ZEL_ERR_NOTSUPPORTED;
  EXPECT_EQ(0, command->prepare(sql, 0));
  EXPECT_EQ(1u, fake->prepared.size());
}

}  // namespace
