// The connection-string settings table, its walk at connect and the application of the values.
#include "mysettings.h"

#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "flagtext.h"
#include "myerror.h"
#include "myhosts.h"
#include "mylib.h"
#include "myrepl.h"
#include "wideutils.h"

// ParseNumber stores a word's position in its list as the field's value, and that value is later
// compared with constants such as smVerifyFull and smVerifyCa. The order of the words must
// therefore follow those constants; a word inserted in the middle would shift the meaning of the
// ones after it. The null ends the list for the loops that walk it.
const char *const kSslModeChoices[] = {"verify-full", "verify-ca", "required", nullptr};
// Here too the position is the stored value: the row's default rcStore has to be the position of
// "Store".
const char *const kResultModeChoices[] = {"Store", "Stream", "Cursor", nullptr};
const char *const kTargetSessionChoices[] = {"any",     "read-write", "read-only",
                                             "primary", "replica",    "prefer-replica",
                                             nullptr};

namespace {
// Only the 26 ASCII capitals change, whatever the process locale, so the bytes of a UTF-8
// character above 127 compare exactly as they are.
inline char FoldAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
}  // namespace

bool EqualsIgnoreCase(const char *a, const char *b) {
  // The loop ends at the first difference or at the end of the shorter text.
  for (; *a && *b; ++a, ++b)
    if (FoldAscii(*a) != FoldAscii(*b)) return false;
  // Both texts must have ended together: "SslCa" against "SslCaPath" leaves the loop with 0 on one
  // side and 'P' on the other, and is no match.
  return *a == *b;
}

// For a piece of a longer text: pText needs no ending zero, since only uLen bytes of it are read,
// while pszName must have one.
bool EqualsIgnoreCase(const char *pText, size_t uLen, const char *pszName) {
  // The test for the name's own end comes before the comparison, so a name shorter than uLen is
  // never read past its zero.
  for (size_t i = 0; i < uLen; ++i)
    if (!pszName[i] || FoldAscii(pText[i]) != FoldAscii(pszName[i])) return false;
  // The name has to end where the piece does. With uLen 5, "SslCa" matches the name SslCa but not
  // SslCaPath, whose byte 5 is 'P'. A piece of length 0 matches only an empty name.
  return pszName[uLen] == 0;
}

namespace {

// A certificate, key or option file the library would otherwise fail on later, or worse, skip.
bool CheckReadableFile(const char *pszKey, const char *pszValue, OwnMessage &error) {
  // Opening is not enough to accept the file; one byte is read as well. The check holds only for
  // this moment, as the library opens the file by itself later.
  FILE *f = fopen(pszValue, "rb");
  if (!f) {
    error.set("%s: cannot read \"%s\": %s", pszKey, pszValue, strerror(errno));
    return false;
  }
  // A folder opens on Linux and fails only at the first read.
  char c;
  // No byte read is still accepted when the stream has no error: that is an empty file at its end,
  // not an unreadable one.
  bool bRead = fread(&c, 1, 1, f) == 1 || !ferror(f);
  // Kept before fclose, which may change errno; the message below would otherwise give the wrong
  // reason.
  int iError = errno;
  fclose(f);
  if (!bRead) error.set("%s: cannot read \"%s\": %s", pszKey, pszValue, strerror(iError));
  return bRead;
}

// Tries only to open the folder. What is in it is not looked at, so an empty folder passes.
bool CheckReadableFolder(const char *pszKey, const char *pszValue, OwnMessage &error) {
  DIR *d = opendir(pszValue);
  if (!d) {
    error.set("%s: cannot read the folder \"%s\": %s", pszKey, pszValue, strerror(errno));
    return false;
  }
  closedir(d);
  return true;
}

// name:value pairs joined by ';'; an empty element (a trailing ';') is allowed.
bool CheckAttributes(const char *pszKey, const char *pszValue, OwnMessage &error) {
  // Each pass handles one element and steps over its ';'. In "team:billing;stage:test" the first
  // element has 12 bytes, so p moves on by 13 to "stage"; the last has no ';' and p stops on the
  // ending zero.
  for (const char *p = pszValue; *p;) {
    const char *end = strchr(p, ';');
    size_t uLen = end ? static_cast<size_t>(end - p) : strlen(p);
    // The first colon divides name from value, as it does in ApplyAttributes, so a value may hold
    // more of them: "a:b:c" is the name a with the value b:c. The search is bounded by uLen so
    // that a colon of the next element is not taken for this one's.
    const char *colon = static_cast<const char *>(memchr(p, ':', uLen));
    // The library refuses an empty value as well as an empty name.
    if (uLen > 0 && (!colon || colon == p || colon == p + uLen - 1)) {
      error.set("%s: \"%.*s\" is not a name:value pair", pszKey, static_cast<int>(uLen), p);
      return false;
    }
    p += uLen + (end ? 1 : 0);
  }
  return true;
}

// Only tests the words: the parsed states in uStates are dropped, and the settings keep the text
// itself. szBad receives the word that the message names.
bool CheckNodeStates(const char *pszKey, const char *pszValue, OwnMessage &error) {
  unsigned uStates = 0;
  char szBad[64];
  if (ParseNodeStates(pszValue, &uStates, szBad, sizeof szBad)) return true;
  error.set("%s: \"%s\" is not a node state (Synced, Donor, Desynced, Joined)", pszKey, szBad);
  return false;
}

// Plugins that never send the password as it is; with AllowCleartextPassword=0 on an
// unencrypted connection the library may use only these (and a DefaultAuth of them or of one's
// own). mysql_clear_password and dialog (which PAM logins use) send it in clear text.
const char kNonCleartextPlugins[] =
    "mysql_native_password,mysql_old_password,client_ed25519,caching_sha2_password,"
    "sha256_password,auth_gssapi_client,parsec";
const char *const kCleartextPlugins[] = {"mysql_clear_password", "dialog", nullptr};
// Built into the library: found whatever PluginDir says.
const char *const kBuiltInPlugins[] = {"mysql_native_password", "mysql_old_password", nullptr};

// An exact comparison, upper and lower case being different, over a list that must end with null.
bool IsOneOf(const char *pszName, const char *const *ppNames) {
  for (; *ppNames; ++ppNames)
    if (strcmp(pszName, *ppNames) == 0) return true;
  return false;
}

bool IsCleartextPlugin(const char *pszName) { return IsOneOf(pszName, kCleartextPlugins); }

// The plugins the library knows by name (some as files of its own plugin folder).
bool IsKnownPlugin(const char *pszName) {
  // The clear-text names have a list of their own, so they are tested first; the rest are looked
  // up in the same comma-separated text that ApplyConnectionSettings hands to the library, which
  // keeps the two uses in step.
  if (IsCleartextPlugin(pszName)) return true;
  size_t uLen = strlen(pszName);
  for (const char *p = kNonCleartextPlugins; *p;) {
    const char *end = strchr(p, ',');
    size_t n = end ? static_cast<size_t>(end - p) : strlen(p);
    // The lengths are compared before the bytes, so the beginning of a listed name is no match:
    // "mysql" is not taken for mysql_native_password.
    if (n == uLen && strncmp(p, pszName, n) == 0) return true;
    p += n + (end ? 1 : 0);
  }
  return false;
}

// The name goes into a file name (PluginDir/name.so): identifier characters only.
bool CheckPluginName(const char *pszKey, const char *pszValue, OwnMessage &error) {
  // Refusing '/' and '.' keeps the file that CheckDefaultAuth opens inside PluginDir, and refusing
  // ',' keeps the name a single entry when it is appended to the list of allowed plugins. An empty
  // name would pass, but ReadConnectionSettings skips empty values before any check.
  for (const char *p = pszValue; *p; ++p) {
    char c = *p;
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) {
      error.set("%s: \"%.40s\" is not a plugin name (letters, digits and _)", pszKey, pszValue);
      return false;
    }
  }
  return true;
}

// The value is digits (with a sign) by now; strtoll saturates where it would overflow.
bool CheckPoolSize(const char *pszKey, const char *pszValue, long long iLeast,
                   OwnMessage &error) {
  // The bound is tested on the text, not on the int32_t already stored in the settings.
  // ParseNumber must have accepted the text first, since strtoll by itself would read "12x" as 12.
  long long iValue = strtoll(pszValue, nullptr, 10);
  if (iValue >= iLeast && iValue <= kMaxSettingCount) return true;
  error.set("%s: %.40s is not between %lld and %d", pszKey, pszValue, iLeast,
            static_cast<int>(kMaxSettingCount));
  return false;
}

bool CheckMaxPoolSize(const char *pszKey, const char *pszValue, OwnMessage &error) {
  // A pool needs room for at least one session, whereas the minimum below may be 0.
  return CheckPoolSize(pszKey, pszValue, 1, error);
}

bool CheckMinPoolSize(const char *pszKey, const char *pszValue, OwnMessage &error) {
  return CheckPoolSize(pszKey, pszValue, 0, error);
}

// The rows a server-side cursor sends at once are what the client holds of its result.
constexpr long long kMaxFetchSize = 1000000;

bool CheckFetchSize(const char *pszKey, const char *pszValue, OwnMessage &error) {
  // Read from the text again, as in CheckPoolSize; 0 and negative numbers, which ParseNumber lets
  // through for a count, are refused here.
  long long iValue = strtoll(pszValue, nullptr, 10);
  if (iValue >= 1 && iValue <= kMaxFetchSize) return true;
  error.set("%s: %.40s is not between 1 and %lld", pszKey, pszValue, kMaxFetchSize);
  return false;
}

// A plugin the library does not know by name must be a file of PluginDir; one of its own
// that is not built in must be there too when PluginDir moves the folder.
bool CheckDefaultAuth(const ConnectionSettings &settings, OwnMessage &error) {
  // Needs two fields at once, so it cannot be the check of a single row: ReadConnectionSettings
  // calls it after its walk, when both DefaultAuth and PluginDir have been read, in whatever order
  // the string gave them.
  const char *pszName = settings.szDefaultAuth;
  if (!pszName[0] || IsOneOf(pszName, kBuiltInPlugins)) return true;
  // Without PluginDir the known names are enough. With it, DefaultAuth=client_ed25519 is looked
  // for as client_ed25519.so in that folder, although the library knows the name.
  if (!settings.szPluginDir[0]) {
    if (IsKnownPlugin(pszName)) return true;
    error.set("DefaultAuth: \"%s\" is not a plugin the client library knows; a plugin of "
              "your own needs PluginDir with %s.so in it",
              pszName, pszName);
    return false;
  }
  char szPath[2 * kSettingTextMax + 8];
  snprintf(szPath, sizeof szPath, "%s/%s.so", settings.szPluginDir, pszName);
  FILE *f = fopen(szPath, "rb");
  if (f) {
    fclose(f);
    return true;
  }
  error.set("DefaultAuth: PluginDir has no %s.so", pszName);
  return false;
}

// For rows that are no enumeration: ppChoices then points at an empty list instead of being null.
const char *const kNoChoices[] = {nullptr};

// Fills two columns of a row, the option's number and its name as text, so the two cannot drift
// apart. A row without a single option of its own writes kNoLibOption and a text by hand.
#define ZEL_OPTION(o) o, #o
// Offset and size of the field, through which the constructor, ReadConnectionSettings and
// ApplyConnectionSettings reach it without knowing its name. A row of a number kind must name an
// int32_t field and a text or path row a char array, because the code casts by eKind alone.
#define ZEL_FIELD(f) offsetof(ConnectionSettings, f), sizeof(ConnectionSettings::f)

}  // namespace

// key, kind, client-library option, field, default, choices, check, turns on TLS, example,
// meaning.
const SettingRow kSettingRows[] = {
    {"SslCa", skPath, ZEL_OPTION(MYSQL_OPT_SSL_CA), ZEL_FIELD(szSslCa), -1, kNoChoices,
     CheckReadableFile, true, "SslCa=/etc/zel/ca.pem",
     "file of trusted CA certificates the server's certificate is verified against"},
    {"SslCaPath", skPath, ZEL_OPTION(MYSQL_OPT_SSL_CAPATH), ZEL_FIELD(szSslCaPath), -1,
     kNoChoices, CheckReadableFolder, true, "SslCaPath=/etc/zel/cas",
     "folder of trusted CA certificates (hashed names, as `openssl rehash` makes them)"},
    {"SslCert", skPath, ZEL_OPTION(MYSQL_OPT_SSL_CERT), ZEL_FIELD(szSslCert), -1, kNoChoices,
     CheckReadableFile, true, "SslCert=/etc/zel/client.pem",
     "client certificate, for servers that require one"},
    {"SslKey", skPath, ZEL_OPTION(MYSQL_OPT_SSL_KEY), ZEL_FIELD(szSslKey), -1, kNoChoices,
     CheckReadableFile, true, "SslKey=/etc/zel/client.key",
     "private key of the client certificate"},
    {"SslCrl", skPath, ZEL_OPTION(MYSQL_OPT_SSL_CRL), ZEL_FIELD(szSslCrl), -1, kNoChoices,
     CheckReadableFile, true, "SslCrl=/etc/zel/revoked.pem",
     "certificate revocation list checked during verification"},
    {"SslCipher", skText, ZEL_OPTION(MYSQL_OPT_SSL_CIPHER), ZEL_FIELD(szSslCipher), -1,
     kNoChoices, nullptr, true, "SslCipher=ECDHE-RSA-AES256-GCM-SHA384",
     "allowed ciphers, in OpenSSL's cipher list form"},
    {"TlsVersion", skText, ZEL_OPTION(MARIADB_OPT_TLS_VERSION), ZEL_FIELD(szTlsVersion), -1,
     kNoChoices, nullptr, true, "TlsVersion=\"TLSv1.2,TLSv1.3\"",
     "allowed protocol versions, comma-separated (so the value is quoted)"},
    {"SslMode", skEnumeration, kNoLibOption,
     "MYSQL_OPT_SSL_ENFORCE, MYSQL_OPT_SSL_VERIFY_SERVER_CERT", ZEL_FIELD(eSslMode), -1,
     kSslModeChoices, nullptr, true, "SslMode=verify-ca",
     "`verify-full` (the default when encrypted: chain and host name), `verify-ca` (chain "
     "only), `required` (encrypted, the server not verified)"},
    {"Socket", skPath, kNoLibOption, "`unix_socket` of mysql_real_connect", ZEL_FIELD(szSocket),
     -1, kNoChoices, nullptr, false, "Socket=/run/mysqld/mysqld.sock",
     "unix socket file, used when the host is `localhost` or empty"},
    {"ReadTimeout", skSeconds, ZEL_OPTION(MYSQL_OPT_READ_TIMEOUT), ZEL_FIELD(iReadTimeout), -1,
     kNoChoices, nullptr, false, "ReadTimeout=30",
     "seconds a read from the server may block before it fails (0: no limit)"},
    {"WriteTimeout", skSeconds, ZEL_OPTION(MYSQL_OPT_WRITE_TIMEOUT), ZEL_FIELD(iWriteTimeout),
     -1, kNoChoices, nullptr, false, "WriteTimeout=30",
     "seconds a write to the server may block before it fails (0: no limit)"},
    {"InitCommand", skText, ZEL_OPTION(MYSQL_INIT_COMMAND), ZEL_FIELD(szInitCommand), -1,
     kNoChoices, nullptr, false, "InitCommand=\"SET time_zone='+00:00', sql_mode='ANSI'\"",
     "one statement run after every connect (quoted when it holds a comma)"},
    {"LocalInfile", skFlag, ZEL_OPTION(MYSQL_OPT_LOCAL_INFILE), ZEL_FIELD(iLocalInfile), 0,
     kNoChoices, nullptr, false, "LocalInfile=1",
     "`1` lets `LOAD DATA LOCAL INFILE` read client files; `0` (the default) refuses it"},
    {"MultiStatements", skFlag, kNoLibOption, "CLIENT_MULTI_STATEMENTS",
     ZEL_FIELD(iMultiStatements), 0, kNoChoices, nullptr, false, "MultiStatements=1",
     "`1` lets one text hold several statements separated by `;`; `0` is the default"},
    {"ConnectAttributes", skText, kNoLibOption, "MYSQL_OPT_CONNECT_ATTR_ADD",
     ZEL_FIELD(szConnectAttributes), -1, kNoChoices, CheckAttributes, false,
     "ConnectAttributes=team:billing;stage:test",
     "connection attributes the server shows, `name:value` pairs joined by `;`"},
    {"OptionFile", skPath, ZEL_OPTION(MYSQL_READ_DEFAULT_FILE), ZEL_FIELD(szOptionFile), -1,
     kNoChoices, CheckReadableFile, false, "OptionFile=/etc/zel/client.cnf",
     "option file the client library reads its `[client]` keys from (see below)"},
    {"OptionGroup", skText, ZEL_OPTION(MYSQL_READ_DEFAULT_GROUP), ZEL_FIELD(szOptionGroup), -1,
     kNoChoices, nullptr, false, "OptionGroup=zelapp",
     "a further group of the option file read after `[client]`"},
    {"ResultMode", skEnumeration, kNoLibOption,
     "mysql_store_result, mysql_use_result, or STMT_ATTR_CURSOR_TYPE", ZEL_FIELD(eResultMode),
     rcStore, kResultModeChoices, nullptr, false, "ResultMode=Stream",
     "`Store` (the default): each result is read whole before its first row; `Stream`: one "
     "row at a time from the network; `Cursor`: a server-side cursor, `FetchSize` rows a "
     "round trip, needs \"prepare sql\" (see Reading results below)"},
    {"FetchSize", skCount, kNoLibOption, "STMT_ATTR_PREFETCH_ROWS", ZEL_FIELD(iFetchSize), 100,
     kNoChoices, CheckFetchSize, false, "FetchSize=1000",
     "rows a server-side cursor (`ResultMode=Cursor`) sends per round trip, 1 to 1000000; 100 "
     "is the default"},
    {"StatementTimeout", skDecimalSeconds, kNoLibOption,
     "`max_statement_time` (MariaDB) or `max_execution_time` (MySQL), set after login",
     ZEL_FIELD(iStatementTimeoutMs), 0, kNoChoices, nullptr, false, "StatementTimeout=2.5",
     "seconds a statement may run on the server before the server ends it, fractions allowed; "
     "`0` (the default): no limit"},
    {"BinaryAsText", skFlag, kNoLibOption, "the column descriptions", ZEL_FIELD(iBinaryAsText), 0,
     kNoChoices, nullptr, false, "BinaryAsText=1",
     "`1` describes BINARY and VARBINARY results as text, and text blobs of a binary collation "
     "(`JSON`, `TEXT ... _bin`) as binary blobs, as before; `0` (the default) describes the "
     "first as `ltBYTES` and `ltVARBYTES`, the second as memo blobs"},
    {"LoadBalance", skFlag, kNoLibOption, "order of the host list", ZEL_FIELD(iLoadBalance), 0,
     kNoChoices, nullptr, false, "LoadBalance=1",
     "`1` tries the hosts of a host list in a random order drawn anew for each connect; `0` "
     "(the default) in the order written"},
    {"ClusterNodeState", skText, kNoLibOption, "`wsrep_local_state_comment`, read after login",
     ZEL_FIELD(szClusterNodeState), -1, kNoChoices, CheckNodeStates, false,
     "ClusterNodeState=Synced;Donor",
     "Galera node states a host may be in to be kept (`Synced`, `Donor`, `Desynced`, "
     "`Joined`, joined by `;`); a host in another state is passed over, a server that is no "
     "cluster node is refused"},
    {"MetaData", skFlag, kNoLibOption, "`getSQLMetaData` of the connection", ZEL_FIELD(iMetaData),
     1, kNoChoices, nullptr, false, "MetaData=0",
     "`1` (the default) gives the connection its metadata object (the command type "
     "\"ZEL.MetaData\", read from information_schema); `0` refuses it with 5, as before there "
     "was one"},
    {"Pooling", skFlag, kNoLibOption, "disconnect keeps the session (mysql_reset_connection)",
     ZEL_FIELD(iPooling), 0, kNoChoices, nullptr, false, "Pooling=1",
     "`1` takes sessions from a pool of the process and gives them back at disconnect (see "
     "Connection pooling below); `0` (the default) opens and closes one each time"},
    {"MaxPoolSize", skCount, kNoLibOption, "the pool", ZEL_FIELD(iMaxPoolSize), 100, kNoChoices,
     CheckMaxPoolSize, false, "MaxPoolSize=20",
     "sessions a pool may have open at once, 1 to 100000 (default 100); a connect beyond "
     "waits up to the connect time-out"},
    {"MinPoolSize", skCount, kNoLibOption, "the pool", ZEL_FIELD(iMinPoolSize), 0, kNoChoices,
     CheckMinPoolSize, false, "MinPoolSize=2",
     "sessions a pool keeps open past their idle time, 0 (the default) to MaxPoolSize"},
    {"ConnectionIdleTimeout", skSeconds, kNoLibOption, "the pool", ZEL_FIELD(iIdleTimeout), 300,
     kNoChoices, nullptr, false, "ConnectionIdleTimeout=60",
     "seconds an idle pooled session is kept (default 300; 0: no limit)"},
    {"ConnectionLifetime", skSeconds, kNoLibOption, "the pool", ZEL_FIELD(iLifetime), 0,
     kNoChoices, nullptr, false, "ConnectionLifetime=3600",
     "seconds after its opening a pooled session is closed instead of reused (0, the default: "
     "no limit)"},
    {"PluginDir", skPath, ZEL_OPTION(MYSQL_PLUGIN_DIR), ZEL_FIELD(szPluginDir), -1, kNoChoices,
     CheckReadableFolder, false, "PluginDir=/usr/lib/x86_64-linux-gnu/libmariadb3/plugin",
     "folder of the client library's authentication plugins (its own when not given)"},
    {"DefaultAuth", skText, ZEL_OPTION(MYSQL_DEFAULT_AUTH), ZEL_FIELD(szDefaultAuth), -1,
     kNoChoices, CheckPluginName, false, "DefaultAuth=client_ed25519",
     "authentication plugin to try first; one the library does not know needs PluginDir "
     "holding `name.so`"},
    {"AllowCleartextPassword", skFlag, kNoLibOption, "MARIADB_OPT_RESTRICTED_AUTH",
     ZEL_FIELD(iAllowCleartext), 0, kNoChoices, nullptr, false, "AllowCleartextPassword=1",
     "`1` lets the server ask for the password in clear text (`mysql_clear_password`, "
     "`dialog`: PAM users) over an unencrypted connection; `0` (the default) refuses it there"},
    {"ServerPublicKey", skPath, ZEL_OPTION(MYSQL_SERVER_PUBLIC_KEY), ZEL_FIELD(szServerPublicKey),
     -1, kNoChoices, CheckReadableFile, false, "ServerPublicKey=/etc/zel/server-rsa.pem",
     "the server's RSA public key (PEM), for `caching_sha2_password` and `sha256_password` "
     "logins over an unencrypted connection"},
    {"TargetSession", skEnumeration, kNoLibOption,
     "`@@global.read_only` and the replication state, read after login",
     ZEL_FIELD(eTargetSession), tsAny, kTargetSessionChoices, nullptr, false,
     "TargetSession=read-only",
     "the kind of server a host of the host list must be to be kept: `any` (the default), "
     "`read-write`, `read-only`, `primary`, `replica`, `prefer-replica` (see Replication "
     "below)"},
    {"ReplicaWaitTimeout", skSeconds, kNoLibOption, "`MASTER_GTID_WAIT` before a statement",
     ZEL_FIELD(iReplicaWaitTimeout), -1, kNoChoices, nullptr, false, "ReplicaWaitTimeout=5",
     "read-your-writes: a reading session waits up to this many seconds for its replica to "
     "apply what the same driver object's writing sessions wrote (0, the default: no waiting; "
     "see Replication below)"},
    {"UnsignedAsSigned", skFlag, kNoLibOption, "the column descriptions",
     ZEL_FIELD(iUnsignedAsSigned), 0, kNoChoices, nullptr, false, "UnsignedAsSigned=1",
     "`1` describes unsigned integer columns with the signed type of their size, as before (a "
     "value beyond it answers 6); `0` (the default) with a type that holds every value "
     "(`ltINT16` for `TINYINT UNSIGNED` up to `ltBCD` for `BIGINT UNSIGNED`)"},
    {"TimestampFraction", skFlag, kNoLibOption, "`fraction` of timestamps",
     ZEL_FIELD(iTimestampFraction), 1, kNoChoices, nullptr, false, "TimestampFraction=0",
     "`1` (the default): timestamps read and send their milliseconds in `fraction`; `0` reads "
     "0 and sends whole seconds, as before"},
    {"TimeAsText", skFlag, kNoLibOption, "the column descriptions", ZEL_FIELD(iTimeAsText), 0,
     kNoChoices, nullptr, false, "TimeAsText=1",
     "`1` describes TIME columns as text, the server's (`-838:59:59`), so that every value "
     "reads; `0` (the default) as `ltTIME`, which holds a time of day only"},
    {"IgnoreUnknownSettings", skFlag, kNoLibOption, "the connection string",
     ZEL_FIELD(iIgnoreUnknownSettings), 0, kNoChoices, nullptr, false,
     "IgnoreUnknownSettings=1",
     "`1` passes over keys this driver does not know (a string shared among drivers); `0` (the "
     "default) refuses them with 9, naming the nearest known key"},
    {"TraceFile", skPath, kNoLibOption, "the trace file, written by the driver",
     ZEL_FIELD(szTraceFile), -1, kNoChoices, nullptr, false, "TraceFile=/tmp/zel-trace.log",
     "appends every trace record to this file (created with mode 0600): time, the server's "
     "connection id, category, duration of statements and library calls, text (see Tracing "
     "below); without it the environment's `ZELMYSQL_TRACE` names the file"},
    {"TraceValues", skFlag, kNoLibOption, "the trace file", ZEL_FIELD(iTraceValues), 0,
     kNoChoices, nullptr, false, "TraceValues=1",
     "`1` writes statements into the trace file with their parameter values; `0` (the "
     "default) with their `?` markers instead"},
};

// Counted here, where the length of the array is known from its rows.
const size_t kSettingRowCount = sizeof kSettingRows / sizeof kSettingRows[0];

// Texts start empty and numbers at their row's default. A default of -1 stands for "not given":
// ApplyConnectionSettings passes no negative number on, which leaves the library's own default in
// force.
ConnectionSettings::ConnectionSettings() {
  // Also clears what no row describes, such as bTlsAsked. It requires a struct of plain data: a
  // member with a constructor or a virtual function would be wiped by it.
  memset(this, 0, sizeof *this);
  for (const SettingRow &row : kSettingRows)
    if (row.eKind != skText && row.eKind != skPath)
      *reinterpret_cast<int32_t *>(reinterpret_cast<char *>(this) + row.uOffset) = row.iDefault;
}

namespace {

// The number kinds; false with the message set.
bool ParseNumber(const SettingRow &row, const char *pszValue, int32_t *piValue,
                 OwnMessage &error) {
  // Each kind either stores its value and returns true, or sets a message that names the key and
  // returns false with *piValue left as it was. Texts and paths do not belong here and end in the
  // default case, without a message.
  switch (row.eKind) {
    case skSeconds:
    case skCount: {
      const char *p = pszValue;
      // A sign is accepted for both kinds at first, so that "-5" gets a message about its range
      // instead of being called no number. A lone "-" has no digits and is refused as no number.
      bool bNegative = *p == '-';
      if (bNegative) ++p;
      int64_t iValue = 0;
      bool bDigits = *p != 0;
      for (; *p; ++p) {
        if (*p < '0' || *p > '9') {
          bDigits = false;
          break;
        }
        // Stops growing once past the limit: a text of any length cannot overflow the sum, while
        // the value stays above the limit for the test further down. The loop itself goes on, so a
        // letter after many digits is still found.
        if (iValue <= kMaxSettingSeconds) iValue = iValue * 10 + (*p - '0');
      }
      if (!bDigits) {
        error.set("%s: \"%.40s\" is not a whole number%s", row.pszKey, pszValue,
                  row.eKind == skSeconds ? " of seconds" : "");
        return false;
      }
      // A count's bounds are its row's check.
      if (row.eKind == skCount) {
        *piValue = static_cast<int32_t>(bNegative ? -iValue : iValue);
        return true;
      }
      // "-0" is let through and stored as 0.
      if (bNegative && iValue != 0) {
        error.set("%s: %.40s is negative; a time-out is 0 or more seconds", row.pszKey,
                  pszValue);
        return false;
      }
      if (iValue > kMaxSettingSeconds) {
        error.set("%s: %.40s is more than %d seconds", row.pszKey, pszValue,
                  static_cast<int>(kMaxSettingSeconds));
        return false;
      }
      *piValue = static_cast<int32_t>(iValue);
      return true;
    }
    // Flags are stored as exactly 0 or 1, which the tests elsewhere rely on when they compare with
    // 1.
    case skFlag:
      // The words of the connection properties' flags too (flagtext.h).
      switch (ParseFlagText(pszValue)) {
        case kFlagOff:
          *piValue = 0;
          return true;
        case kFlagOn:
          *piValue = 1;
          return true;
        default:
          error.set("%s: \"%.40s\" is not 0 or 1", row.pszKey, pszValue);
          return false;
      }
    case skEnumeration: {
      // Case is ignored and the position becomes the value: SslMode=VERIFY-CA matches the second
      // word and stores 1.
      for (int32_t i = 0; row.ppChoices[i]; ++i)
        if (EqualsIgnoreCase(pszValue, row.ppChoices[i])) {
          *piValue = i;
          return true;
        }
      // Starts as an empty text because strncat looks for the end of what is already there.
      char szChoices[256] = "";
      for (int32_t i = 0; row.ppChoices[i]; ++i) {
        // strncat's limit does not count the zero it adds, hence the 1 taken off the room left; a
        // list too long for the buffer is cut.
        if (i > 0) strncat(szChoices, ", ", sizeof szChoices - strlen(szChoices) - 1);
        strncat(szChoices, row.ppChoices[i], sizeof szChoices - strlen(szChoices) - 1);
      }
      error.set("%s: \"%.40s\" is not one of %s", row.pszKey, pszValue, szChoices);
      return false;
    }
    case skDecimalSeconds: {
      // Whole seconds, then at most three decimals: milliseconds.
      const char *p = pszValue;
      if (*p == '-') {
        error.set("%s: %.40s is negative; a time-out is 0 or more seconds", row.pszKey,
                  pszValue);
        return false;
      }
      // The digits before and after the point are gathered into one number, which is scaled to
      // milliseconds at the end. "2.5" gives 25 with iDecimals 1, then two multiplications by 10
      // make 2500.
      int64_t iMs = 0;
      // iDecimals is -1 until the point is met and counts the decimals after it. A second point
      // finds it at 0 or more and falls through to the refusal.
      int iDigits = 0, iDecimals = -1;
      bool bOk = true;
      for (; *p && bOk; ++p) {
        if (*p == '.' && iDecimals < 0) {
          iDecimals = 0;
        } else if (*p >= '0' && *p <= '9') {
          ++iDigits;
          // The fourth decimal is refused even when it is a zero: "2.5000" is no valid value,
          // "2.500" is.
          if (iDecimals >= 0 && ++iDecimals > 3) bOk = false;
          // As with whole seconds, the sum stops growing past the limit, so that many digits
          // cannot overflow it.
          if (iMs <= int64_t(kMaxSettingSeconds) * 1000) iMs = iMs * 10 + (*p - '0');
        } else {
          bOk = false;
        }
      }
      // Without the digit count a lone "." would read as 0. One side of the point may be empty:
      // ".5" is 500 and "5." is 5000.
      if (!bOk || iDigits == 0) {
        error.set("%s: \"%.40s\" is not a number of seconds with at most three decimals",
                  row.pszKey, pszValue);
        return false;
      }
      // Adds the decimals that were not written. "30" has no point, so i starts at 0 and 30
      // becomes 30000; with three decimals nothing is added.
      for (int i = iDecimals < 0 ? 0 : iDecimals; i < 3; ++i) iMs *= 10;
      if (iMs > int64_t(kMaxSettingSeconds) * 1000) {
        error.set("%s: %.40s is more than %d seconds", row.pszKey, pszValue,
                  static_cast<int>(kMaxSettingSeconds));
        return false;
      }
      *piValue = static_cast<int32_t>(iMs);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

// Finds a key whatever its case; null means that the driver does not know it, which
// ReadConnectionSettings reports as an unknown setting.
const SettingRow *FindSettingRow(const char *pszKey) {
  for (const SettingRow &row : kSettingRows)
    if (EqualsIgnoreCase(pszKey, row.pszKey)) return &row;
  return nullptr;
}

namespace {

// Edits (insertions, deletions, changes, swaps of neighbours) between two keys, ASCII case
// ignored; keys are at most NameValueMaxLen bytes.
size_t KeyDistance(const char *a, const char *b) {
  // The rows below have a fixed width, so longer texts are not compared at all. SIZE_MAX is larger
  // than any limit of NearestSettingKey, which therefore never suggests such a key.
  const size_t n = strlen(a), m = strlen(b);
  if (n > NameValueMaxLen || m > NameValueMaxLen) return SIZE_MAX;
  // Three rows of the table: the one before the last is needed for the swaps.
  size_t rows[3][NameValueMaxLen + 1];
  // row[j] is the distance between the first i letters of a and the first j of b. older has no
  // values yet in the first pass and is read only from i = 2 on.
  size_t *older = rows[0], *last = rows[1], *row = rows[2];
  // From an empty beginning of a, the first j letters of b take j insertions.
  for (size_t j = 0; j <= m; ++j) last[j] = j;
  for (size_t i = 1; i <= n; ++i) {
    row[0] = i;
    for (size_t j = 1; j <= m; ++j) {
      const size_t cost = FoldAscii(a[i - 1]) == FoldAscii(b[j - 1]) ? 0 : 1;
      // The three ordinary edits in turn: change a letter (or keep it, at cost 0), delete one of
      // a, insert one of b.
      size_t best = last[j - 1] + cost;
      if (last[j] + 1 < best) best = last[j] + 1;
      if (row[j - 1] + 1 < best) best = row[j - 1] + 1;
      // Two neighbours swapped count as one edit instead of two. "Sokcet" against "Socket": at i =
      // j = 4 the letters k and c cross over, and older[2] + 1 gives 1.
      if (i > 1 && j > 1 && FoldAscii(a[i - 1]) == FoldAscii(b[j - 2]) &&
          FoldAscii(a[i - 2]) == FoldAscii(b[j - 1]) && older[j - 2] + 1 < best)
        best = older[j - 2] + 1;
      row[j] = best;
    }
    // The three rows change places by pointer and the oldest is overwritten next, so nothing is
    // copied.
    size_t *reuse = older;
    older = last;
    last = row;
    row = reuse;
  }
  // After the last exchange last, not row, holds the finished line. For an empty a the loop never
  // ran and the answer is m.
  return last[m];
}

}  // namespace

const char *NearestSettingKey(const char *pszKey) {
  // Up to a third of the key's letters, at most 3: further than that it is no typing error.
  size_t uLimit = strlen(pszKey) / 3;
  // Keys of fewer than three letters still get one edit. "Sockt" has 5 letters and a limit of 1,
  // which is enough to reach Socket; "ReadTimout" has 10 and may differ by 3.
  if (uLimit < 1) uLimit = 1;
  if (uLimit > 3) uLimit = 3;
  const char *pszBest = nullptr;
  // One more than the limit, so that a distance equal to the limit still counts. Only a smaller
  // distance replaces the best, so among equals the first row of the table wins; null is returned
  // when no key is near enough.
  size_t uBest = uLimit + 1;
  for (const SettingRow &row : kSettingRows) {
    const size_t d = KeyDistance(pszKey, row.pszKey);
    if (d < uBest) {
      uBest = d;
      pszBest = row.pszKey;
    }
  }
  return pszBest;
}

// Starts from the defaults, walks the table (not the string), then looks for unknown keys, and
// last tests the settings that depend on each other. The first failure ends it with a message, and
// the settings may then be filled only in part. With several faults the one reported follows the
// table's order, not the string's.
SQLResult ReadConnectionSettings(const ConnectionString *pConnString, bool bUnicode,
                                 ConnectionSettings *pSettings, OwnMessage &error) {
  *pSettings = ConnectionSettings();
  // No connection string is no error: the settings are then all defaults.
  if (!pConnString) return ZEL_OK;
  const NameValueList *pList = pConnString->pNameValues;
  char *pBase = reinterpret_cast<char *>(pSettings);
  for (const SettingRow &row : kSettingRows) {
    int i = pList->GetIndex(row.pszKey);
    const unsigned short *pwzValue = pList->GetValue(i);
    // A key with an empty value counts as not given: it keeps the default, runs no check and does
    // not turn on TLS.
    if (!pwzValue || !pwzValue[0]) continue;
    // The state is tested before the text is used, so that a cut value is refused as a whole
    // instead of, say, running the first part of an InitCommand.
    switch (pList->GetValueState(i)) {
      case vsCut:
        error.set("%s: the value is longer than %d characters", row.pszKey,
                  static_cast<int>(NameValueMaxLen));
        return ZEL_ERR_INVALIDLEN;
      case vsBadQuotes:
        error.set("%s: a value that opens with a double quote must end with one", row.pszKey);
        return ZEL_ERR_INVALIDPARAM;
      case vsWhole:
        break;
    }
    // File names are UTF-8 on this platform; other texts follow the connection's code page.
    bool bUtf8 = bUnicode || row.eKind == skPath;
    // The converted text is owned here and must be released on every way out of this pass; the
    // single free below serves both success and failure.
    char *pszValue = bUtf8 ? PWCharToPUTF8(pwzValue) : PWCharToPChar(pwzValue);
    if (!pszValue) {
      error.set("%s: out of memory", row.pszKey);
      return ZEL_ERR_NOMEMORY;
    }
    bool bOk = true;
    if (row.eKind == skText || row.eKind == skPath) {
      // Three bytes a unit at most: the field always has room.
      snprintf(pBase + row.uOffset, row.uSize, "%s", pszValue);
    } else {
      // The number goes straight into the field at the row's offset. On failure the message is
      // already set, and the row's check is then skipped so as not to replace it.
      bOk = ParseNumber(row, pszValue, reinterpret_cast<int32_t *>(pBase + row.uOffset), error);
    }
    // Runs only after the number has parsed, which is why the count checks may rely on strtoll.
    if (bOk && row.pfCheck) bOk = row.pfCheck(row.pszKey, pszValue, error);
    free(pszValue);
    if (!bOk) return ZEL_ERR_INVALIDPARAM;
    // Giving any of these keys asks for TLS, even when the connection itself does not ask for
    // encryption. SslCa alone is enough: ApplyConnectionSettings then enforces TLS, and verifies
    // up to the host name since SslMode was not given.
    if (row.bTurnsOnTls) pSettings->bTlsAsked = true;
  }
  // Tested after the walk, so IgnoreUnknownSettings works wherever it stands in the string.
  if (pSettings->iIgnoreUnknownSettings != 1) {
    // A mistyped key would otherwise be a setting silently not made (ReadTimout=5).
    for (int i = 0; i < pList->iLast; ++i) {
      const char *pszName = pList->GetName(i);
      // Entries without a name are passed over; a name found in the table was already dealt with
      // by the walk above.
      if (!pszName || !pszName[0] || FindSettingRow(pszName)) continue;
      const char *pszNear = NearestSettingKey(pszName);
      if (pszNear)
        error.set("%.60s: unknown setting; did you mean %s?", pszName, pszNear);
      else
        error.set("%.60s: unknown setting", pszName);
      return ZEL_ERR_INVALIDPARAM;
    }
  }
  // Without a CA of its own the library checks a chain only together with the host name, so
  // verify-ca would verify nothing.
  if (pSettings->eSslMode == smVerifyCa && !pSettings->szSslCa[0] &&
      !pSettings->szSslCaPath[0]) {
    error.set("SslMode: verify-ca needs SslCa or SslCaPath to verify the chain with");
    return ZEL_ERR_INVALIDPARAM;
  }
  // Compares the values in force, defaults included: MinPoolSize=150 alone is refused because
  // MaxPoolSize is then 100. Each row's own check sees only its own number and cannot find this.
  if (pSettings->iMinPoolSize > pSettings->iMaxPoolSize) {
    error.set("MinPoolSize: %d is more than MaxPoolSize (%d)",
              static_cast<int>(pSettings->iMinPoolSize),
              static_cast<int>(pSettings->iMaxPoolSize));
    return ZEL_ERR_INVALIDPARAM;
  }
  if (!CheckDefaultAuth(*pSettings, error)) return ZEL_ERR_INVALIDPARAM;
  return ZEL_OK;
}

SQLResult AddConnectAttribute(MYSQL *pHandle, const char *pszName, const char *pszValue,
                              OwnMessage &error) {
  // The function pointer is null when the library does not have this function. That is answered
  // with its own code, apart from a refusal of the attribute.
  if (!pmysql_options4) {
    error.set("ConnectAttributes: the client library cannot send connection attributes");
    return ZEL_ERR_NOTLOADED;
  }
  if (pmysql_options4(pHandle, MYSQL_OPT_CONNECT_ATTR_ADD, pszName, pszValue) != 0) {
    error.set("ConnectAttributes: the client library refused the attribute \"%s\"", pszName);
    return ZEL_ERR_INVALIDPARAM;
  }
  return ZEL_OK;
}

namespace {

// Sends each pair to the library by itself. It relies on CheckAttributes having accepted the text:
// every element that is not empty has a colon.
SQLResult ApplyAttributes(MYSQL *pHandle, const char *pszPairs, OwnMessage &error) {
  // A copy, because strtok_r and the split at the colon write zeros into the text, and the
  // settings are const here.
  char szPairs[kSettingTextMax];
  snprintf(szPairs, sizeof szPairs, "%s", pszPairs);
  char *pSave = nullptr;
  // strtok_r passes over empty elements, which matches the trailing ';' that CheckAttributes
  // allows.
  for (char *pszPair = strtok_r(szPairs, ";", &pSave); pszPair;
       pszPair = strtok_r(nullptr, ";", &pSave)) {
    char *colon = strchr(pszPair, ':');  // checked when read
    *colon = 0;
    // With the colon overwritten by a zero, pszPair is the name alone: "team:billing" is sent as
    // team and billing.
    SQLResult rc = AddConnectAttribute(pHandle, pszPair, colon + 1, error);
    if (rc != ZEL_OK) return rc;
  }
  return ZEL_OK;
}

SQLResult SetOption(MYSQL *pHandle, const char *pszKey, mysql_option eOption, const void *pArg,
                    OwnMessage &error) {
  // What pArg must point to depends on the option: a text for some, a number for others. The
  // compiler cannot check this through the void pointer, so the caller has to match them.
  if (pmysql_options(pHandle, eOption, pArg) == 0) return ZEL_OK;
  error.set("%s: the client library refused the setting", pszKey);
  return ZEL_ERR_INVALIDPARAM;
}

}  // namespace

const char kMsgCleartextRefused[] =
    "AllowCleartextPassword: the server asks for the password in clear text (the "
    "mysql_clear_password or dialog plugin) over an unencrypted connection; encrypt the "
    "connection or set AllowCleartextPassword=1";

// True only when neither the connection nor a TLS setting asks for encryption and clear text was
// not allowed. ApplyConnectionSettings uses the answer twice, to refuse a DefaultAuth and to limit
// the plugins.
bool RestrictsCleartext(const ConnectionSettings &settings, bool bEncrypt) {
  return !bEncrypt && !settings.bTlsAsked && settings.iAllowCleartext != 1;
}

// Puts the settings on a handle that has not connected yet, as the library reads its options at
// connect. The rows with a plain option go first, then TLS, the plugin limit and the connection
// attributes, which need more than one value passed through. A failure leaves the options set so
// far on the handle.
SQLResult ApplyConnectionSettings(MYSQL *pHandle, const ConnectionSettings &settings,
                                  bool bEncrypt, OwnMessage &error) {
  bool bRestricted = RestrictsCleartext(settings, bEncrypt);
  // Found before anything is sent. Without this test the name would also be appended to the
  // allowed plugins below, which would undo the restriction.
  if (bRestricted && IsCleartextPlugin(settings.szDefaultAuth)) {
    error.set("DefaultAuth: %s sends the password in clear text over an unencrypted "
              "connection; encrypt the connection or set AllowCleartextPassword=1",
              settings.szDefaultAuth);
    return ZEL_ERR_INVALIDPARAM;
  }
  const char *pBase = reinterpret_cast<const char *>(&settings);
  for (const SettingRow &row : kSettingRows) {
    // Rows marked this way are not passed on by this loop; SslMode, ConnectAttributes and
    // AllowCleartextPassword are dealt with after it.
    if (row.iOption == kNoLibOption) continue;
    const void *pArg = pBase + row.uOffset;
    unsigned int uValue = 0;
    if (row.eKind == skText || row.eKind == skPath) {
      // An empty text means not given, so the library keeps its own default.
      if (!static_cast<const char *>(pArg)[0]) continue;
    } else {
      int32_t iValue = *static_cast<const int32_t *>(pArg);
      // Only a negative number means not given; 0 is a value and is passed on. LocalInfile has the
      // default 0, so it is switched off explicitly at each connect unless the string turns it on.
      if (iValue < 0) continue;
      uValue = static_cast<unsigned int>(iValue);
      // The option's argument is an address, so pArg now points at the unsigned copy instead of
      // the int32_t field; uValue lives until the call below has returned.
      pArg = &uValue;
    }
    SQLResult rc = SetOption(pHandle, row.pszKey, static_cast<mysql_option>(row.iOption), pArg,
                             error);
    if (rc != ZEL_OK) return rc;
  }

  // Comes after the loop, which has already set the certificates, ciphers and versions given by
  // the user.
  if (bEncrypt || settings.bTlsAsked) {
    // The library's own defaults encrypt only when the server offers it and verify nothing:
    // insist on TLS, and verify unless the user asked for less.
    int32_t eMode = settings.eSslMode < 0 ? smVerifyFull : settings.eSslMode;
    my_bool bOn = 1;
    // On for verify-full only. Both verify-ca and required pass 0 here; for verify-ca the chain is
    // covered by the CA that ReadConnectionSettings demands.
    my_bool bVerifyName = eMode == smVerifyFull;
    SQLResult rc = SetOption(pHandle, "SslMode", MYSQL_OPT_SSL_ENFORCE, &bOn, error);
    if (rc == ZEL_OK)
      rc = SetOption(pHandle, "SslMode", MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &bVerifyName, error);
    if (rc != ZEL_OK) return rc;
  }

  if (bRestricted) {
    // Room for the fixed list with its ending zero (sizeof counts it), a comma and the plugin's
    // name.
    char szAllowed[sizeof kNonCleartextPlugins + kSettingTextMax + 1];
    // The user's own plugin joins the list, as it would be barred from the login otherwise:
    // DefaultAuth=myauth makes it end in "parsec,myauth". Without a DefaultAuth no comma is added.
    snprintf(szAllowed, sizeof szAllowed, "%s%s%s", kNonCleartextPlugins,
             settings.szDefaultAuth[0] ? "," : "", settings.szDefaultAuth);
    // A library before 3.3 cannot be told which plugins it may use, and logs in as it did.
    pmysql_options(pHandle, MARIADB_OPT_RESTRICTED_AUTH, szAllowed);
  }

  if (settings.szConnectAttributes[0])
    return ApplyAttributes(pHandle, settings.szConnectAttributes, error);
  return ZEL_OK;
}

// Builds the documentation of the settings from the same table the code runs on. The text comes
// from malloc and the caller frees it; null means that memory ran out.
char *SettingsTableMarkdown() {
  size_t uCap = 512;
  // A first pass adds up the space. The 64 bytes a row cover what is not in its texts: 21
  // characters of bars, backquotes, spaces and line end, and a kind name of at most 15.
  for (const SettingRow &row : kSettingRows)
    uCap += strlen(row.pszKey) + strlen(row.pszOption) + strlen(row.pszExample) +
            strlen(row.pszMeaning) + 64;
  char *psz = static_cast<char *>(malloc(uCap));
  if (!psz) return nullptr;
  // Indexed by eKind, so the order must be that of the kinds, and a new kind needs its name here.
  static const char *const kKindNames[] = {"text",        "path",  "seconds",        "flag",
                                           "enumeration", "count", "decimal seconds"};
  // n is the length so far without the ending zero, so each further snprintf starts on that zero
  // and overwrites it.
  size_t n = static_cast<size_t>(snprintf(
      psz, uCap, "| key | kind | example | meaning | client library |\n|---|---|---|---|---|\n"));
  for (const SettingRow &row : kSettingRows)
    n += static_cast<size_t>(snprintf(psz + n, uCap - n, "| `%s` | %s | `%s` | %s | %s |\n",
                                      row.pszKey, kKindNames[row.eKind], row.pszExample,
                                      row.pszMeaning, row.pszOption));
  return psz;
}
