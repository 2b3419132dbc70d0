/*
 * Reaches the built driver through dlopen and wraps its objects for the tests. One entry pointer
 * and one shared driver are made on first use and kept for the process; Open takes a connection
 * from that driver and sets its options before connecting. Commands and cursors then carry
 * statements and results, while a callback appends trace texts to a log from which statements are
 * picked by position. A separately bound client library queries the server without going through
 * the driver.
 */
#include "objenv.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <type_traits>

namespace objenv {
namespace {

// The callback is a plain function, so the log travels as an integer in iCBInfo, put there by
// Install. Other message types and a null log are passed over.
CBRType Record(CBType type, void *desc) {
  const TRACEDesc *d = static_cast<const TRACEDesc *>(desc);
  if (type == cbTRACE && d->iCBInfo)
    reinterpret_cast<TraceLog *>(d->iCBInfo)->texts.push_back(zeltest::utf8(d->szTrace));
  return cbrCONTINUE;
}

}  // namespace

// The initializer runs once, so a failed load is reported once and the null is kept for later
// callers. The handle is never closed, which keeps the function pointer valid.
TGetSQLDriver Entry() {
  static TGetSQLDriver entry = [] {
    void *lib = dlopen(zeltest::driverLibrary().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      ADD_FAILURE() << dlerror();
      return TGetSQLDriver(nullptr);
    }
    auto fn = reinterpret_cast<TGetSQLDriver>(dlsym(lib, "getSQLDriverMYSQL"));
    if (!fn) ADD_FAILURE() << "missing getSQLDriverMYSQL";
    return fn;
  }();
  return entry;
}

// Here -1 means no entry function, or success reported without an object. When setOption fails,
// its code is returned with *ppDriver still set.
SQLResult NewDriver(const std::string &clientLibrary, SQLDriver **ppDriver) {
  *ppDriver = nullptr;
  if (!Entry()) return -1;
  std::string library = clientLibrary;
  SQLResult rc = Entry()(&library[0], nullptr, ppDriver);
  if (rc != 0) return rc;
  if (!*ppDriver) return -1;
  char version[] = "3.0";
  return (*ppDriver)->setOption(eDrvProductVersion, reinterpret_cast<LONGP>(version));
}

SQLDriver *SharedDriver() {
  static SQLDriver *drv = [] {
    SQLDriver *d = nullptr;
    if (NewDriver(zeltest::clientLibrary(), &d) != 0) ADD_FAILURE() << "getSQLDriverMYSQL failed";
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

// The Wide locals own the text behind the pointers and must outlast connect. The port travels as
// text, not as a number.
SQLResult Connection::ConnectTo(const std::string &host, unsigned port, const std::string &user,
                                const std::string &password, const std::string &database) {
  Wide h(host), pt(std::to_string(port)), u(user), pw(password), db(database);
  EXPECT_EQ(p->setOption(eConnHostName, h.L()), 0);
  EXPECT_EQ(p->setOption(eConnServerPort, pt.L()), 0);
  return p->connect(db.W(), u.W(), pw.W());
}

const std::vector<Profile> &Profiles() {
  static const std::vector<Profile> profiles = {
      {"Ansi", false, false},
      {"Unicode", true, false},
      {"AnsiStreamed", false, true},
      {"UnicodeStreamed", true, true},
      {"AnsiBinary", false, false, true},
      {"UnicodeBinary", true, false, true},
      {"AnsiBinaryStreamed", false, true, true},
      {"UnicodeBinaryStreamed", true, true, true},
  };
  return profiles;
}

// Binary is set beside cursor because path() looks at binary alone; the cursor flag only changes
// the settings text.
const std::vector<Profile> &CursorProfiles() {
  static const std::vector<Profile> profiles = {
      {"AnsiCursor", false, false, true, true},
      {"UnicodeCursor", true, false, true, true},
  };
  return profiles;
}

SQLResult Connection::Open(const std::string &charset, const std::string &database,
                           const std::string &settings, Path path) {
  SQLDriver *drv = SharedDriver();
  if (!drv) return -1;
  SQLResult rc = drv->getSQLConnection(&p);
  if (rc != 0) return rc;
  Wide cs(charset), text(settings);
  if (!charset.empty()) p->setOption(eConnServerCharSet, cs.L());
  if (!settings.empty()) {
    EXPECT_EQ(p->setOption(eConnConnectionString, text.L()), 0);
  }
  if (path == Path::kBinary) {
    EXPECT_EQ(UsePath(path), 0);
  }
  const auto &s = zeltest::server();
  return ConnectTo(s.host, s.port, s.user, s.password, database.empty() ? s.database : database);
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

SQLResult Command::Prepare(const std::string &sql, unsigned short count) {
  Wide text(sql);
  return p->prepare(text.W(), count);
}

SQLResult Command::Execute(Cursor *cur) { return p->execute(cur ? cur->Out() : nullptr); }

// The 0xFFFF fill means the terminator that utf8 stops at has to come from the driver; a length of
// 5 gives 6 units.
std::string Command::Error() {
  unsigned short len = 0;
  if (p->getErrorMessageLen(&len) != 0) return "<no message>";
  std::vector<unsigned short> text(len + 1u, 0xFFFF);
  p->getErrorMessage(text.data());
  return zeltest::utf8(text.data());
}

// The driver is handed this log's bare address, so the log must stay alive and in place until
// Remove.
void TraceLog::Install(SQLConnection *conn) {
  texts.clear();
  conn->setOption(eConnCallBack, reinterpret_cast<LONGP>(&Record));
  conn->setOption(eConnCallBackInfo, reinterpret_cast<LONGP>(this));
}

void TraceLog::Remove(SQLConnection *conn) {
  conn->setOption(eConnCallBack, 0);
  conn->setOption(eConnCallBackInfo, 0);
}

// A statement is known only by the message after it, so the scan starts at 1: {"SELECT 1",
// kRealQuery} yields "SELECT 1".
std::vector<std::string> TraceLog::Statements() const {
  std::vector<std::string> out;
  for (size_t i = 1; i < texts.size(); ++i)
    if (texts[i] == trace::kRealQuery || texts[i] == trace::kStmtExecute ||
        texts[i] == trace::kStmtExecuteDirect)
      out.push_back(texts[i - 1]);
  return out;
}

const Client &Client::Get() {
  static const Client client = [] {
    Client c{};
    void *lib = dlopen(zeltest::clientLibrary().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      ADD_FAILURE() << dlerror();
      return c;
    }
    auto bind = [lib](auto &fn, const char *name) {
      // decltype(fn) is a reference type here, and the reference must come off before it can name
      // the pointer type to cast to.
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
      if (!fn) ADD_FAILURE() << "client library lacks " << name;
    };
    bind(c.init, "mysql_init");
    bind(c.options, "mysql_options");
    bind(c.real_connect, "mysql_real_connect");
    bind(c.close, "mysql_close");
    bind(c.query, "mysql_query");
    bind(c.real_query, "mysql_real_query");
    bind(c.store_result, "mysql_store_result");
    bind(c.num_fields, "mysql_num_fields");
    bind(c.fetch_row, "mysql_fetch_row");
    bind(c.fetch_lengths, "mysql_fetch_lengths");
    bind(c.free_result, "mysql_free_result");
    bind(c.error, "mysql_error");
    bind(c.real_escape_string, "mysql_real_escape_string");
    bind(c.get_option, "mysql_get_option");
    bind(c.character_set_name, "mysql_character_set_name");
    bind(c.get_server_version, "mysql_get_server_version");
    bind(c.thread_id, "mysql_thread_id");
    bind(c.get_parameters, "mysql_get_parameters");
    return c;
  }();
  return client;
}

std::string QueryValue(MYSQL *handle, const std::string &sql) {
  const Client &c = Client::Get();
  if (!handle) return "ERROR: no handle";
  if (c.query(handle, sql.c_str()) != 0) return std::string("ERROR: ") + c.error(handle);
  MYSQL_RES *res = c.store_result(handle);
  if (!res) return "";
  std::string value;
  if (MYSQL_ROW row = c.fetch_row(res)) {
    // The length bounds the value, so zero bytes inside it are kept.
    unsigned long *lengths = c.fetch_lengths(res);
    value = row[0] ? std::string(row[0], lengths[0]) : "NULL";
  }
  c.free_result(res);
  return value;
}

// The same prefix gives the same name throughout a process: "t" in process 4321 is "t_4321" each
// time.
std::string Unique(const std::string &prefix) { return prefix + "_" + std::to_string(getpid()); }

}  // namespace objenv
