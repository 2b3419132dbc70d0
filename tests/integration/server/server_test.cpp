// The shared test server answers through the real client library, loaded at run time.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <mysql.h>

#include "testenv.h"

namespace {

// Every client call goes through a pointer from dlsym, so mysql.h supplies only the types. The
// steps before the final comparison are ASSERTs because each one uses what the previous one
// produced.
TEST(TestServer, AnswersSelectOneThroughTheClientLibrary) {
  const auto& s = zeltest::server();
  ASSERT_FALSE(s.host.empty());
  void* lib = dlopen(zeltest::clientLibrary().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto init = reinterpret_cast<MYSQL* (*)(MYSQL*)>(dlsym(lib, "mysql_init"));
  auto connect = reinterpret_cast<MYSQL* (*)(MYSQL*, const char*, const char*, const char*,
                                             const char*, unsigned, const char*, unsigned long)>(
      dlsym(lib, "mysql_real_connect"));
  auto query = reinterpret_cast<int (*)(MYSQL*, const char*)>(dlsym(lib, "mysql_query"));
  auto store = reinterpret_cast<MYSQL_RES* (*)(MYSQL*)>(dlsym(lib, "mysql_store_result"));
  auto fetch = reinterpret_cast<MYSQL_ROW (*)(MYSQL_RES*)>(dlsym(lib, "mysql_fetch_row"));
  auto freeRes = reinterpret_cast<void (*)(MYSQL_RES*)>(dlsym(lib, "mysql_free_result"));
  auto close = reinterpret_cast<void (*)(MYSQL*)>(dlsym(lib, "mysql_close"));
  auto error = reinterpret_cast<const char* (*)(MYSQL*)>(dlsym(lib, "mysql_error"));
  // dlsym gives null for a name it cannot find, so all the pointers are checked before the first
  // call through one.
  ASSERT_TRUE(init && connect && query && store && fetch && freeRes && close && error);

  MYSQL* m = init(nullptr);
  ASSERT_NE(m, nullptr);
  // On failure the connect returns null but m stays valid, so error(m) can still give the reason.
  ASSERT_NE(connect(m, s.host.c_str(), s.user.c_str(), s.password.c_str(), s.database.c_str(),
                    s.port, nullptr, 0),
            nullptr)
      << error(m);
  ASSERT_EQ(query(m, "SELECT 1"), 0) << error(m);
  MYSQL_RES* res = store(m);
  ASSERT_NE(res, nullptr);
  MYSQL_ROW row = fetch(res);
  ASSERT_NE(row, nullptr);
  // The text protocol delivers numbers as strings, hence "1". The row points into res, so it is
  // compared before freeRes.
  EXPECT_STREQ(row[0], "1");
  freeRes(res);
  close(m);
}

}  // namespace
