// Binding of the MySQL client library: the table of its functions, filled by SQLInit, and the
// client handles counted so that the table never changes under one.
#include "mylib.h"

#include <stdio.h>
#include <string.h>

#include <mutex>

#include "mypool.h"

// The client functions in the order they are resolved.
#define ZEL_CLIENT_FUNCTIONS(X)                                                                 \
  X(mysql_affected_rows) X(mysql_close) X(mysql_error) X(mysql_fetch_field)                     \
  X(mysql_fetch_lengths) X(mysql_fetch_row) X(mysql_field_count) X(mysql_free_result)           \
  X(mysql_get_client_info) X(mysql_get_server_version) X(mysql_init) X(mysql_next_result)       \
  X(mysql_options) X(mysql_query) X(mysql_real_connect) X(mysql_real_escape_string)             \
  X(mysql_real_query) X(mysql_store_result) X(mysql_use_result) X(mysql_errno)                 \
  X(mysql_options4) X(mysql_more_results) X(mysql_stmt_attr_set)                               \
  X(mysql_stmt_bind_param) X(mysql_stmt_bind_result) X(mysql_stmt_close) X(mysql_stmt_errno)    \
  X(mysql_stmt_error) X(mysql_stmt_execute) X(mysql_stmt_fetch) X(mysql_stmt_fetch_column)      \
  X(mysql_stmt_field_count)                                                                     \
  X(mysql_stmt_free_result) X(mysql_stmt_init) X(mysql_stmt_more_results)                       \
  X(mysql_stmt_next_result) X(mysql_stmt_param_count) X(mysql_stmt_prepare)                     \
  X(mysql_stmt_result_metadata) X(mysql_stmt_store_result) X(mariadb_stmt_execute_direct)       \
  X(mysql_read_query_result) X(mysql_stmt_affected_rows) X(mariadb_get_infov)            \
  X(mysql_character_set_name)                  \
  X(mysql_reset_connection) X(mysql_ping) X(mysql_set_character_set) X(mysql_get_optionv)      \
  X(mysql_sqlstate) X(mysql_stmt_sqlstate) X(mysql_thread_id)                                \
  X(mysql_session_track_get_first) X(mysql_session_track_get_next) \
  X(mysql_get_ssl_cipher) X(mysql_stmt_reset) X(mysql_stmt_attr_get) X(mysql_eof)          \
  X(mariadb_cancel)

HMODULE hDLL = nullptr;

#define ZEL_DEFINE_ENTRY(fn) ClientFn<decltype(&::fn)> p##fn;
ZEL_CLIENT_FUNCTIONS(ZEL_DEFINE_ENTRY)
#undef ZEL_DEFINE_ENTRY

namespace {

// Client series whose C interface, MYSQL_FIELD layout and option numbers the layer was tested
// with. '#' stands for one decimal digit; the text must begin with the pattern. MariaDB
// Connector/C reports "3.<digit>."; MySQL's own 3.23 series is not it and stays out, as do the
// libmysqlclient series after 5.1, which renumbered options.
const char *const kClientVersions[] = {
    "5.1.",
    "3.#.",
};

bool MatchesVersionPattern(const char *pszVersion, const char *pszPattern) {
  for (; *pszPattern; ++pszPattern, ++pszVersion) {
    if (*pszPattern == '#') {
      if (*pszVersion < '0' || *pszVersion > '9') return false;
    } else if (*pszVersion != *pszPattern) {
      return false;
    }
  }
  return true;
}

// A binding under construction; it replaces the process-wide one only when complete, so a
// failed bind leaves connections of an earlier one working.
struct ClientTable {
#define ZEL_TABLE_MEMBER(fn) decltype(&::fn) fn;
  ZEL_CLIENT_FUNCTIONS(ZEL_TABLE_MEMBER)
#undef ZEL_TABLE_MEMBER
};

// Guards the table, hDLL and uOpenHandles. The table changes only while no client handle is
// open, so the calls made on a handle read it without the lock.
std::mutex gBindLock;
unsigned long uOpenHandles = 0;

template <typename T>
void Resolve(HMODULE hModule, T &entry, const char *pszName) {
  // Through the generic function type: the address is the function's own.
  entry = reinterpret_cast<T>(reinterpret_cast<void (*)()>(GetProcAddress(hModule, pszName)));
}

}  // namespace

bool IsSupportedClientVersion(const char *pszVersion) {
  if (!pszVersion) return false;
  for (const char *pszPattern : kClientVersions)
    if (MatchesVersionPattern(pszVersion, pszPattern)) return true;
  return false;
}

SQLResult SQLInit(char *pszVendorLib, char *pszResFile) {
  (void)pszResFile;
  // A null name would hand back the main program, which is no client library.
  // Each refusal leaves its reason where the loader finds it (GetLastModuleError); a failed
  // load leaves the dynamic loader's own.
  HMODULE hModule = pszVendorLib ? LoadLibraryA(pszVendorLib) : nullptr;
  if (!hModule) return ZEL_ERR_NOTLOADED;

  ClientTable t;
#define ZEL_RESOLVE(fn) Resolve(hModule, t.fn, #fn);
  ZEL_CLIENT_FUNCTIONS(ZEL_RESOLVE)
#undef ZEL_RESOLVE

  // mysql_next_result, mysql_store_result, mysql_use_result, mysql_errno, mysql_options4,
  // mysql_more_results, mysql_read_query_result, mysql_get_ssl_cipher, the prepared-statement
  // functions, the pool's (mysql_reset_connection, mysql_ping, mysql_set_character_set,
  // mysql_get_optionv), the diagnostics' and the session-tracking functions, mysql_eof and
  // mariadb_cancel are optional: their callers check for them.
  const struct {
    bool bBound;
    const char *pszName;
  } required[] = {{t.mysql_init != nullptr, "mysql_init"},
                  {t.mysql_real_connect != nullptr, "mysql_real_connect"},
                  {t.mysql_close != nullptr, "mysql_close"},
                  {t.mysql_query != nullptr, "mysql_query"},
                  {t.mysql_real_query != nullptr, "mysql_real_query"},
                  {t.mysql_fetch_field != nullptr, "mysql_fetch_field"},
                  {t.mysql_fetch_row != nullptr, "mysql_fetch_row"},
                  {t.mysql_fetch_lengths != nullptr, "mysql_fetch_lengths"},
                  {t.mysql_free_result != nullptr, "mysql_free_result"},
                  {t.mysql_real_escape_string != nullptr, "mysql_real_escape_string"},
                  {t.mysql_field_count != nullptr, "mysql_field_count"},
                  {t.mysql_affected_rows != nullptr, "mysql_affected_rows"},
                  {t.mysql_error != nullptr, "mysql_error"},
                  {t.mysql_get_server_version != nullptr, "mysql_get_server_version"},
                  {t.mysql_options != nullptr, "mysql_options"},
                  {t.mysql_get_client_info != nullptr, "mysql_get_client_info"}};
  char szWhy[256];
  for (const auto &fn : required) {
    if (fn.bBound) continue;
    snprintf(szWhy, sizeof szWhy, "the client library %s has no function %s", pszVendorLib,
             fn.pszName);
    SetLastModuleError(szWhy);
    return ZEL_ERR_NOTLOADED;
  }
  const char *pszClientVersion = t.mysql_get_client_info();
  if (!IsSupportedClientVersion(pszClientVersion)) {
    snprintf(szWhy, sizeof szWhy,
             "the client library %s is version %.40s; the driver works with 3.x and 5.1.x",
             pszVendorLib, pszClientVersion ? pszClientVersion : "(none)");
    SetLastModuleError(szWhy);
    return ZEL_ERR_NOTLOADED;
  }
  SetLastModuleError(nullptr);

  // Idle pooled sessions belong to no connection: they are closed rather than keep the bound
  // library from being replaced (their closing takes the lock itself).
  bool bOther;
  {
    std::lock_guard<std::mutex> lock(gBindLock);
    bOther = hDLL && hModule != hDLL && uOpenHandles != 0;
  }
  if (bOther) ClosePools();

  std::lock_guard<std::mutex> lock(gBindLock);
  // The same library again: its functions are the ones bound, and rewriting them would race
  // with the connections reading them.
  if (hModule == hDLL) return ZEL_OK;
  // Handles of the bound library would go on through another library's functions.
  if (uOpenHandles != 0) {
    snprintf(szWhy, sizeof szWhy,
             "another client library is bound and %lu of its handles are open; %s is bound once "
             "they are closed",
             uOpenHandles, pszVendorLib);
    SetLastModuleError(szWhy);
    return ZEL_ERR_NOTLOADED;
  }
  hDLL = hModule;
#define ZEL_COMMIT(fn) p##fn = t.fn;
  ZEL_CLIENT_FUNCTIONS(ZEL_COMMIT)
#undef ZEL_COMMIT
  return ZEL_OK;
}

MYSQL *OpenClientHandle() {
  std::lock_guard<std::mutex> lock(gBindLock);
  MYSQL *pHandle = pmysql_init(nullptr);
  if (pHandle) ++uOpenHandles;
  return pHandle;
}

void CloseClientHandle(MYSQL *pHandle) {
  if (!pHandle) return;
  pmysql_close(pHandle);
  std::lock_guard<std::mutex> lock(gBindLock);
  --uOpenHandles;
}

const MARIADB_CHARSET_INFO *HandleCharset(MYSQL *pHandle) {
  if (!pmariadb_get_infov) return nullptr;
  // The handle's set comes as the public MY_CHARSET_INFO, by name; the library's own entry of
  // that name (with its test of multi-byte characters) is then looked up by name. Names point
  // into the library's table, so the last answer serves the same name again.
  MY_CHARSET_INFO info;
  memset(&info, 0, sizeof info);
  if (pmariadb_get_infov(pHandle, MARIADB_CONNECTION_MARIADB_CHARSET_INFO, &info) != 0 ||
      !info.csname)
    return nullptr;
  thread_local const char *pszLastName = nullptr;
  thread_local const MARIADB_CHARSET_INFO *pLast = nullptr;
  if (info.csname == pszLastName) return pLast;
  const MARIADB_CHARSET_INFO *pCharset = nullptr;
  if (pmariadb_get_infov(nullptr, MARIADB_CHARSET_NAME, &pCharset, info.csname) != 0)
    pCharset = nullptr;
  pszLastName = info.csname;
  pLast = pCharset;
  return pCharset;
}

unsigned HandleServerStatus(MYSQL *pHandle) {
  unsigned int uStatus = 0;
  if (!pmariadb_get_infov ||
      pmariadb_get_infov(pHandle, MARIADB_CONNECTION_SERVER_STATUS, &uStatus) != 0)
    return 0;
  return uStatus;
}

bool IsUtf8mb4(MYSQL *pHandle) {
  const MARIADB_CHARSET_INFO *pCharset = HandleCharset(pHandle);
  return pCharset && pCharset->csname && strcmp(pCharset->csname, "utf8mb4") == 0;
}

bool SkipUnreadResult(MYSQL *pHandle) {
  // The one place the layer goes past the public interface: after a binary execution lost
  // track of a result too wide to number, the server sends that result without its column
  // descriptions (it takes them for known from the prepare answer), so the handle holds none
  // and mysql_use_result and mysql_store_result answer null without an error. The public calls
  // that read past a result do not do it here: closing a statement stops at the first row (a
  // binary row reads as an OK packet to a statement not in a result) and leaves the connection
  // out of step; mysql_reset_connection reads it past but drops the session (variables,
  // temporary tables, an open transaction); mysql_next_result refuses while a result is
  // pending. The library's own skipping is called, as freeing an unread result would, and the
  // handle marked ready as that does.
  const st_mariadb_methods *pMethods = pHandle->methods;
  if (!pMethods || !pMethods->db_skip_result) return false;
  pMethods->db_skip_result(pHandle);
  pHandle->status = MYSQL_STATUS_READY;
  return true;
}
