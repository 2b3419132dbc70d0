#include "cursorenv.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace curtest {
namespace {

template <typename F>
F Sym(void *lib, const char *name) {
  void *p = dlsym(lib, name);
  if (!p) ADD_FAILURE() << "missing " << name;
  return reinterpret_cast<F>(p);
}

struct ClientLib {
  decltype(&mysql_init) init;
  decltype(&mysql_options) options;
  decltype(&mysql_real_connect) connect;
  decltype(&mysql_real_query) query;
  decltype(&mysql_store_result) store;
  decltype(&mysql_num_fields) numFields;
  decltype(&mysql_fetch_row) fetchRow;
  decltype(&mysql_fetch_lengths) fetchLengths;
  decltype(&mysql_free_result) freeResult;
  decltype(&mysql_error) error;
  decltype(&mysql_close) close;
  static const ClientLib &Get() {
    static const ClientLib lib = [] {
      ClientLib c{};
      void *h = dlopen(zeltest::clientLibrary().c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!h) {
        ADD_FAILURE() << dlerror();
        return c;
      }
      c.init = Sym<decltype(c.init)>(h, "mysql_init");
      c.options = Sym<decltype(c.options)>(h, "mysql_options");
      c.connect = Sym<decltype(c.connect)>(h, "mysql_real_connect");
      c.query = Sym<decltype(c.query)>(h, "mysql_real_query");
      c.store = Sym<decltype(c.store)>(h, "mysql_store_result");
      c.numFields = Sym<decltype(c.numFields)>(h, "mysql_num_fields");
      c.fetchRow = Sym<decltype(c.fetchRow)>(h, "mysql_fetch_row");
      c.fetchLengths = Sym<decltype(c.fetchLengths)>(h, "mysql_fetch_lengths");
      c.freeResult = Sym<decltype(c.freeResult)>(h, "mysql_free_result");
      c.error = Sym<decltype(c.error)>(h, "mysql_error");
      c.close = Sym<decltype(c.close)>(h, "mysql_close");
      return c;
    }();
    return lib;
  }
};

CBRType Record(CBType type, void *desc) {
  const TRACEDesc *d = static_cast<const TRACEDesc *>(desc);
  if (type == cbTRACE && d->iCBInfo)
    reinterpret_cast<TraceLog *>(d->iCBInfo)->texts.push_back(zeltest::utf8(d->szTrace));
  return cbrCONTINUE;
}

}  // namespace

SQLDriver *Driver() {
  static SQLDriver *drv = [] {
    SQLDriver *d = nullptr;
    void *lib = dlopen(zeltest::driverLibrary().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      ADD_FAILURE() << dlerror();
      return d;
    }
    auto entry = Sym<TGetSQLDriver>(lib, "getSQLDriverMYSQL");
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

Connection::~Connection() {
  if (p) {
    p->disconnect();
    p->Release();
  }
}

SQLResult Connection::Connect(bool bUnicode) {
  unicode = bUnicode;
  SQLDriver *drv = Driver();
  if (!drv) return -1;
  SQLResult rc = drv->getSQLConnection(&p);
  if (rc != 0) return rc;
  const auto &s = zeltest::server();
  Wide host(s.host), port(std::to_string(s.port)), charset("utf8mb4");
  p->setOption(eConnHostName, host.L());
  p->setOption(eConnServerPort, port.L());
  if (bUnicode) p->setOption(eConnServerCharSet, charset.L());
  Wide db(s.database), user(s.user), password(s.password);
  return p->connect(db.W(), user.W(), password.W());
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
  EXPECT_EQ(cur.p, nullptr) << sql;
}

std::string Command::Error() {
  unsigned short len = 0;
  if (p->getErrorMessageLen(&len) != 0) return "<no message>";
  std::vector<unsigned short> text(len + 1u, 0xFFFF);
  p->getErrorMessage(text.data());
  return zeltest::utf8(text.data());
}

void TraceLog::Install(SQLConnection *conn) {
  conn->setOption(eConnCallBack, reinterpret_cast<LONGP>(&Record));
  conn->setOption(eConnCallBackInfo, reinterpret_cast<LONGP>(this));
}

void TraceLog::Remove(SQLConnection *conn) {
  conn->setOption(eConnCallBack, 0);
  conn->setOption(eConnCallBackInfo, 0);
}

Raw::Raw(bool bUnicode) {
  const ClientLib &c = ClientLib::Get();
  const auto &s = zeltest::server();
  m = c.init(nullptr);
  c.options(m, MYSQL_SET_CHARSET_NAME, bUnicode ? "utf8mb4" : "latin1");
  if (!c.connect(m, s.host.c_str(), s.user.c_str(), s.password.c_str(), s.database.c_str(),
                 s.port, nullptr, CLIENT_MULTI_RESULTS))
    ADD_FAILURE() << c.error(m);
}

Raw::~Raw() { ClientLib::Get().close(m); }

std::vector<std::vector<std::optional<std::string>>> Raw::Rows(const std::string &sql) {
  const ClientLib &c = ClientLib::Get();
  std::vector<std::vector<std::optional<std::string>>> rows;
  if (c.query(m, sql.data(), sql.size()) != 0) {
    ADD_FAILURE() << sql << ": " << c.error(m);
    return rows;
  }
  MYSQL_RES *res = c.store(m);
  if (!res) return rows;
  unsigned n = c.numFields(res);
  while (MYSQL_ROW row = c.fetchRow(res)) {
    unsigned long *len = c.fetchLengths(res);
    std::vector<std::optional<std::string>> values;
    for (unsigned i = 0; i < n; ++i) {
      if (row[i])
        values.emplace_back(std::string(row[i], len[i]));
      else
        values.emplace_back(std::nullopt);
    }
    rows.push_back(std::move(values));
  }
  c.freeResult(res);
  return rows;
}

std::string Unique(const std::string &prefix) {
  return prefix + "_" + std::to_string(getpid());
}

}  // namespace curtest
