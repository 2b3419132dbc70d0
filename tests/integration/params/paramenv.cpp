#include "paramenv.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace partest {
namespace {

const char kRealQuery[] = "MySQL - mysql_real_query";

CBRType Record(CBType type, void *desc) {
  const TRACEDesc *d = static_cast<const TRACEDesc *>(desc);
  if (type == cbTRACE && d->iCBInfo)
    reinterpret_cast<TraceLog *>(d->iCBInfo)->texts.push_back(zeltest::utf8(d->szTrace));
  return cbrCONTINUE;
}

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

SQLDriver *Driver() {
  static SQLDriver *drv = [] {
    SQLDriver *d = nullptr;
    void *lib = dlopen(zeltest::driverLibrary().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      ADD_FAILURE() << dlerror();
      return d;
    }
    auto entry = reinterpret_cast<TGetSQLDriver>(dlsym(lib, "getSQLDriverMYSQL"));
    std::string client = zeltest::clientLibrary();
    if (!entry || entry(&client[0], nullptr, &d) != 0 || !d) {
      ADD_FAILURE() << "getSQLDriverMYSQL failed";
      return d;
    }
    static char version[] = "3.0";
    d->setOption(eDrvProductVersion, reinterpret_cast<LONGP>(version));
    return d;
  }();
  return drv;
}

const std::string &OwnDatabase() {
  if (g_dropper.name.empty()) {
    std::string name = "zeltest_par_" + std::to_string(getpid());
    Connection conn;
    if (conn.Connect("") == 0) {
      Command cmd(conn.p);
      if (cmd.Run("CREATE DATABASE IF NOT EXISTS " + name) == 0) g_dropper.name = name;
    }
    if (g_dropper.name.empty()) ADD_FAILURE() << "cannot create " << name;
  }
  return g_dropper.name;
}

Connection::~Connection() {
  if (p) {
    p->disconnect();
    p->Release();
  }
}

SQLResult Connection::Connect(const std::string &charset, const std::string &database) {
  SQLDriver *drv = Driver();
  if (!drv) return -1;
  SQLResult rc = drv->getSQLConnection(&p);
  if (rc != 0) return rc;
  const auto &s = zeltest::server();
  Wide host(s.host), port(std::to_string(s.port)), cs(charset);
  p->setOption(eConnHostName, host.L());
  p->setOption(eConnServerPort, port.L());
  if (!charset.empty()) p->setOption(eConnServerCharSet, cs.L());
  Wide db(database.empty() ? s.database : database), user(s.user), password(s.password);
  return p->connect(db.W(), user.W(), password.W());
}

void TraceLog::Install(SQLConnection *conn) {
  texts.clear();
  conn->setOption(eConnCallBack, reinterpret_cast<LONGP>(&Record));
  conn->setOption(eConnCallBackInfo, reinterpret_cast<LONGP>(this));
}

void TraceLog::Remove(SQLConnection *conn) {
  conn->setOption(eConnCallBack, 0);
  conn->setOption(eConnCallBackInfo, 0);
}

std::vector<std::string> TraceLog::Statements() const {
  std::vector<std::string> out;
  for (size_t i = 1; i < texts.size(); ++i)
    if (texts[i] == kRealQuery) out.push_back(texts[i - 1]);
  return out;
}

Command::Command(SQLConnection *conn) {
  EXPECT_EQ(conn->getSQLCommand(&p), 0);
  EXPECT_NE(p, nullptr);
}

Command::~Command() {
  if (p) {
    p->close();
    p->Release();
  }
}

SQLResult Command::Run(const std::string &sql, Cursor *cur) {
  Wide text(sql);
  return p->executeImmediate(text.W(), cur ? cur->Out() : nullptr);
}

void Command::Ok(const std::string &sql) {
  Cursor cur;
  ASSERT_EQ(Run(sql, &cur), 0) << sql << ": " << Error();
}

SQLResult Command::Prepare(const std::string &sql, unsigned short count) {
  Wide text(sql);
  return p->prepare(text.W(), count);
}

SQLResult Command::Execute(Cursor *cur) { return p->execute(cur ? cur->Out() : nullptr); }

std::string Command::Error() {
  unsigned short len = 0;
  if (p->getErrorMessageLen(&len) != 0) return "<no message>";
  std::vector<unsigned short> text(len + 1u, 0xFFFF);
  p->getErrorMessage(text.data());
  return zeltest::utf8(text.data());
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
  return null ? std::string() : out;
}

std::string Unique(const std::string &prefix) { return prefix + "_" + std::to_string(getpid()); }

}  // namespace partest
