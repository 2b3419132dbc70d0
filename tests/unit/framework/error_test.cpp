// The error record's two-call message protocol and its buffer policy, and the zero-filling
// allocation every framework object relies on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ZELCommon.h"
#include "fwtest.h"

namespace {

std::u16string units(size_t n, char16_t c = u'x') { return std::u16string(n, c); }

TEST(ZELObjectTest, AllocationIsZeroFilled) {
  for (size_t size : {1u, 24u, 4096u}) {
    SCOPED_TRACE(size);
    auto* single = static_cast<unsigned char*>(ZELObject::operator new(size));
    auto* array = static_cast<unsigned char*>(ZELObject::operator new[](size));
    EXPECT_EQ(std::vector<unsigned char>(size, 0), std::vector<unsigned char>(single, single + size));
    EXPECT_EQ(std::vector<unsigned char>(size, 0), std::vector<unsigned char>(array, array + size));
    ZELObject::operator delete(single);
    ZELObject::operator delete[](array);
  }
}

TEST(ZELErrorTest, FreshRecordHoldsNothing) {
  ZELError error;
  for (ZELResult code : {0, 9}) {
    SCOPED_TRACE(code);
    int32_t length = -1;
    EXPECT_EQ(0, error.getErrorMessageLength(code, &length));
    EXPECT_EQ(0, length);
    unsigned short buffer[2] = {'?', '?'};
    EXPECT_EQ(0, error.getErrorMessage(code, buffer));
    EXPECT_EQ(0, buffer[0]);
  }
}

TEST(ZELErrorTest, MessageIsReadOnceInTwoCalls) {
  ZELError error;
  EXPECT_EQ(9, error.setError(9, W(u"hello")));

  int32_t length = -1;
  EXPECT_EQ(0, error.getErrorMessageLength(5, &length)) << "another code is not this record's";
  EXPECT_EQ(0, length);
  EXPECT_EQ(9, error.getErrorMessageLength(9, &length));
  ASSERT_EQ(5, length);

  // Exactly length + 1 units: the terminator must land inside, nothing beyond.
  std::vector<unsigned short> buffer(static_cast<size_t>(length) + 1, '?');
  EXPECT_EQ(9, error.getErrorMessage(9, buffer.data()));
  EXPECT_EQ(u"hello", S(buffer.data()));

  // Reading consumed it.
  unsigned short again[8] = {'?'};
  EXPECT_EQ(0, error.getErrorMessage(9, again));
  EXPECT_EQ(0, again[0]);
  EXPECT_EQ(0, error.getErrorMessageLength(9, &length));
  EXPECT_EQ(0, length);
  // The length stays: asked with code 0 the record still reports it.
  EXPECT_EQ(0, error.getErrorMessageLength(0, &length));
  EXPECT_EQ(5, length);
}

TEST(ZELErrorTest, NullMessageStoresEmptyText) {
  ZELError error;
  error.setError(3, W(u"earlier text"));
  EXPECT_EQ(7, error.setError(7, nullptr));
  int32_t length = -1;
  EXPECT_EQ(7, error.getErrorMessageLength(7, &length));
  EXPECT_EQ(0, length);
  unsigned short buffer[1] = {'?'};
  EXPECT_EQ(7, error.getErrorMessage(7, buffer));
  EXPECT_EQ(0, buffer[0]);
}

// The buffer is replaced when too small or more than 64 units too large, reused otherwise; the
// text read back is always the latest.
TEST(ZELErrorTest, BufferReuseRule) {
  struct Step {
    size_t length;
    int32_t storageAfter;
  };
  const Step steps[] = {
      {150, 150},  // first message: new buffer
      {140, 150},  // 10 shorter: reused
      {86, 150},   // 64 shorter: still reused
      {85, 85},    // 65 shorter than the capacity: replaced by a smaller one
      {100, 100},  // longer: replaced
      {40, 100},   // 60 shorter: reused
      {0, 0},      // empty, 100 units of slack: replaced
  };
  ZELError error;
  char16_t fill = u'a';
  for (const Step& step : steps) {
    SCOPED_TRACE(step.length);
    std::u16string text = units(step.length, fill++);
    error.setError(42, W(text.c_str()));
    EXPECT_EQ(step.storageAfter, error.storageLength);
    std::vector<unsigned short> buffer(step.length + 1, '?');
    EXPECT_EQ(42, error.getErrorMessage(42, buffer.data()));
    EXPECT_EQ(text, S(buffer.data()));
  }
}

}  // namespace
