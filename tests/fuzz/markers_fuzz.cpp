// The statement marker scanner with literal assembly, as execute runs it: a statement with up
// to eight "?" and values of text, wide text or bytes, put together by getParamQuery over a
// handle whose server mode and character set the input picks, with the library's escape
// function replaced by an exact stand-in. Every literal must stay one quoted text: scanning the
// statement sent finds exactly the markers that were not replaced.
#include <stddef.h>
#include <stdint.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "escape_standin.h"
#include "fuzzinput.h"
#include "mycomm.h"
#include "mylib.h"
#include "mymarkers.h"
#include "myparam.h"

namespace {

unsigned long STDCALL ServerVersion(MYSQL *) { return 100611; }
unsigned long STDCALL MySqlVersion(MYSQL *) { return 80036; }

// The library's answers about the handle, as mariadb_get_infov gives them: the server's status
// and the character set the input picked.
unsigned g_serverStatus = 0;
const MARIADB_CHARSET_INFO *g_charset = nullptr;
my_bool STDCALL Info(MYSQL *, enum mariadb_value value, void *arg, ...) {
  switch (value) {
    case MARIADB_CONNECTION_SERVER_STATUS:
      *static_cast<unsigned int *>(arg) = g_serverStatus;
      return 0;
    case MARIADB_CONNECTION_MARIADB_CHARSET_INFO: {
      MY_CHARSET_INFO *pInfo = static_cast<MY_CHARSET_INFO *>(arg);
      memset(pInfo, 0, sizeof *pInfo);
      pInfo->number = g_charset->nr;
      pInfo->csname = g_charset->csname;
      pInfo->name = g_charset->name;
      pInfo->mbminlen = g_charset->char_minlen;
      pInfo->mbmaxlen = g_charset->char_maxlen;
      return 0;
    }
    case MARIADB_CHARSET_NAME:
      *static_cast<const MARIADB_CHARSET_INFO **>(arg) = g_charset;
      return 0;
    default:
      return 1;
  }
}

size_t CountMarkers(const char *text, size_t len, const MarkerRules &rules) {
  MarkerScanner scanner(text, len, rules);
  size_t n = 0;
  while (scanner.next() != len) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzzinput::Input in{data, size};
  const uint8_t mode = in.Byte();
  const unsigned params = in.Byte() % 9;

  pmysql_real_escape_string = escape_standin::RealEscapeString;
  pmysql_get_server_version = (mode & 4) ? MySqlVersion : ServerVersion;
  MYSQL handle;
  memset(&handle, 0, sizeof handle);
  handle.server_status = (mode & 1) ? SERVER_STATUS_NO_BACKSLASH_ESCAPES : 0;
  handle.charset = escape_standin::Charset((mode >> 1) & 3);
  // The driver asks the library through its public call; the stand-in escaping reads the handle.
  pmariadb_get_infov = Info;
  g_serverStatus = handle.server_status;
  g_charset = handle.charset;

  std::vector<char> sql = in.Until(0);
  sql.push_back(0);
  MYSQLConnection conn;
  conn.pConnection = &handle;
  conn.iUnicodeConnection = (mode & 8) ? 1 : 0;
  auto *command = new MYSQLCommand();
  command->AddRef();
  command->setConnection(&conn);
  command->pszSQL = strdup(sql.data());
  command->uParams = static_cast<unsigned short>(params);
  if (params) command->describeParameters();

  for (unsigned i = 0; i < params && command->pParamList; ++i) {
    const uint8_t kind = in.Byte();
    std::vector<char> value = in.Until(0);
    const uint32_t len = static_cast<uint32_t>(value.size());
    value.push_back(0);
    value.push_back(0);
    if (kind % 4 == 0) {
      command->setParameter(i + 1, 0, paramIN, ltBLOB, subBINARY, 0, 0, len, value.data(), 0);
    } else if (kind % 4 == 1) {
      std::vector<unsigned short> wide =
          fuzzinput::Wide(reinterpret_cast<const uint8_t *>(value.data()), len);
      command->setParameter(i + 1, 0, paramIN, ltWIDESTRING, 0, 0, 0,
                            static_cast<uint32_t>(wide.size() * 2), wide.data(), 0);
    } else if (kind % 4 == 2) {
      command->setParameter(i + 1, 0, paramIN, ltSTRING, 0, 0, 0, len, value.data(), 0);
    } else {
      command->setParameter(i + 1, 0, paramIN, ltSTRING, 0, 0, 0, 0, nullptr, 1);
    }
  }

  char *sent = nullptr;
  uint32_t sentLen = 0;
  if (command->uBoundParams == params &&
      command->getParamQuery(&sent, &sentLen) == ZEL_OK) {
    if (!sent || strlen(sent) != sentLen) __builtin_trap();
    MarkerRules rules;
    rules.bNoBackslashEscapes = (mode & 1) != 0;
    rules.uServerVersion = static_cast<uint32_t>(pmysql_get_server_version(&handle));
    rules.bMariaDB = rules.uServerVersion >= 100000;
    if (handle.charset->char_maxlen > 1)
      rules.pfMbValid = handle.charset->mb_valid;
    else
      rules.pszHighBlanks = HighBlanksOf(handle.charset->csname);
    const size_t before = CountMarkers(command->pszSQL, strlen(command->pszSQL), rules);
    const size_t after = CountMarkers(sent, sentLen, rules);
    // A value that left its quotes would move, hide or add markers.
    if (after != (before > params ? before - params : 0)) __builtin_trap();
  }
  free(sent);
  command->Release();
  conn.pConnection = nullptr;  // not the library's: nothing to close
  return 0;
}
