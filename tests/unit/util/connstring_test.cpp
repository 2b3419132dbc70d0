// Connection-string parsing, the pair list's reuse of pair objects, and the typed settings.
#include "connstring.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "testenv.h"

namespace {

// Parses connection strings, compares the resulting pair list with the expected pairs, and then
// works on the list directly. W builds zero-terminated UTF-16 input, and text and pairsOf turn
// stored pairs back into strings that can be compared. The list keeps its live pairs in the first
// iLast slots and parks spare pair objects behind them, counted in iAllocated, so some tests
// compare object pointers to see that pairs are reused.
std::vector<unsigned short> W(const std::string &utf8) {
  std::u16string s = zeltest::u16(utf8);
  std::vector<unsigned short> v(s.begin(), s.end());
  v.push_back(0);
  return v;
}

// A missing value becomes "<null>", so it cannot be mistaken for an empty one.
std::string text(const unsigned short *p) { return p ? zeltest::utf8(p) : "<null>"; }

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs pairsOf(const NameValueList &list) {
  Pairs out;
  // iLast is a count, so the last live pair sits at iLast - 1. Names are taken as stored bytes
  // while values go through UTF-8, which is why the table below expects E9 in a key but C3 A9 in a
  // value.
  for (int i = 0; i < list.iLast; ++i) out.emplace_back(list.GetName(i), text(list.GetValue(i)));
  return out;
}

TEST(ConnectionStringParse, Elements) {
  struct { const char *input; Pairs pairs; } cases[] = {
      {"Database=shop, User_Name=web", {{"Database", "shop"}, {"User_Name", "web"}}},
      {"a=1,b,c=2", {{"a", "1"}, {"b,c", "2"}}},
      {"abc", {{"abc", ""}}},
      {"a=1,", {{"a", "1"}, {"", ""}}},
      {"Database=x,database=y", {{"Database", "y"}}},
      {"  k  =  v w  ", {{"k", "v w"}}},
      {"k==v", {{"k", "=v"}}},
      {"a=,b=2", {{"a", ""}, {"b", "2"}}},
      {"", {{"", ""}}},
      {"caf\xC3\xA9=th\xC3\xA9", {{"caf\xE9", "th\xC3\xA9"}}},  // the key is ANSI text
  };
  // A key runs up to the next equals sign, so in "a=1,b,c=2" the second key is "b,c"; only the
  // first equals sign splits, so "k==v" has the value "=v". A repeated key keeps its first
  // spelling and slot but takes the last value.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.input);
    // The vector made by W is gone after this statement, so the check below relies on the list
    // holding its own copy.
    ConnectionString cs(W(c.input).data());
    EXPECT_EQ(pairsOf(*cs.pNameValues), c.pairs);
  }
  ConnectionString none(nullptr);
  // A null string gives no pair, whereas the empty string above gives one with an empty name and
  // value.
  EXPECT_EQ(none.pNameValues->iLast, 0);
}

TEST(ConnectionStringParse, CallerTextUnchangedAndPairsReused) {
  std::vector<unsigned short> input = W("a=1,b=2,c=3");
  // The copy would show a parser that cuts the caller's text in place.
  const std::vector<unsigned short> copy = input;
  ConnectionString cs(input.data());
  EXPECT_EQ(input, copy);
  NameValueList &list = *cs.pNameValues;
  std::vector<NameValuePair *> before(list.ppList, list.ppList + 3);
  cs.setConnectionString(W("x=9,y=8").data());
  EXPECT_EQ(pairsOf(list), (Pairs{{"x", "9"}, {"y", "8"}}));
  // Only two pairs are live now; the third object stays allocated behind them for a later Add.
  EXPECT_EQ(list.iAllocated, 3);
  EXPECT_EQ(list.ppList[0], before[0]);
  EXPECT_EQ(list.ppList[1], before[1]);
}

TEST(ConnectionStringParse, LongKeysAndValuesKeepTheirFirst128) {
  const std::string longKey(200, 'k'), longValue(300, 'v');
  ConnectionString cs(W(longKey + "=" + longValue + ",Database=" + longValue).data());
  NameValueList &list = *cs.pNameValues;
  ASSERT_EQ(list.iLast, 2);
  EXPECT_EQ(std::string(list.GetName(0)), longKey.substr(0, 128));
  EXPECT_EQ(text(list.GetValue(0)), longValue.substr(0, 128));
  EXPECT_EQ(text(cs.GetProperty("Database")), longValue.substr(0, 128));
  // The same long key again finds its pair instead of adding a second one.
  list.SetNameValuePair(longKey.c_str(), W("short").data());
  EXPECT_EQ(list.iLast, 2);
  // The 200-character key finds a pair stored under 128 characters, so a lookup has to apply the
  // same limit as the store.
  EXPECT_EQ(text(list.GetValue(longKey.c_str())), "short");
  // Leading blanks do not count against the limit.
  cs.setConnectionString(W("  " + std::string(128, 'n') + "=   " + std::string(128, 'w')).data());
  EXPECT_EQ(std::string(list.GetName(0)), std::string(128, 'n'));
  EXPECT_EQ(text(list.GetValue(0)), std::string(128, 'w'));
}

TEST(NameValueListOps, GrowsBeforeItFills) {
  NameValueList list(DefaultConnectionSettings);
  EXPECT_EQ(list.iSize, 40);
  // Add returns the index of the new pair. These 39 pairs take slots 0 to 38, so one of the 40 is
  // still free when the next Add doubles the list to 80.
  for (int i = 0; i < 39; ++i) ASSERT_EQ(list.Add(std::to_string(i).c_str(), W("v").data()), i);
  EXPECT_EQ(list.iSize, 40);
  EXPECT_EQ(list.Add("39", W("v").data()), 39);  // the 40th pair grows the list first
  EXPECT_EQ(list.iSize, 80);
  for (int i = 0; i < 40; ++i) EXPECT_STREQ(list.GetName(i), std::to_string(i).c_str());

  NameValueList empty(0);  // a list made without slots still takes pairs
  EXPECT_EQ(empty.Add("a", W("1").data()), 0);
  EXPECT_EQ(text(empty.GetValue("A")), "1");
}

TEST(NameValueListOps, RemoveKeepsOrderAndParksThePairForReuse) {
  NameValueList list(40);
  list.Add("a", W("1").data());
  list.Add("b", W("2").data());
  list.Add("c", W("3").data());
  NameValuePair *removed = list.ppList[0];
  // Remove returns how many pairs are left, here 2, not the index it was given.
  EXPECT_EQ(list.Remove(0), 2);
  EXPECT_EQ(pairsOf(list), (Pairs{{"b", "2"}, {"c", "3"}}));
  // The later pairs move down one slot and the removed object goes right behind them with its name
  // emptied; the next Add takes it from there, so iAllocated stays at 3.
  EXPECT_EQ(list.ppList[2], removed);
  EXPECT_STREQ(removed->GetName(), "");
  EXPECT_EQ(list.Add("d", W("4").data()), 2);
  EXPECT_EQ(list.ppList[2], removed);
  EXPECT_EQ(list.iAllocated, 3);

  EXPECT_EQ(list.Remove("C"), 1);
  // An unknown name gives -1, but an index out of range, below, changes nothing and gives the
  // unchanged count.
  EXPECT_EQ(list.Remove("nothing"), -1);
  EXPECT_EQ(list.Remove(7), 2);
  EXPECT_EQ(list.Remove(-1), 2);
  EXPECT_EQ(pairsOf(list), (Pairs{{"b", "2"}, {"d", "4"}}));
  EXPECT_EQ(list.GetValue(2), nullptr);
  EXPECT_EQ(list.GetName(-1), nullptr);
  EXPECT_EQ(list.Clear(), 0);
  EXPECT_EQ(list.GetValue("b"), nullptr);
  // Clear empties the list but keeps its three pair objects.
  EXPECT_EQ(list.iAllocated, 3);
}

TEST(ConnectionStringSettings, Booleans) {
  struct { const char *input; int login, commitRetain; } cases[] = {
      {"LoginPrompt=true", 1, 0},   {"LoginPrompt=yes", 0, 0},     {"", 0, 0},
      {"loginprompt= TRUE ", 1, 0}, {"CommitRetain=", 0, 0},       {"CommitRetain=false", 0, 0},
      {"CommitRetain=TRUE", 0, 1},  {"CommitRetain=no,LoginPrompt=True", 1, 0},
  };
  // Only "true" counts, in whatever case and with blanks around it. "yes" is 0 here, unlike in
  // ParseFlagText, and so are an empty value and a missing key.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.input);
    ConnectionString cs(W(c.input).data());
    EXPECT_EQ(cs.GetBooleanProperty("LoginPrompt"), c.login);
    EXPECT_EQ(cs.GetBooleanProperty("CommitRetain"), c.commitRetain);
  }
  ConnectionString cs(W("CommitRetain=TRUE").data());
  EXPECT_EQ(cs.GetBooleanProperty("commitretain"), 1);
  EXPECT_EQ(cs.GetBooleanProperty("Nothing"), 0);
}

TEST(ConnectionStringSettings, TextSettings) {
  ConnectionString cs(W("Database=shop, User_Name=web").data());
  EXPECT_EQ(text(cs.GetProperty("Database")), "shop");
  EXPECT_EQ(text(cs.GetProperty("user_name")), "web");
  EXPECT_EQ(cs.GetProperty("Password"), nullptr);
  cs.pNameValues->SetNameValuePair("Password", W("s3cret").data());
  // Setting a value by hand trims it as parsing does: " other " is stored as "other".
  cs.pNameValues->SetNameValuePair("Database", W(" other ").data());
  EXPECT_EQ(text(cs.GetProperty("Password")), "s3cret");
  EXPECT_EQ(text(cs.GetProperty("Database")), "other");
  EXPECT_STREQ(cs.pNameValues->GetName(0), "Database");  // replaced in place
  // Two pairs remain, Database and User_Name; the second removal below finds nothing and gives -1.
  EXPECT_EQ(cs.RemoveProperty("password"), 2);
  EXPECT_EQ(cs.GetProperty("Password"), nullptr);
  EXPECT_EQ(cs.RemoveProperty("password"), -1);
}

TEST(ConnectionStringTrim, TrailingBlanksOnly) {
  struct { const char *in, *out; } cases[] = {{"ab  ", "ab"}, {"  ab", "  ab"}, {"", ""},
                                              {"   ", ""},    {"a b ", "a b"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.in);
    // Trim shortens the text in place, so it needs a writable copy; for an empty string &narrow[0]
    // points at the terminator.
    std::string narrow = c.in;
    Trim(&narrow[0]);
    EXPECT_STREQ(narrow.c_str(), c.out);
    std::vector<unsigned short> wide = W(c.in);
    Trim(wide.data());
    EXPECT_EQ(text(wide.data()), c.out);
  }
}

}  // namespace

TEST(ConnectionStringParse, QuotedValues) {
  struct {
    const char *input;
    Pairs pairs;
    ValueState state;  // of the first pair
  } cases[] = {
      {"Init=\"SET a=1, b=2\",x=1", {{"Init", "SET a=1, b=2"}, {"x", "1"}}, vsWhole},
      {"k=\"say \"\"hi\"\"\"", {{"k", "say \"hi\""}}, vsWhole},
      {"k=  \"  blanks kept  \"  ,x=2", {{"k", "  blanks kept  "}, {"x", "2"}}, vsWhole},
      {"k=\"\",x=2", {{"k", ""}, {"x", "2"}}, vsWhole},
      {"k=\"\"\"\"", {{"k", "\""}}, vsWhole},
      {"k=\"open, x=2", {{"k", "open, x=2"}}, vsBadQuotes},
      {"k=\"a\"b,x=2", {{"k", "a"}, {"x", "2"}}, vsBadQuotes},
      {"k=a\"b\",x=2", {{"k", "a\"b\""}, {"x", "2"}}, vsWhole},  // not opened with a quote
  };
  // Inside quotes a doubled quote stands for one, so four quotes in a row give a value of one
  // quote. A value that is never closed swallows the rest, ", x=2" included, while text after a
  // closing quote is dropped and the next pair is still read.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.input);
    ConnectionString cs(W(c.input).data());
    EXPECT_EQ(pairsOf(*cs.pNameValues), c.pairs);
    EXPECT_EQ(cs.pNameValues->GetValueState(0), c.state);
  }
}

TEST(ConnectionStringParse, CutValuesAreMarked) {
  const std::string v128(128, 'v'), v129(129, 'v');
  struct {
    std::string input;
    ValueState state;
  } cases[] = {
      {"k=" + v128, vsWhole},
      {"k=" + v128 + "    ", vsWhole},  // trailing blanks do not count
      {"k=" + v129, vsCut},
      {"k=\"" + v128 + "\"", vsWhole},
      {"k=\"" + std::string(127, 'v') + "\"\"\"", vsWhole},  // the doubled quote is one unit
      {"k=\"" + v128 + " \"", vsCut},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.input.size());
    ConnectionString cs(W(c.input).data());
    EXPECT_EQ(cs.pNameValues->GetValueState(0), c.state);
    // All rows store 128 units, whole or cut, so the length cannot tell them apart and only the
    // state can. A blank after 128 letters counts inside quotes, which makes 129 and a cut.
    EXPECT_EQ(text(cs.pNameValues->GetValue(0)).size(), 128u);
  }
  // A later value for the key replaces the mark with its own.
  ConnectionString cs(W("k=" + v129 + ",k=short").data());
  EXPECT_EQ(cs.pNameValues->GetValueState(0), vsWhole);
  EXPECT_EQ(cs.pNameValues->GetValueState(5), vsWhole) << "out of range";
}
