// SHA-256 against the published test vectors, whole and fed in pieces across block edges.
#include <gtest/gtest.h>

#include <string>

#include "sha256.h"

namespace {

// Two lowercase digits a byte, high half first, so that the result compares as text with the
// digests below.
std::string Hex(const unsigned char *p) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < kSha256Size; ++i) {
    s += kDigits[p[i] >> 4];
    s += kDigits[p[i] & 15];
  }
  return s;
}

// uPiece must not be 0, or the loop never advances on a non-empty text. An empty text makes no
// update call and goes straight to finish.
std::string Digest(const std::string &text, size_t uPiece) {
  Sha256 h;
  // The minimum trims the last piece: 1000000 bytes in pieces of 63 make 15873 full pieces and one
  // of a single byte.
  for (size_t i = 0; i < text.size(); i += uPiece) h.update(text.data() + i, std::min(uPiece, text.size() - i));
  unsigned char d[kSha256Size];
  h.finish(d);
  return Hex(d);
}

TEST(Sha256, PublishedVectors) {
  struct Case {
    std::string text;
    const char *digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case &c : cases) {
    // SHA-256 works on 64-byte blocks: 63 makes pieces straddle the block edges, 64 meets them
    // exactly.
    for (size_t uPiece : {size_t(1), size_t(63), size_t(64), size_t(1000000)}) {
      SCOPED_TRACE(c.text.substr(0, 20) + " in pieces of " + std::to_string(uPiece));
      if (c.text.size() > 1000 && uPiece == 1) continue;
      EXPECT_EQ(Digest(c.text, uPiece), c.digest);
    }
  }
}

}  // namespace
