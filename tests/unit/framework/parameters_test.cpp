// Parameter descriptions of the common parameter row, the funnelling of typed getters and
// setters into the raw transfer, the description list, and the driver-side parameter buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ZELCommon.h"
#include "commonparam.h"
#include "fwtest.h"

namespace {

// A row that implements only what the common row leaves open: raw transfers stay unsupported.
class BareRow final : public CommonParameterRow {
 public:
  ZELResult getErrorMessageLength(ZELResult code, int32_t* length) override {
    return error.getErrorMessageLength(code, length);
  }
  ZELResult getErrorMessage(ZELResult code, unsigned short* message) override {
    return error.getErrorMessage(code, message);
  }
  // Deletes the row, so a BareRow must be made with new.
  ZELResult close() override {
    delete this;
    return 0;
  }
  ZELResult clearOutParameters() override { return 0; }
};

// Records the raw transfers the typed operations turn into.
class RecordingRow final : public CommonParameterRow {
 public:
  ZELResult getErrorMessageLength(ZELResult, int32_t*) override { return 0; }
  ZELResult getErrorMessage(ZELResult, unsigned short*) override { return 0; }
  // Does not delete, unlike BareRow, because the tests keep this row as a local variable.
  ZELResult close() override { return 0; }
  ZELResult clearOutParameters() override { return 0; }

  // Notes what a typed setter handed over and returns 77, a value the tests look for to see that
  // the setter passes this result back. The bytes are copied at once, since the setters take small
  // values by value and the pointer may not outlive the call.
  ZELResult setBinary(int32_t ordinal, void* value, int64_t length) override {
    lastOrdinal = ordinal;
    lastPointer = value;
    lastLength = length;
    const auto* bytes = static_cast<const unsigned char*>(value);
    // Copies only lengths from 1 to 64. One test passes length 123 with a four-byte text, and
    // copying that much would read past its end; the records compared by content are at most 34
    // bytes long.
    lastBytes.assign(bytes, bytes + (length > 0 && length <= 64 ? length : 0));
    return 77;
  }
  // Notes the arguments and returns 78, distinct from the setter's 77. Nothing is written to value
  // or isNull.
  ZELResult getBinary(int32_t ordinal, BYTE* value, BOOL32* isNull) override {
    lastOrdinal = ordinal;
    lastPointer = value;
    lastIsNull = isNull;
    return 78;
  }

  int32_t lastOrdinal = -1;
  const void* lastPointer = nullptr;
  int64_t lastLength = -1;
  std::vector<unsigned char> lastBytes;
  BOOL32* lastIsNull = nullptr;
};

// The bytes of a value as they lie in memory on this machine, so the comparisons hold for either
// byte order.
template <class T>
std::vector<unsigned char> bytesOf(const T& value) {
  const auto* p = reinterpret_cast<const unsigned char*>(&value);
  return std::vector<unsigned char>(p, p + sizeof(T));
}

// Describes an input parameter by type alone, with size and name optional and everything else 0.
// The null default for name leaves a name given earlier in place.
ZELResult describe(CommonParameterRow& row, int32_t ordinal, int32_t zelType, int64_t size = 0,
                   unsigned short* name = nullptr) {
  return row.setParameterType(ordinal, name, 0, paramIN, zelType, 0, size, 0, 0);
}

TEST(ParameterRowTest, DescribingAnOrdinalGrowsTheList) {
  // Describing ordinal 3 in an empty list makes it four entries long. The entries 0 to 2 exist but
  // stay zeroed, without name or placeholder buffer, and their ordinal is 0 until they are
  // described themselves.
  RecordingRow row;
  EXPECT_EQ(0, row.setParameterType(3, W(u"p3"), 2, paramINOUT, ltINT32, subNONE, 0, 10, 2));
  ZELParameters* list = row.getParameterList();
  ASSERT_EQ(4, list->getSize());
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ZELParameter* p = list->getParameter(i);
    EXPECT_EQ(nullptr, p->name);
    EXPECT_EQ(nullptr, p->nullBuffer);
    EXPECT_EQ(0, p->zelType);
    EXPECT_EQ(0, p->size);
    EXPECT_EQ(0, p->ordinal);
  }
  ZELParameter* p = list->getParameter(3);
  EXPECT_EQ(3, p->ordinal);
  EXPECT_EQ(u"p3", S(p->name));
  EXPECT_EQ(2, p->childPosition);
  EXPECT_EQ(paramINOUT, p->paramType);
  EXPECT_EQ(ltINT32, p->zelType);
  EXPECT_EQ(10, p->maxPrecision);
  EXPECT_EQ(2, p->maxScale);

  // A null name keeps the old one; a new name replaces it.
  describe(row, 3, ltINT32);
  EXPECT_EQ(u"p3", S(p->name));
  describe(row, 3, ltINT32, 0, W(u"renamed"));
  EXPECT_EQ(u"renamed", S(p->name));

  // A refused ordinal must not touch the list: had 65535 been accepted, the list would have grown
  // to 65536 entries instead of staying at 4.
  EXPECT_EQ(ZEL_ERR_OUTOFRANGE, describe(row, -1, ltINT32));
  EXPECT_EQ(ZEL_ERR_OUTOFRANGE, describe(row, 65535, ltINT32));
  EXPECT_EQ(4, list->getSize());
}

// A type with a fixed size ignores the size the host gives: ltINT32 asked for with 1000 gets 4.
// The types marked 0 keep the 1000.
TEST(ParameterRowTest, FixedSizesByType) {
  struct Case {
    int32_t zelType;
    int32_t size;  // 0: no fixed size
  } cases[] = {{ltDATE, 4},  {ltBOOL, 2},       {ltINT16, 2},  {ltINT32, 4},  {ltDOUBLE, 8},
               {ltBCD, 34},  {ltTIME, 4},       {ltINT64, 8},  {ltTIMESTAMP, 16},
               {ltSINGLE, 4}, {ltINT8, 1},      {ltSTRING, 0}, {ltBLOB, 0},   {ltBYTES, 0},
               {ltUINT8, 0}, {ltWIDESTRING, 0}, {ltTIMESTAMPOFFSET, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zelType);
    RecordingRow row;
    // 1000 equals none of the fixed sizes, so the size read back shows which of the two was used.
    describe(row, 0, c.zelType, 1000);
    ZELParameter* p = row.getParameterList()->getParameter(0);
    EXPECT_EQ(c.size != 0, p->fixedSize != 0);
    EXPECT_EQ(c.size ? c.size : 1000, p->size) << "a variable type takes the host's size";
    // The null placeholder is as long as the fixed size, or 8 bytes for a variable type, even when
    // the described size is 1000.
    int32_t placeholder = c.size ? c.size : 8;
    ASSERT_EQ(placeholder, p->nullBufferSize);
    ASSERT_NE(nullptr, p->nullBuffer);
    EXPECT_EQ(std::vector<unsigned char>(placeholder, 0),
              std::vector<unsigned char>(p->nullBuffer, p->nullBuffer + placeholder));
  }
}

// A later description can change the type without changing the size: ltBCD sets 34 bytes, and
// after ltDOUBLE the entry still has 34 and not 8, for the placeholder as well.
TEST(ParameterRowTest, FirstDescriptionSettlesTheSize) {
  RecordingRow row;
  describe(row, 0, ltBCD);
  describe(row, 0, ltDOUBLE);
  ZELParameter* bcd = row.getParameterList()->getParameter(0);
  EXPECT_EQ(ltDOUBLE, bcd->zelType);
  EXPECT_EQ(34, bcd->size);
  EXPECT_EQ(34, bcd->nullBufferSize);

  describe(row, 1, ltSTRING, 0);
  ZELParameter* text = row.getParameterList()->getParameter(1);
  EXPECT_EQ(8, text->size) << "no size given: the default stays";
  describe(row, 1, ltSTRING, 0x100000040LL);
  EXPECT_EQ(0x40, text->size) << "low 32 bits of the host's size";
  // Going from a variable to a fixed type does not bring in the fixed size either: the entry keeps
  // 64 bytes and its placeholder of 8.
  describe(row, 1, ltINT32, 0);
  EXPECT_EQ(0x40, text->size);
  EXPECT_EQ(8, text->nullBufferSize);
}

// Each typed setter has to arrive in setBinary with the same ordinal, the bytes of its value and
// their count as length, and return what setBinary returned.
TEST(ParameterRowTest, TypedSettersFunnelIntoSetBinary) {
  RecordingRow row;
  // Zeroed as a whole, so that the bytes not set below are defined and can be compared.
  FMTBcd bcd{};
  bcd.iPrecision = 5;
  bcd.iFraction[0] = 0x12;
  SQLLTIMESTAMP stamp{2024, 2, 29, 23, 59, 58, 123};
  SQLLTIMESTAMPOFFSET offsetStamp{2024, 2, 29, 23, 59, 58, 123, -5, 30};
  float single = 1.5f;
  double real = -2.25;
  struct Case {
    const char* name;
    // A closure per setter, because their signatures differ; it refers to the locals above, which
    // live until the test ends.
    std::function<ZELResult()> call;
    std::vector<unsigned char> bytes;
  };
  // The values are chosen so that a lost sign or a narrower type shows: -3 as one byte is 0xFD,
  // 70000 does not fit 16 bits and 1 shifted by 40 does not fit 32.
  const Case cases[] = {
      {"setBoolean", [&] { return row.setBoolean(1, 1); }, bytesOf<BOOL32>(1)},
      {"setUInt8", [&] { return row.setUInt8(1, 200); }, {200}},
      {"setInt8", [&] { return row.setInt8(1, -3); }, {0xFD}},
      {"setInt16", [&] { return row.setInt16(1, -2); }, bytesOf<short>(-2)},
      {"setInt32", [&] { return row.setInt32(1, 70000); }, bytesOf<int32_t>(70000)},
      {"setInt64", [&] { return row.setInt64(1, -(1LL << 40)); }, bytesOf<int64_t>(-(1LL << 40))},
      {"setSingle", [&] { return row.setSingle(1, single); }, bytesOf(single)},
      {"setDouble", [&] { return row.setDouble(1, real); }, bytesOf(real)},
      {"setTime", [&] { return row.setTime(1, 3600000); }, bytesOf<int32_t>(3600000)},
      {"setDate", [&] { return row.setDate(1, 738000); }, bytesOf<int32_t>(738000)},
      {"setBcd", [&] { return row.setBcd(1, &bcd); }, bytesOf(bcd)},
      {"setTimeStamp", [&] { return row.setTimeStamp(1, &stamp); }, bytesOf(stamp)},
      {"setTimeStampOffset", [&] { return row.setTimeStampOffset(1, &offsetStamp); },
       bytesOf(offsetStamp)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(77, c.call());
    EXPECT_EQ(1, row.lastOrdinal);
    EXPECT_EQ(static_cast<int64_t>(c.bytes.size()), row.lastLength);
    EXPECT_EQ(c.bytes, row.lastBytes);
  }
  // Fixes the two record sizes as numbers. The loop above would not notice a changed layout, since
  // both of its sides would change together.
  EXPECT_EQ(34u, bytesOf(bcd).size());
  EXPECT_EQ(20u, bytesOf(offsetStamp).size());

  // Texts and bytes pass the caller's pointer and length unchanged.
  char narrow[] = "abc";
  // The length is deliberately not that of the text, to show that it is passed on without being
  // measured. The recording row does not copy at this length.
  EXPECT_EQ(77, row.setString(2, narrow, 123));
  EXPECT_EQ(narrow, row.lastPointer);
  EXPECT_EQ(123, row.lastLength);
  unsigned short wide[] = {'x', 0};
  EXPECT_EQ(77, row.setWideString(3, wide, 2));
  EXPECT_EQ(wide, row.lastPointer);
  EXPECT_EQ(2, row.lastLength);
  // Large enough for the bytes that the recording row copies: offset 10 and length 7 end at 17 of
  // 32.
  BYTE blob[32] = {};
  for (int64_t valueOffset : {0, 5}) {
    SCOPED_TRACE(valueOffset);
    EXPECT_EQ(77, row.setBytes(4, 10, blob, valueOffset, 7));
    EXPECT_EQ(blob + 10, row.lastPointer) << "the blob offset moves the source; valueOffset not";
    EXPECT_EQ(7, row.lastLength);
  }
}

// Each typed getter must hand its ordinal, the caller's buffer and the isNull pointer to getBinary
// unchanged and return its 78.
TEST(ParameterRowTest, TypedGettersFunnelIntoGetBinary) {
  RecordingRow row;
  BOOL32 isNull = 0;
  // One buffer for all the getters, aligned to 8 because its address is cast to pointers to 64-bit
  // integers and doubles.
  alignas(8) unsigned char value[64];
// Builds a table row from a method name: the name as text for the trace, and a closure that casts
// the shared buffer to the pointer type this getter takes.
#define GETTER(op, type) \
  { #op, [&] { return row.op(6, reinterpret_cast<type*>(value), &isNull); } }
  const std::pair<const char*, std::function<ZELResult()>> getters[] = {
      GETTER(getString, char),          GETTER(getWideString, unsigned short),
      GETTER(getBoolean, BOOL32),       GETTER(getUInt8, unsigned char),
      GETTER(getInt8, char),            GETTER(getInt16, short),
      GETTER(getInt32, int32_t),        GETTER(getInt64, int64_t),
      GETTER(getSingle, FLOAT),         GETTER(getDouble, DFLOAT),
      GETTER(getBcd, FMTBcd),           GETTER(getTimeStamp, SQLLTIMESTAMP),
      GETTER(getTimeStampOffset, SQLLTIMESTAMPOFFSET),
      GETTER(getTime, int32_t),         GETTER(getDate, int32_t),
  };
#undef GETTER
  for (const auto& [name, getter] : getters) {
    SCOPED_TRACE(name);
    // Every getter passes the same address, so without this reset a getter that never reached
    // getBinary would pass on the pointer left by the one before.
    row.lastPointer = nullptr;
    EXPECT_EQ(78, getter());
    EXPECT_EQ(6, row.lastOrdinal);
    EXPECT_EQ(static_cast<void*>(value), row.lastPointer);
    EXPECT_EQ(&isNull, row.lastIsNull);
  }
}

// BareRow overrides neither of the raw transfers, so the typed calls, which end in them, are
// refused with the same code.
TEST(ParameterRowTest, RawTransfersAreUnsupportedOnTheCommonRow) {
  auto* row = new BareRow();
  BOOL32 isNull = 0;
  int64_t length = 0;
  BYTE buffer[8];
  short small = 0;
  EXPECT_EQ(ZEL_ERR_NOTSUPPORTED, row->setInt16(0, 5));
  EXPECT_EQ(ZEL_ERR_NOTSUPPORTED, row->setBinary(0, buffer, 8));
  EXPECT_EQ(ZEL_ERR_NOTSUPPORTED, row->setNull(0));
  EXPECT_EQ(ZEL_ERR_NOTSUPPORTED, row->setBytes(0, 0, buffer, 0, 8));
  EXPECT_EQ(ZEL_ERR_NOTSUPPORTED, row->getInt16(0, &small, &isNull));
  EXPECT_EQ(ZEL_ERR_NOTSUPPORTED, row->getLength(0, &length, &isNull));
  EXPECT_EQ(ZEL_ERR_NOTSUPPORTED, row->getBinary(0, buffer, &isNull));
  EXPECT_EQ(ZEL_ERR_NOTSUPPORTED, row->getBytes(0, 0, buffer, 0, 8, &length, &isNull));
  unsigned short typeName[4] = {'?', 0};
  EXPECT_EQ(0, row->getObjectTypeName(0, typeName, 4));
  EXPECT_EQ('?', typeName[0]) << "the default writes nothing";
  // Descriptions still work on such a row. This one makes three entries, one of them with a name,
  // for close to release.
  describe(*row, 2, ltSTRING, 10, W(u"named"));
  EXPECT_EQ(0, row->close()) << "descriptions are freed with the row";
}

// The lookup takes the first entry that either has this name or has none. While entry 0 is unnamed
// it wins over entry 1, which really is called Beta.
TEST(ParameterListTest, LookupByName) {
  ZELParameters list;
  list.resize(3);
  list.resize(2);
  EXPECT_EQ(3, list.getSize()) << "never shrinks";
  // The size of the literal includes its terminator: five units, 10 bytes, for Beta.
  list.getParameter(1)->name = static_cast<unsigned short*>(malloc(sizeof(u"Beta")));
  memcpy(list.getParameter(1)->name, u"Beta", sizeof(u"Beta"));
  EXPECT_EQ(list.getParameter(0), list.getParameter(W(u"Beta")))
      << "an entry never named matches any name";
  list.getParameter(0)->name = static_cast<unsigned short*>(malloc(sizeof(u"Alpha")));
  memcpy(list.getParameter(0)->name, u"Alpha", sizeof(u"Alpha"));
  // Now that entry 0 has a different name, the search goes past it and finds entry 1.
  EXPECT_EQ(list.getParameter(1), list.getParameter(W(u"Beta")));
  EXPECT_EQ(list.getParameter(2), list.getParameter(W(u"beta"))) << "case matters; 2 has no name";
}

// The text is null only before the first set. Setting null afterwards stores an empty text and
// does not bring the null back.
TEST(ParameterTest, DataAsString) {
  ZELParameter parameter;
  EXPECT_EQ(nullptr, parameter.getDataAsString());
  parameter.setDataAsString(W(u"value"));
  EXPECT_EQ(u"value", S(parameter.getDataAsString()));
  parameter.setDataAsString(nullptr);
  ASSERT_NE(nullptr, parameter.getDataAsString());
  EXPECT_EQ(u"", S(parameter.getDataAsString()));
}

// dataLength is the capacity and not the last request: asking for 100 after 200 returns the same
// buffer and leaves 200, while 300 makes it grow.
TEST(CommonParameterTest, BufferGrowsOnlyWhenTooSmall) {
  CommonParameter parameter;
  unsigned char* first = parameter.allocateData(200);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(200u, parameter.dataLength);
  EXPECT_EQ(first, parameter.allocateData(100));
  EXPECT_EQ(200u, parameter.dataLength);
  // The address is not compared with the old one, since a grown buffer may or may not stay in the
  // same place.
  ASSERT_NE(nullptr, parameter.allocateData(300));
  EXPECT_EQ(300u, parameter.dataLength);
  memset(parameter.pData, 1, 300);  // the whole new size is usable
}

}  // namespace
