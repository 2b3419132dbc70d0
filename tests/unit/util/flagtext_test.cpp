// The flag words of properties and settings, narrow and wide alike.
#include "flagtext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs each word through the narrow and the wide parser and expects the same answer from both.
// Case and surrounding blanks or tabs do not matter, but the whole word has to match, so "01" and
// "yes please" are bad.
TEST(FlagTextTest, WordsOfBothWidths) {
  struct Case {
    const char *text;
    FlagText expected;
  } cases[] = {
      {"1", kFlagOn},       {"true", kFlagOn},    {"TRUE", kFlagOn},    {"Yes", kFlagOn},
      {"on", kFlagOn},      {" on ", kFlagOn},    {"0", kFlagOff},      {"false", kFlagOff},
      {"No", kFlagOff},     {"OFF", kFlagOff},    {"\t0", kFlagOff},    {"", kFlagEmpty},
      {"  ", kFlagEmpty},   {"2", kFlagBad},      {"01", kFlagBad},     {"truex", kFlagBad},
      {"y", kFlagBad},      {"o", kFlagBad},      {"-1", kFlagBad},     {"yes please", kFlagBad},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    EXPECT_EQ(c.expected, ParseFlagText(c.text));
    std::u16string wide(c.text, c.text + std::char_traits<char>::length(c.text));
    EXPECT_EQ(c.expected, ParseFlagWide(reinterpret_cast<const unsigned short *>(wide.c_str())));
  }
  EXPECT_EQ(kFlagEmpty, ParseFlagText(nullptr));
  EXPECT_EQ(kFlagEmpty, ParseFlagWide(nullptr));
  // A unit beyond ASCII never folds onto a letter.
  const unsigned short trueWithHighUnit[] = {'t', 'r', 'u', 0x0165, 0};
  // The low byte of 0x0165 is 0x65, the letter e, so a parser that narrowed units before comparing
  // would read "true".
  EXPECT_EQ(kFlagBad, ParseFlagWide(trueWithHighUnit));
}

}  // namespace
