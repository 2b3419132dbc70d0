// Wide text conversions, the UTF-16 string functions and the scoped buffers.
#include "wideutils.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "testenv.h"

namespace {

// A zero-terminated UTF-16 copy of UTF-8 text.
std::vector<unsigned short> W(const std::string &utf8) {
  std::u16string s = zeltest::u16(utf8);
  std::vector<unsigned short> v(s.begin(), s.end());
  // The copied range leaves out the string's own terminator, so it is added here. In W(x).data()
  // the vector lives until the end of the full expression, long enough for the call it is passed
  // to.
  v.push_back(0);
  return v;
}

// Takes ownership: p is converted before it is freed and must not be used afterwards. This lets a
// conversion's result be compared in one expression without leaking it.
std::string own(unsigned short *p) {  // UTF-8 of a returned string, freed
  std::string s = zeltest::utf8(p);
  free(p);
  return s;
}

TEST(WideConversion, AnsiAndUtf8Pairs) {
  // The ansi column holds Windows-1252 bytes: 0x80 is the euro sign, 0x93 and 0x94 are the curly
  // quotes. Latin-1 has control codes there, so that row tells the two code pages apart.
  struct { const char *name; const char *ansi; const char *utf8; } cases[] = {
      {"empty", "", ""},
      {"ascii", "Table 1", "Table 1"},
      {"latin", "caf\xE9", "caf\xC3\xA9"},
      {"euro and quotes", "\x80 \x93x\x94", "\xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // w feeds both conversions back and is freed last. Each conversion returns a separate buffer
    // that the caller releases with free.
    unsigned short *w = PCharToPWChar(c.ansi);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(zeltest::utf8(w), c.utf8);
    char *back = PWCharToPChar(w);
    EXPECT_STREQ(back, c.ansi);
    free(back);
    char *u = PWCharToPUTF8(w);
    EXPECT_STREQ(u, c.utf8);
    free(u);
    EXPECT_EQ(own(PUTF8ToPWChar(c.utf8)), c.utf8);
    free(w);
  }
  unsigned short *empty = PCharToPWChar("");
  ASSERT_NE(empty, nullptr);  // one unit, the terminator: an empty text is not "no text"
  EXPECT_EQ(empty[0], 0);
  free(empty);
  // Null in gives null out, which keeps "no text" apart from the empty text checked above.
  EXPECT_EQ(PCharToPWChar(nullptr), nullptr);
  EXPECT_EQ(PWCharToPChar(nullptr), nullptr);
  EXPECT_EQ(PUTF8ToPWChar(nullptr), nullptr);
  EXPECT_EQ(PWCharToPUTF8(nullptr), nullptr);
}

// The literals are split before "b" because b is a hex digit and would otherwise be read as part
// of the \x escape.
TEST(WideConversion, BadInputStillConverts) {
  // Server values always convert: bad UTF-8 and lone surrogates become U+FFFD.
  EXPECT_EQ(own(PUTF8ToPWChar("a\xFF" "b")), "a\xEF\xBF\xBD" "b");
  // 0xD800 is the first half of a surrogate pair, and the terminator follows where the second half
  // should be. UTF-8 can carry the replacement character; the ANSI code page has none, so there it
  // becomes a question mark.
  const unsigned short lone[] = {'x', 0xD800, 0};
  char *u = PWCharToPUTF8(lone);
  EXPECT_STREQ(u, "x\xEF\xBF\xBD");
  free(u);
  char *a = PWCharToPChar(lone);
  EXPECT_STREQ(a, "x?");
  free(a);
}

TEST(WideString, LengthAndEquality) {
  EXPECT_EQ(WCHARLen(nullptr), 0);
  EXPECT_EQ(WCHARLen(W("").data()), 0);
  EXPECT_EQ(WCHARLen(W("abc").data()), 3);
  // cmp and cmpi are 0 for equal and 1 for different, with no order: "abc" against "ab" and "ab"
  // against "abc" both give 1. The results therefore cannot drive a sort.
  struct { const char *a, *b; int cmp, cmpi; } cases[] = {
      {"abc", "abc", 0, 0}, {"abc", "ab", 1, 1},     {"ab", "abc", 1, 1},
      {"", "", 0, 0},       {"", "a", 1, 1},         {"Table", "TABLE", 1, 0},
      {"a_z", "A_Z", 1, 0}, {"\xC3\xA9", "\xC3\x89", 1, 1},  // é / É: only ASCII folds
      {"[", "{", 1, 1},  // neighbours of the letter ranges do not fold
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(WCHARCmp(W(c.a).data(), W(c.b).data()), c.cmp);
    EXPECT_EQ(WCHARCmpi(W(c.a).data(), W(c.b).data()), c.cmpi);
  }
  // A null on either side gives 0, the same answer as equal texts, so a caller that must tell them
  // apart has to test for null first.
  EXPECT_EQ(WCHARCmp(nullptr, W("a").data()), 0);
  EXPECT_EQ(WCHARCmp(W("a").data(), nullptr), 0);
  EXPECT_EQ(WCHARCmpi(nullptr, W("a").data()), 0);
  EXPECT_EQ(WCHARCmpi(W("a").data(), nullptr), 0);
}

TEST(WideString, ToInt) {
  // One optional sign, then digits up to the first other character; leading blanks are not
  // skipped, so " 5" is 0. Larger numbers keep their low 32 bits: 4294967297 is 2^32 + 1 and gives
  // 1.
  struct { const char *text; int32_t value; } cases[] = {
      {"", 0},          {"0", 0},          {"-42x", -42},          {"+7", 7},
      {" 5", 0},        {"abc", 0},        {"-", 0},               {"12 3", 12},
      {"--1", 0},       {"2147483647", 2147483647},                {"-2147483648", INT32_MIN},
      {"2147483648", INT32_MIN},  // wraps without a check
      {"4294967297", 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(WCHARToInt(W(c.text).data()), c.value);
  }
  EXPECT_EQ(WCHARToInt(nullptr), 0);
}

TEST(WideString, Pos) {
  // Positions count from 1, and 0 means not found, which is also the answer for an empty pattern.
  // In "aaab" the first two letters match "aab" and the third fails; the search does not return to
  // the second letter, so the match at position 2 is missed.
  struct { const char *text, *pattern; int32_t pos; } cases[] = {
      {"abcabc", "ca", 3}, {"abcabc", "abc", 1}, {"abcabc", "", 0}, {"ab", "abc", 0},
      {"aaab", "aab", 0},  // no step back after a partial match
      {"xab", "ab", 2},    {"abc", "c", 3},      {"", "a", 0},      {"abc", "x", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.pattern);
    EXPECT_EQ(WCHARPos(W(c.text).data(), W(c.pattern).data()), c.pos);
  }
  EXPECT_EQ(WCHARPos(nullptr, W("a").data()), 0);
  EXPECT_EQ(WCHARPos(W("a").data(), nullptr), 0);
}

TEST(WideString, IntToText) {
  // INT64_MIN is the edge case: its magnitude is one more than INT64_MAX, so it cannot be negated
  // as an int64_t.
  struct { int64_t value; const char *text; } cases[] = {
      {0, "0"},
      {7, "7"},
      {-120, "-120"},
      {1000000, "1000000"},
      {INT64_MAX, "9223372036854775807"},
      {INT64_MIN, "-9223372036854775808"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(own(IntToPWCHAR(c.value)), c.text);
  }
}

TEST(WideString, CopyMessage) {
  struct { const char *source; int32_t max; int copied; } cases[] = {
      {"hello", 3, 3},   // unterminated, exactly the maximum
      {"hello", 10, 5},  // the whole text, still no terminator
      {"hello", 0, 0},
      {"hello", -1, 0},  // a negative maximum copies nothing
      {"", 5, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.source) + " max " + std::to_string(c.max));
    // The filler 0x5555 occurs in none of the sources, and 12 units are more than any case copies,
    // so a stray terminator or an extra unit shows up as a changed value.
    std::vector<unsigned short> dest(12, 0x5555);
    CopyMessage(dest.data(), c.source, c.max);
    for (int i = 0; i < 12; ++i)
      EXPECT_EQ(dest[size_t(i)], i < c.copied ? (unsigned short)c.source[i] : 0x5555) << i;
  }
  std::vector<unsigned short> dest(4, 0x5555);
  CopyMessage(dest.data(), nullptr, 4);
  EXPECT_EQ(dest[0], 0x5555);
}

TEST(WideString, CopyAppendAndSearch) {
  const std::vector<unsigned short> src = W("abc");
  // Ten units hold the longest text built here, "xyababc" with its terminator, which takes eight.
  unsigned short buf[10];
  auto fill = [&] { for (auto &u : buf) u = 0x5555; };

  fill();
  EXPECT_EQ(WCHARCpy(buf, src.data()), buf);
  EXPECT_EQ(zeltest::utf8(buf), "abc");
  // Three letters and the terminator fill units 0 to 3, so unit 4 is the first that must stay
  // untouched.
  EXPECT_EQ(buf[4], 0x5555);

  fill();
  WCHARNcpy(buf, src.data(), 2);  // shorter than the source: no terminator
  EXPECT_EQ(buf[0], 'a');
  EXPECT_EQ(buf[1], 'b');
  EXPECT_EQ(buf[2], 0x5555);
  fill();
  WCHARNcpy(buf, src.data(), 6);  // longer: zero-filled up to n
  EXPECT_EQ(zeltest::utf8(buf), "abc");
  for (int i = 3; i < 6; ++i) EXPECT_EQ(buf[i], 0) << i;
  EXPECT_EQ(buf[6], 0x5555);

  fill();
  WCHARCpy(buf, W("xy").data());
  EXPECT_EQ(WCHARCat(buf, src.data()), buf);
  EXPECT_EQ(zeltest::utf8(buf), "xyabc");
  // Starts again from "xy", but the "c" of the earlier "xyabc" is still in unit 4. The next append
  // reads back as "xyab" because WCHARNcat writes its own terminator over it.
  WCHARCpy(buf, W("xy").data());
  WCHARNcat(buf, src.data(), 2);
  EXPECT_EQ(zeltest::utf8(buf), "xyab");
  WCHARNcat(buf, src.data(), 9);  // stops at the source's end
  EXPECT_EQ(zeltest::utf8(buf), "xyababc");
  WCHARNcat(buf, src.data(), 0);
  EXPECT_EQ(zeltest::utf8(buf), "xyababc");

  std::vector<unsigned short> s = W("abca");
  EXPECT_EQ(WCHARChr(s.data(), 'c'), s.data() + 2);
  // The letter occurs at 0 and 3, and the first one is returned.
  EXPECT_EQ(WCHARChr(s.data(), 'a'), s.data());
  EXPECT_EQ(WCHARChr(s.data(), 'z'), nullptr);
  // The terminator counts as part of the text, so searching for 0 gives the end of the string, not
  // null.
  EXPECT_EQ(WCHARChr(s.data(), 0), s.data() + 4);
}

TEST(ScopedBuffer, OwnTheirConversion) {
  {
    WideBuffer w("caf\xE9");
    ASSERT_NE(w.Data, nullptr);
    EXPECT_EQ(zeltest::utf8(w), "caf\xC3\xA9");
    WideBuffer n(static_cast<const char *>(nullptr));
    EXPECT_EQ(static_cast<unsigned short *>(n), nullptr);
    // A single character becomes a text of one unit and a terminator; 0x80 is converted through
    // the code page to U+20AC, not merely widened.
    WideBuffer c('\x80');
    ASSERT_NE(c.Data, nullptr);
    EXPECT_EQ(c.Data[0], 0x20AC);
    EXPECT_EQ(c.Data[1], 0);
    // A zero character gives an empty text, unlike the null pointer above, which leaves no buffer.
    WideBuffer z('\0');
    ASSERT_NE(z.Data, nullptr);
    EXPECT_EQ(z.Data[0], 0);
  }
  {
    // The temporary from W is gone after this line, so the checks below rely on the buffer holding
    // its own converted copy.
    AnsiBuffer a(W("caf\xC3\xA9").data());
    EXPECT_STREQ(a.c_str(), "caf\xE9");
    EXPECT_EQ(static_cast<char *>(a), a.Data);
    // The cast picks the constructor that converts text; the integers below pick the one that
    // takes a size.
    AnsiBuffer n(static_cast<const unsigned short *>(nullptr));
    EXPECT_EQ(n.c_str(), nullptr);
    AnsiBuffer sized(16);
    ASSERT_NE(sized.Data, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(sized.Data[i], 0) << i;
    AnsiBuffer none(0);
    ASSERT_NE(none.Data, nullptr);  // still a valid empty text
    EXPECT_EQ(none.Data[0], 0);
    // A negative size leaves Data null, so code that passes a computed size has to check it before
    // writing.
    AnsiBuffer negative(-1);
    EXPECT_EQ(negative.Data, nullptr);
  }
}

}  // namespace
