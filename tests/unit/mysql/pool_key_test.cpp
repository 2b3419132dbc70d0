// The pool's key: the same parts give the same key, and parts are framed, so that moving a
// character from one part to the next (user "ab" + password "c" against "a" + "bc") or leaving
// a part out gives another pool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mypool.h"

namespace {

std::string KeyOf(const std::vector<const char *> &parts) {
  PoolKeyBuilder b;
  for (const char *p : parts) b.addText(p);
  PoolKey key;
  b.finish(&key);
  return std::string(reinterpret_cast<const char *>(key.digest), sizeof key.digest);
}

TEST(PoolKey, PartsAreFramed) {
  EXPECT_EQ(KeyOf({"ab", "c"}), KeyOf({"ab", "c"}));
  struct Case {
    const char *what;
    std::vector<const char *> a, b;
  } cases[] = {
      {"a character moved across parts", {"ab", "c"}, {"a", "bc"}},
      {"an empty part left out", {"a", "", "b"}, {"a", "b"}},
      {"parts swapped", {"user", "secret"}, {"secret", "user"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(KeyOf(c.a), KeyOf(c.b));
  }
}

}  // namespace
