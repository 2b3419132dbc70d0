/*
 * Settles where the test server and the libraries are, and converts text for the tests. A setting
 * comes from the environment first, then from a key=value file or a value fixed at build time;
 * server details are resolved once, on first use, and kept. The converters expect well-formed
 * input.
 */
#include "testenv.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>

namespace zeltest {
namespace {

// A variable set to an empty string counts as unset.
std::string envOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

// The first '=' splits a line, so a=b=c stores b=c under a. Lines without one are skipped, the
// last duplicate wins, and a missing file gives an empty map.
std::map<std::string, std::string> readServerFile() {
  std::map<std::string, std::string> kv;
  std::ifstream in(envOr("ZEL_TEST_SERVER_FILE", ZEL_TEST_DEFAULT_SERVER_FILE));
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    if (eq != std::string::npos) kv[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return kv;
}

}  // namespace

const ServerInfo& server() {
  // Never destroyed: tests may reach it from their own static destructors.
  static const ServerInfo& info = *[] {
    auto kv = readServerFile();
    // A key absent from both places yields an empty string, which for the port turns into 0.
    auto get = [&](const char* name) { return envOr(name, kv[name]); };
    auto* info = new ServerInfo;
    ServerInfo& s = *info;
    s.host = get("ZEL_TEST_HOST");
    s.port = static_cast<unsigned>(std::strtoul(get("ZEL_TEST_PORT").c_str(), nullptr, 10));
    s.user = get("ZEL_TEST_USER");
    s.password = get("ZEL_TEST_PASSWORD");
    s.database = get("ZEL_TEST_DATABASE");
    s.socket = get("ZEL_TEST_SOCKET");
    if (s.host.empty()) std::fprintf(stderr, "zeltest: no test server configured\n");
    return info;
  }();
  return info;
}

std::string clientLibrary() { return envOr("ZEL_TEST_CLIENT_LIBRARY", "libmariadb.so.3"); }
std::string driverLibrary() { return envOr("ZEL_TEST_LIBRARY", ZEL_TEST_LIBRARY_PATH); }
std::string sourceDir() { return ZEL_TEST_SOURCE_DIR; }
std::string binaryDir() { return ZEL_TEST_BINARY_DIR; }

// The lead byte's high bits give the sequence length. For C3 A9, C3 >> 5 is 6, so (3 << 6) | 0x29
// makes U+00E9. Beyond 16 bits a surrogate pair is made: U+1F600 less 0x10000 is F600, giving D83D
// DE00.
std::u16string u16(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp;
    int n;
    if (c < 0x80) { cp = c; n = 1; }
    else if ((c >> 5) == 6) { cp = c & 0x1f; n = 2; }
    else if ((c >> 4) == 14) { cp = c & 0x0f; n = 3; }
    else { cp = c & 0x07; n = 4; }
    for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3f);
    i += n;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3ff)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

// Null gives an empty string. Reading t[1] stays in bounds because *t is not the terminator. D83D
// DE00 joins back to U+1F600; a lone surrogate is encoded as three bytes.
std::string utf8(const char16_t* t) {
  std::string out;
  for (; t && *t; ++t) {
    char32_t cp = *t;
    if (cp >= 0xD800 && cp < 0xDC00 && t[1] >= 0xDC00 && t[1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (t[1] - 0xDC00);
      ++t;
    }
    if (cp < 0x80) out += static_cast<char>(cp);
    else if (cp < 0x800) { out += static_cast<char>(0xC0 | (cp >> 6)); out += static_cast<char>(0x80 | (cp & 0x3f)); }
    else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    }
  }
  return out;
}

std::string utf8(const unsigned short* t) { return utf8(reinterpret_cast<const char16_t*>(t)); }

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that bytes from 80 up give indexes 8 to 15 and not negative ones.
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string everyByte(bool down) {
  std::string s(256, '\0');
  for (int i = 0; i < 256; ++i) s[size_t(i)] = static_cast<char>(down ? 255 - i : i);
  return s;
}

}  // namespace zeltest
