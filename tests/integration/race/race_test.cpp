// Sixteen threads at once, each with its own driver, connection and commands: the entry function
// called by all of them at the same moment (the first binding of the client library races with
// itself), then statements with and without parameters and transactions, while every thread
// keeps calling the entry again under the others' open connections. Run plain, sanitized, under
// valgrind and, built by scripts/test with ThreadSanitizer, for races in our own code. Bounded
// by iteration counts.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "objenv.h"

namespace {

using objenv::Cursor;
using objenv::Wide;

constexpr int kThreads = 16;
constexpr int kRounds = 40;

// Lets every thread go at the same moment.
class StartLine {
 public:
  explicit StartLine(int n) : waiting_(n) {}
  void Arrive() {
    std::unique_lock<std::mutex> lock(m_);
    if (--waiting_ == 0) cv_.notify_all();
    cv_.wait(lock, [this] { return waiting_ == 0; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int waiting_;
};

struct DriverRef {
  SQLDriver *p = nullptr;
  ~DriverRef() {
    if (p) p->Release();
  }
};

// The first value of the only row of a cursor (INT or BIGINT), as a number; the failure
// otherwise.
std::string ReadInt64(Cursor &cur, int64_t *value) {
  if (!cur.p) return "no cursor";
  if (cur.p->next() != 0) return "no row";
  unsigned short type = 0, subType = 0;
  cur.p->getColumnType(1, &type, &subType);
  BOOL isNull = 1;
  SQLResult rc = 0;
  if (type == ltINT32) {
    int32_t narrow = 0;
    rc = cur.p->getLong(1, &narrow, &isNull);
    *value = narrow;
  } else {
    rc = cur.p->getInt64(1, value, &isNull);
  }
  if (rc != 0 || isNull) return "getInt64 " + std::to_string(rc) + " type " + std::to_string(type);
  return "";
}

// One thread's work; the first failure it meets, or "".
std::string Work(int id, StartLine &start) {
  start.Arrive();
  DriverRef drv;
  SQLResult rc = objenv::NewDriver(zeltest::clientLibrary(), &drv.p);
  if (rc != 0) return "entry " + std::to_string(rc);
  objenv::Connection conn;
  if ((rc = drv.p->getSQLConnection(&conn.p)) != 0) return "connection " + std::to_string(rc);
  const auto &s = zeltest::server();
  if ((rc = conn.ConnectTo(s.host, s.port, s.user, s.password, s.database)) != 0)
    return "connect " + std::to_string(rc);

  objenv::Command plain(conn.p), prepared(conn.p);
  if (prepared.Prepare("SELECT CAST(? AS SIGNED) + 1", 1) != 0)
    return "prepare: " + prepared.Error();
  for (int round = 0; round < kRounds; ++round) {
    const int64_t expected = int64_t(id) * 1000 + round;
    {
      Cursor cur;
      const std::string sql = "SELECT CAST(" + std::to_string(expected) + " AS SIGNED)";
      if (plain.Run(sql, &cur) != 0) return plain.Error();
      int64_t got = -1;
      std::string failure = ReadInt64(cur, &got);
      if (!failure.empty()) return failure;
      if (got != expected) return "read " + std::to_string(got);
    }
    {
      int32_t value = static_cast<int32_t>(expected);
      rc = prepared.p->setParameter(1, 0, paramIN, ltINT32, 0, 0, 0, sizeof value, &value, 0);
      if (rc != 0) return "setParameter " + std::to_string(rc);
      Cursor cur;
      if (prepared.Execute(&cur) != 0) return prepared.Error();
      int64_t got = -1;
      std::string failure = ReadInt64(cur, &got);
      if (!failure.empty()) return failure;
      if (got != expected + 1) return "parameter read " + std::to_string(got);
    }
    TransactionDesc tx = {};
    tx.uTransID = 1;
    if (conn.p->beginTransaction(reinterpret_cast<ULONGP>(&tx)) != 0 ||
        plain.Run("DO " + std::to_string(round)) != 0 ||
        conn.p->rollback(reinterpret_cast<ULONGP>(&tx)) != 0)
      return "transaction: " + plain.Error();
    // The same library bound again while every other thread's connection is busy.
    DriverRef again;
    if ((rc = objenv::NewDriver(zeltest::clientLibrary(), &again.p)) != 0)
      return "entry again " + std::to_string(rc);
  }
  return "";
}

TEST(Race, SixteenThreadsWithTheirOwnConnections) {
  StartLine start(kThreads);
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([i, &start, &failures] { failures[i] = Work(i, start); });
  for (std::thread &t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(failures[i], "") << "thread " << i;
}

}  // namespace
