// Module lookup over dlopen and the Windows-1252 / UTF-8 conversions of the platform layer.
#include "platform.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "testenv.h"

namespace {

using Units = std::vector<unsigned short>;
using Bytes = std::string;

// Checks the platform layer's Windows-named calls: finding and loading modules through the dynamic
// loader, and converting text between bytes and UTF-16 units. isLoaded asks dlopen with
// RTLD_NOLOAD, which reports a module without loading it, so a lookup that loads something by
// mistake is caught from outside. The conversion tests mostly go through toWide and toNarrow,
// which first ask for the size and then convert into a buffer of exactly that size. Loaded modules
// stay in the process, so the module tests depend on what ran before them.
bool isLoaded(const char *name) {
  void *h = dlopen(name, RTLD_LAZY | RTLD_NOLOAD);
  return h != nullptr;  // the extra reference is harmless: modules stay loaded anyway
}

// ---- modules ----

TEST(ModuleHandle, FindsLoadedModuleByFileNameButNeverLoadsOne) {
  const std::string path = ZEL_UTIL_PROBE_PATH;
  const char *fileName = "libzelprobe.so";
  // The lookups below prove something only while the probe is not loaded. As it stays loaded
  // afterwards, a second run in the same process stops here.
  ASSERT_FALSE(isLoaded(path.c_str()));
  EXPECT_EQ(GetModuleHandleA(path.c_str()), nullptr);
  EXPECT_EQ(GetModuleHandleA(fileName), nullptr);
  EXPECT_FALSE(isLoaded(path.c_str())) << "a lookup loaded the module";

  HMODULE loaded = LoadLibraryA(path.c_str());
  ASSERT_NE(loaded, nullptr) << dlerror();
  // By full path, by file name alone (which is not its soname), and by soname.
  for (const char *name : {path.c_str(), fileName, "libzelprobe-other.so.7"}) {
    SCOPED_TRACE(name);
    HMODULE h = GetModuleHandleA(name);
    EXPECT_EQ(h, loaded);
    // GetProcAddress gives an address without a usable type, so the cast must match the probe's
    // real signature; the value 4711 shows that the right function was reached.
    auto fn = reinterpret_cast<int (*)()>(GetProcAddress(h, "zelprobe_value"));
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn(), 4711);
  }
  EXPECT_EQ(GetModuleHandleA("zelprobe.so"), nullptr);     // a suffix of the name is no match
  EXPECT_EQ(GetModuleHandleA("/libzelprobe.so"), nullptr);  // a path must name the file
  EXPECT_EQ(GetProcAddress(loaded, "zelprobe_missing"), nullptr);
}

TEST(ModuleHandle, LibraryOnTheSearchPathIsNotLoadedByLookup) {
  const std::string lib = zeltest::clientLibrary();
  // With the library already in the process a lookup may rightly find it, so the test could not
  // show anything.
  if (isLoaded(lib.c_str())) GTEST_SKIP() << lib << " is already loaded";
  EXPECT_EQ(GetModuleHandleA(lib.c_str()), nullptr);
  EXPECT_FALSE(isLoaded(lib.c_str()));
  HMODULE h = LoadLibraryA(lib.c_str());
  ASSERT_NE(h, nullptr) << dlerror();
  EXPECT_EQ(GetModuleHandleA(lib.c_str()), h);
  EXPECT_NE(GetProcAddress(h, "mysql_init"), nullptr);
}

TEST(ModuleHandle, BadArguments) {
  EXPECT_NE(GetModuleHandleA(nullptr), nullptr);  // the main program
  // Only null means the main program; an empty name is refused. LoadLibraryA below refuses both.
  EXPECT_EQ(GetModuleHandleA(""), nullptr);
  EXPECT_EQ(GetModuleHandleA("libzel-no-such-module.so"), nullptr);
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
  EXPECT_EQ(LoadLibraryA(""), nullptr);
  EXPECT_EQ(LoadLibraryA("/nonexistent/libnothing.so"), nullptr);
  EXPECT_EQ(GetProcAddress(nullptr, "malloc"), nullptr);
  EXPECT_EQ(GetProcAddress(GetModuleHandleA(nullptr), nullptr), nullptr);
}

// ---- conversions ----

Units toWide(uint32_t cp, const Bytes &in, uint32_t flags = 0) {
  // The call without a buffer returns the size needed. The length is passed explicitly, so zeros
  // inside the text are converted and no terminator is added. A result of 0, from empty or refused
  // input, gives an empty vector and no second call.
  int32_t n = MultiByteToWideChar(cp, flags, in.data(), int32_t(in.size()), nullptr, 0);
  Units out(static_cast<size_t>(n));
  if (n > 0) {
    EXPECT_EQ(MultiByteToWideChar(cp, flags, in.data(), int32_t(in.size()), out.data(), n), n);
  }
  return out;
}

Bytes toNarrow(uint32_t cp, const Units &in, uint32_t flags = 0) {
  // The last two arguments, the default character and the flag for its use, stay null because
  // UTF-8 refuses them, as the last test shows.
  int32_t n = WideCharToMultiByte(cp, flags, in.data(), int32_t(in.size()), nullptr, 0, nullptr,
                                  nullptr);
  Bytes out(size_t(n), '\0');
  if (n > 0) {
    EXPECT_EQ(WideCharToMultiByte(cp, flags, in.data(), int32_t(in.size()), &out[0], n, nullptr,
                                  nullptr),
              n);
  }
  return out;
}

TEST(CodePage, AnsiIsWindows1252AndEveryByteRoundTrips) {
  Bytes all;
  // The counter is an int because an unsigned char would wrap to 0 and never reach 256.
  for (int b = 0; b < 256; ++b) all += char(b);
  Units wide = toWide(CP_ACP, all);
  ASSERT_EQ(wide.size(), 256u);
  struct { unsigned char byte; unsigned short unit; } cases[] = {
      {0x00, 0x0000}, {0x41, 0x0041}, {0x7F, 0x007F}, {0x80, 0x20AC}, {0x81, 0x0081},
      {0x8A, 0x0160}, {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x99, 0x2122},
      {0x9D, 0x009D}, {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF}};
  // Between 0x80 and 0x9F most bytes map to other numbers, such as 0x80 to the euro sign 0x20AC.
  // Bytes the code page leaves undefined, such as 0x81, become the unit of the same number;
  // without that the round trip of all 256 bytes would fail.
  for (const auto &c : cases) {
    SCOPED_TRACE(int(c.byte));
    EXPECT_EQ(wide[c.byte], c.unit);
  }
  EXPECT_EQ(toNarrow(CP_ACP, wide), all);
}

TEST(CodePage, AnsiUnmappableUnitsBecomeDefaultChar) {
  struct { const char *name; Units in; Bytes out; } cases[] = {
      {"C1 control without a byte", {0x0080, 'a'}, "?a"},
      {"Latin Extended", {0x0100}, "?"},
      {"CJK", {0x4E2D, 0x6587}, "??"},
      {"surrogate pair, one per unit", {0xD83D, 0xDE00}, "??"},
      {"euro", {0x20AC}, "\x80"},
      {"undefined bytes map back", {0x0081, 0x008D, 0x008F, 0x0090, 0x009D}, "\x81\x8D\x8F\x90\x9D"},
  };
  // The unit 0x0080 has no byte, since byte 0x80 is taken by the euro sign. Replacement works unit
  // by unit, so a surrogate pair gives two question marks.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(toNarrow(CP_ACP, c.in), c.out);
  }
  const unsigned short text[] = {'a', 0x0100, 0};
  char buf[8];
  int32_t used = -1;
  // With length -1 the terminator is converted and counted, hence 3 for two characters.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, buf, 8, "*", &used), 3);
  EXPECT_STREQ(buf, "a*");
  EXPECT_EQ(used, 1);
  // Length 1 covers just the "a", so nothing is replaced and the flag has to be set back from 1 to
  // 0.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, 1, buf, 8, nullptr, &used), 1);
  EXPECT_EQ(used, 0);
}

TEST(CodePage, Utf8Decoding) {
  const unsigned short R = 0xFFFD;
  struct { const char *name; Bytes in; Units out; } cases[] = {
      {"ascii", "Az", {'A', 'z'}},
      {"two bytes", "\xC3\xA9", {0x00E9}},
      {"three bytes", "\xE2\x82\xAC", {0x20AC}},
      {"four bytes to a pair", "\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
      {"largest", "\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},
      {"lone continuation", "\x80", {R}},
      {"truncated at end", "a\xC3", {'a', R}},
      {"truncated before ascii", "\xE2\x82" "A", {R, 'A'}},
      {"four-byte truncated", "\xF0\x9F\x98" "A", {R, 'A'}},
      {"overlong two", "\xC0\x80", {R, R}},
      {"overlong three", "\xE0\x80\x80", {R, R, R}},
      {"encoded surrogate", "\xED\xA0\x80", {R, R, R}},
      {"above U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
      {"never-valid bytes", "\xF5\xFF\xFE", {R, R, R}},
      {"embedded zero kept", Bytes("a\0b", 3), {'a', 0, 'b'}},
  };
  // A sequence that starts well and breaks off gives one U+FFFD: E2 82 before "A" is one. Where
  // the second byte cannot follow the first, each byte gives its own: E0 80 80 gives three.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(toWide(CP_UTF8, c.in), c.out);
    // With the strict flag only the well-formed inputs convert.
    bool wellFormed = true;
    // Looking for U+FFFD in the expected units works as long as no row holds a well-formed U+FFFD
    // in its input.
    for (unsigned short u : c.out) wellFormed = wellFormed && u != R;
    int32_t n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.in.data(),
                                    int32_t(c.in.size()), nullptr, 0);
    EXPECT_EQ(n != 0, wellFormed);
  }
}

TEST(CodePage, Utf8Encoding) {
  // Some literals are split before "A" because A is a hex digit and would be read as part of the
  // escape in front of it. EF BF BD is U+FFFD in UTF-8, and each unpaired surrogate becomes one.
  struct { const char *name; Units in; Bytes out; bool wellFormed; } cases[] = {
      {"ascii", {'A'}, "A", true},
      {"two bytes", {0x00E9, 0x07FF}, "\xC3\xA9\xDF\xBF", true},
      {"three bytes", {0x0800, 0x20AC, 0xFFFF}, "\xE0\xA0\x80\xE2\x82\xAC\xEF\xBF\xBF", true},
      {"pair", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80", true},
      {"largest pair", {0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF", true},
      {"lone high", {0xD800}, "\xEF\xBF\xBD", false},
      {"lone low", {0xDC00, 'x'}, "\xEF\xBF\xBDx", false},
      {"high then ascii", {0xD800, 'A'}, "\xEF\xBF\xBD" "A", false},
      {"reversed pair", {0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(toNarrow(CP_UTF8, c.in), c.out);
    int32_t n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, c.in.data(),
                                    int32_t(c.in.size()), nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(n != 0, c.wellFormed);
  }
}

TEST(CodePage, Utf8RoundTripOfEveryCodePoint) {
  Units all;
  // Surrogates are left out because they are not characters by themselves and have no UTF-8 form.
  for (uint32_t u = 1; u < 0x10000; ++u)
    if (u < 0xD800 || u > 0xDFFF) all.push_back(static_cast<unsigned short>(u));
  // Above 0xFFFF every 0x7Fth code point is taken, not each one.
  for (uint32_t cp = 0x10000; cp <= 0x10FFFF; cp += 0x7F) {
    // A pair carries the code point less 0x10000, the upper ten bits in the first unit and the
    // lower ten in the second: 0x1F600 leaves 0xF600, which gives 0xD83D and 0xDE00.
    all.push_back(static_cast<unsigned short>(0xD800 + ((cp - 0x10000) >> 10)));
    all.push_back(static_cast<unsigned short>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
  }
  Bytes narrow = toNarrow(CP_UTF8, all);
  // The strict flag makes the way back fail on ill-formed bytes, which would otherwise be replaced
  // without notice.
  EXPECT_EQ(toWide(CP_UTF8, narrow, MB_ERR_INVALID_CHARS), all);
}

TEST(CodePage, BufferBoundsAtEveryLength) {
  // Text lengths around the eight-at-a-time ASCII steps: the exact size fits, one less fails,
  // and nothing is written past the buffer either way.
  for (int prefix = 0; prefix < 20; ++prefix) {
    // With prefixes of 0 to 19 letters the first other byte falls at each offset across the steps
    // of eight, and the ten letters after the three-byte character let the ASCII run resume at
    // shifting positions.
    for (const char *tail : {"", "\xC3\xA9", "\xFF", "\xE2\x82\xAC" "abcdefghij", "0123456789XYZ"}) {
      const std::string text = std::string(size_t(prefix), 'a') + tail;
      SCOPED_TRACE(std::to_string(prefix) + " + " + tail);
      for (uint32_t cp : {uint32_t(CP_ACP), uint32_t(CP_UTF8)}) {
        const int32_t len = int32_t(text.size());
        // Prefix 0 with the empty tail leaves no text, and a length of 0 returns 0, which the
        // check of need would take for a failure.
        if (len == 0) continue;
        int32_t need = MultiByteToWideChar(cp, 0, text.data(), len, nullptr, 0);
        ASSERT_GT(need, 0);
        // Four spare units with a known pattern lie behind the announced size and show a write
        // past it.
        std::vector<unsigned short> w(size_t(need) + 4, 0x5555);
        if (need > 1) {  // a size of 0 would be the size call
          EXPECT_EQ(MultiByteToWideChar(cp, 0, text.data(), len, w.data(), need - 1), 0);
          // Only the unit just past the announced size must be untouched; what a failed call
          // leaves before it is not checked.
          EXPECT_EQ(w[size_t(need) - 1], 0x5555);
        }
        EXPECT_EQ(MultiByteToWideChar(cp, 0, text.data(), len, w.data(), need), need);
        EXPECT_EQ(w[size_t(need)], 0x5555);
        // The units just converted are the input for the way back. Their number is passed because
        // w holds the pattern behind them and no terminator.
        int32_t needN = WideCharToMultiByte(cp, 0, w.data(), need, nullptr, 0, nullptr, nullptr);
        ASSERT_GT(needN, 0);
        std::string n(size_t(needN) + 4, 'Z');
        if (needN > 1) {
          EXPECT_EQ(WideCharToMultiByte(cp, 0, w.data(), need, &n[0], needN - 1, nullptr, nullptr),
                    0);
          EXPECT_EQ(n[size_t(needN) - 1], 'Z');
        }
        EXPECT_EQ(WideCharToMultiByte(cp, 0, w.data(), need, &n[0], needN, nullptr, nullptr), needN);
        EXPECT_EQ(n[size_t(needN)], 'Z');
        // 0xFF is never valid in UTF-8 and comes back as the three bytes of U+FFFD, so that tail
        // returns unchanged only under the ANSI code page.
        if (cp == CP_ACP || strchr(tail, '\xFF') == nullptr) {
          EXPECT_EQ(n.substr(0, size_t(needN)), text);
        }
      }
    }
  }
}

TEST(CodePage, SizeProtocolAndBadArguments) {
  for (uint32_t cp : {uint32_t(CP_ACP), uint32_t(CP_UTF8)}) {
    SCOPED_TRACE(cp);
    const char *text = "h\xC3\xA9llo";  // 6 bytes; 5 or 6 units, terminator included
    // Length -1 means that the text ends at its zero, which is counted. need is 7 under the ANSI
    // code page, where C3 and A9 are a unit each, and 6 under UTF-8.
    int32_t need = MultiByteToWideChar(cp, 0, text, -1, nullptr, 0);
    ASSERT_GT(need, 0);
    std::vector<unsigned short> buf(size_t(need) + 1, 0x5555);
    EXPECT_EQ(MultiByteToWideChar(cp, 0, text, -1, buf.data(), need - 1), 0);
    EXPECT_EQ(MultiByteToWideChar(cp, 0, text, -1, buf.data(), need), need);
    EXPECT_EQ(buf[size_t(need) - 1], 0);       // the terminator is converted
    EXPECT_EQ(buf[size_t(need)], 0x5555);      // and nothing beyond it is written
    EXPECT_EQ(MultiByteToWideChar(cp, 0, "", -1, nullptr, 0), 1);
    // 0 always means failure in these checks: no text, a length of 0, a negative length other than
    // -1, or a buffer size given without a buffer.
    EXPECT_EQ(MultiByteToWideChar(cp, 0, nullptr, -1, nullptr, 0), 0);
    EXPECT_EQ(MultiByteToWideChar(cp, 0, text, 0, nullptr, 0), 0);
    EXPECT_EQ(MultiByteToWideChar(cp, 0, text, -2, nullptr, 0), 0);
    EXPECT_EQ(MultiByteToWideChar(cp, 0, text, -1, nullptr, 5), 0);

    const unsigned short wide[] = {'a', 0x00E9, 'b', 0};
    int32_t needN = WideCharToMultiByte(cp, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    ASSERT_GT(needN, 0);
    std::string out(size_t(needN) + 1, 'Z');
    EXPECT_EQ(WideCharToMultiByte(cp, 0, wide, -1, &out[0], needN - 1, nullptr, nullptr), 0);
    EXPECT_EQ(WideCharToMultiByte(cp, 0, wide, -1, &out[0], needN, nullptr, nullptr), needN);
    EXPECT_EQ(out[size_t(needN) - 1], '\0');
    EXPECT_EQ(out[size_t(needN)], 'Z');
    // Two units leave out the "b" and the terminator, one byte each in both code pages, hence
    // needN - 2.
    EXPECT_EQ(WideCharToMultiByte(cp, 0, wide, 2, nullptr, 0, nullptr, nullptr), needN - 2);
    EXPECT_EQ(WideCharToMultiByte(cp, 0, nullptr, -1, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(WideCharToMultiByte(cp, 0, wide, 0, nullptr, 0, nullptr, nullptr), 0);
  }
  const unsigned short wide[] = {'a', 0};
  int32_t used = 0;
  // Under UTF-8 a default character or a flag pointer makes the call fail, even for plain ASCII;
  // the ANSI code page accepts both.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, &used), 0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, "?", nullptr), 0);
  // 1251 stands for a code page the layer does not convert: both directions refuse it instead of
  // falling back to another.
  EXPECT_EQ(WideCharToMultiByte(1251, 0, wide, -1, nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(MultiByteToWideChar(1251, 0, "a", -1, nullptr, 0), 0);
}

}  // namespace
