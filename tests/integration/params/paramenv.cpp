/*
 * Gives the parameter tests a database named after the process, a checked way to run a statement,
 * and a column's value as bytes. The first request creates the database and records its name in
 * the global test environment, whose TearDown drops it by that same name. The byte conversion
 * picks its getter from the column type the cursor reports, so blobs, numbers and text can all be
 * compared as strings.
 */
#include "paramenv.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace partest {
namespace {

// Drops the process's own database when the tests end, while everything is still alive.
struct DatabaseDropper : ::testing::Environment {
  std::string name;
  void TearDown() override {
    if (name.empty()) return;
    Connection conn;
    if (conn.Connect("") != 0) return;
    Command cmd(conn.p);
    cmd.Run("DROP DATABASE IF EXISTS " + name);
    name.clear();
  }
};
DatabaseDropper &g_dropper =
    *static_cast<DatabaseDropper *>(::testing::AddGlobalTestEnvironment(new DatabaseDropper));

}  // namespace

const std::string &OwnDatabase() {
  if (g_dropper.name.empty()) {
    std::string name = "zeltest_par_" + std::to_string(getpid());
    Connection conn;
    if (conn.Connect("") == 0) {
      Command cmd(conn.p);
      // The name is stored only once the CREATE has succeeded, so a failed attempt leaves it empty
      // and the next call tries again.
      if (cmd.Run("CREATE DATABASE IF NOT EXISTS " + name) == 0) g_dropper.name = name;
    }
    if (g_dropper.name.empty()) ADD_FAILURE() << "cannot create " << name;
  }
  return g_dropper.name;
}

void Command::Ok(const std::string &sql) {
  Cursor cur;
  ASSERT_EQ(Run(sql, &cur), 0) << sql << ": " << Error();
}

std::string Bytes(SQL5Cursor *cur, unsigned short column, bool *isNull) {
  unsigned short type = 0, sub = 0;
  cur->getColumnType(column, &type, &sub);
  BOOL null = 0;
  std::string out;
  if (type == ltBLOB) {
    uint32_t size = 0;
    EXPECT_EQ(cur->getBlobSize(column, &size, &null), 0);
    out.assign(size, '\0');
    if (!null) {
      EXPECT_EQ(cur->getBlob(column, &out[0], &null, size), 0);
    }
  } else if (type == ltWIDESTRING) {
    uint32_t length = 0;
    cur->getColumnLength(column, &length);
    // A length of 10 gives 10 / 2 + 1 = 6 units, the last one for the terminator.
    std::vector<unsigned short> w(length / 2 + 1);
    EXPECT_EQ(cur->getWideString(column, w.data(), &null), 0);
    out = zeltest::utf8(w.data());
  } else if (type == ltINT8 || type == ltINT16 || type == ltINT32 || type == ltINT64) {
    int64_t v = 0;
    if (type == ltINT64) {
      EXPECT_EQ(cur->getInt64(column, &v, &null), 0);
    } else if (type == ltINT32) {
      int32_t i = 0;
      EXPECT_EQ(cur->getLong(column, &i, &null), 0);
      v = i;
    } else {
      short i = 0;
      EXPECT_EQ(cur->getShort(column, &i, &null), 0);
      v = i;
    }
    out = std::to_string(v);
  } else {
    uint32_t length = 0;
    cur->getColumnLength(column, &length);
    std::vector<char> s(length + 1);
    EXPECT_EQ(cur->getString(column, s.data(), &null), 0) << "type " << type;
    out = s.data();
  }
  if (isNull) *isNull = null != 0;
  // NULL and an empty value both come back as an empty string; only isNull tells them apart.
  return null ? std::string() : out;
}

}  // namespace partest
