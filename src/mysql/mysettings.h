// The connection-string settings the MySQL connection reads at connect: one table of rows (key,
// kind, client-library option, check) walked once into a struct of checked values, and the
// application of those values to a client handle. Depends on mysql.h (option numbers and types),
// connstring.h and zel/sqldriver.h; messages go to an OwnMessage of myerror.h.
//
// Field prefixes: sz fixed narrow buffer, i signed number (-1: not given), e enumeration index
// (-1: not given), b flag, psz/pp texts of the table, u unsigned size.
#ifndef ZEL_MYSQL_MYSETTINGS_H
#define ZEL_MYSQL_MYSETTINGS_H

#include <mysql.h>
#include <stddef.h>
#include <stdint.h>

#include "connstring.h"
#include "zel/sqldriver.h"

class OwnMessage;

// What a value is and how it is read: text goes to the server in the connection's character set
// (ANSI, or UTF-8 on a Unicode connection); a path is a file-system name (UTF-8), taken as written;
// seconds are a whole number 0..kMaxSettingSeconds; a flag is 0 or 1 (false/true also read);
// an enumeration is one of the row's choices (ASCII case ignored), kept as its index; a count is
// a whole number its row's check bounds.
// Decimal seconds may have up to three decimals and are kept in milliseconds.
enum SettingKind {
  skText, skPath, skSeconds, skFlag, skEnumeration, skCount, skDecimalSeconds
};

// The most sessions a pool may hold (MaxPoolSize, MinPoolSize).
constexpr int32_t kMaxSettingCount = 100000;

// Room for the longest pair value in UTF-8 (at most three bytes a unit) and a terminator.
enum { kSettingTextMax = 3 * NameValueMaxLen + 1 };

// The library keeps time-outs in milliseconds in a signed 32-bit number.
constexpr int32_t kMaxSettingSeconds = 2147483;

// Index order of kSslModeChoices.
enum SslModeChoice { smVerifyFull, smVerifyCa, smRequired };
// Index order of kResultModeChoices: the values of eResultMode (myconn.h).
enum ResultModeChoice { rcStore, rcStream, rcCursor };

// The checked values of one connect. Text fields are empty when the key is absent or empty;
// number fields hold their row's default then (-1 when it has none). A new setting is a field
// here and a row in kSettingRows.
struct ConnectionSettings {
  ConnectionSettings();  // every field as for an empty connection string

  char szSslCa[kSettingTextMax];
  char szSslCaPath[kSettingTextMax];
  char szSslCert[kSettingTextMax];
  char szSslKey[kSettingTextMax];
  char szSslCrl[kSettingTextMax];
  char szSslCipher[kSettingTextMax];
  char szTlsVersion[kSettingTextMax];
  int32_t eSslMode;  // SslModeChoice
  char szSocket[kSettingTextMax];
  int32_t iReadTimeout;
  int32_t iWriteTimeout;
  char szInitCommand[kSettingTextMax];
  int32_t iLocalInfile;
  int32_t iMultiStatements;
  char szConnectAttributes[kSettingTextMax];  // name:value pairs joined by ';'
  char szOptionFile[kSettingTextMax];
  char szOptionGroup[kSettingTextMax];
  int32_t eResultMode;  // ResultModeChoice
  int32_t iFetchSize;   // rows a server-side cursor fetches per round trip
  int32_t iStatementTimeoutMs;  // 0: none
  int32_t iBinaryAsText;
  int32_t iLoadBalance;                        // host lists (myhosts.h): 1 shuffles
  char szClusterNodeState[kSettingTextMax];    // checked by ParseNodeStates
  int32_t iMetaData;                           // 0: getSQLMetaData answers 5
  int32_t iPooling;       // 1: sessions come from and go back to a pool (mypool.h)
  int32_t iMaxPoolSize;
  int32_t iMinPoolSize;
  int32_t iIdleTimeout;   // ConnectionIdleTimeout, seconds
  int32_t iLifetime;      // ConnectionLifetime, seconds (0: none)
  char szPluginDir[kSettingTextMax];
  char szDefaultAuth[kSettingTextMax];
  int32_t iAllowCleartext;  // AllowCleartextPassword
  char szServerPublicKey[kSettingTextMax];
  int32_t eTargetSession;                      // TargetSessionChoice (myrepl.h)
  int32_t iReplicaWaitTimeout;                 // seconds; 0 or absent: no waiting
  int32_t iUnsignedAsSigned;      // 1: the signed descriptions of unsigned integers
  int32_t iTimestampFraction;     // 1 (the default): timestamps carry milliseconds
  int32_t iTimeAsText;            // 1: TIME columns described as the server's text
  int32_t iIgnoreUnknownSettings; // 1: keys without a row are passed over
  char szTraceFile[kSettingTextMax];  // the trace file (mytrace.h); empty: ZELMYSQL_TRACE's
  int32_t iTraceValues;               // 1: the trace file shows parameter values

  bool bTlsAsked;  // some row that turns encryption on was given
};

// A further check of a converted value; false with the message set (naming pszKey) refuses it.
typedef bool (*SettingCheck)(const char *pszKey, const char *pszValue, OwnMessage &error);

// The row's value is not handed to the library by number: connect reads the field itself.
constexpr int kNoLibOption = -1;

struct SettingRow {
  const char *pszKey;           // compared without regard to ASCII case
  SettingKind eKind;
  int iOption;                  // mysql_option set from the value, or kNoLibOption
  const char *pszOption;        // the option's name, or how connect uses the value
  size_t uOffset;               // of the field in ConnectionSettings
  size_t uSize;                 // of that field
  int32_t iDefault;             // number kinds: the value when absent; -1 none
  const char *const *ppChoices; // enumeration: the accepted texts, null-ended
  SettingCheck pfCheck;         // or null
  bool bTurnsOnTls;             // giving it encrypts the connection as "encrypted" does
  const char *pszExample;       // for the README
  const char *pszMeaning;       // for the README
};

extern const SettingRow kSettingRows[];
extern const size_t kSettingRowCount;
extern const char *const kSslModeChoices[];  // "verify-full", "verify-ca", "required"
extern const char *const kResultModeChoices[];  // "Store", "Stream", "Cursor"
extern const char *const kTargetSessionChoices[];  // in the order of TargetSessionChoice

// Walks every row over pConnString (null: no settings) into *pSettings. 0; 14 for a value the
// parser had to cut; 9 for any other bad value, and for a key no row has (unless
// IgnoreUnknownSettings=1). The message names the key and the problem.
SQLResult ReadConnectionSettings(const ConnectionString *pConnString, bool bUnicode,
                                 ConnectionSettings *pSettings, OwnMessage &error);

// Sets the library options of every given row on pHandle, the encryption (on when bEncrypt or a
// row asks for it), the plugins allowed (RestrictsCleartext) and the connection attributes;
// nothing is sent. A DefaultAuth that sends the password in clear text where that is refused
// gives 9. 0, or the first failure with its message (22 when the library cannot add connection
// attributes).
SQLResult ApplyConnectionSettings(MYSQL *pHandle, const ConnectionSettings &settings,
                                  bool bEncrypt, OwnMessage &error);

// Whether the library is told to refuse the plugins that send the password in clear text: an
// unencrypted connection without AllowCleartextPassword=1. Such a refusal (the library's 5010)
// is reported with kMsgCleartextRefused.
bool RestrictsCleartext(const ConnectionSettings &settings, bool bEncrypt);
extern const char kMsgCleartextRefused[];

// One connection attribute; a library without mysql_options4 gives 22.
SQLResult AddConnectAttribute(MYSQL *pHandle, const char *pszName, const char *pszValue,
                              OwnMessage &error);

// Whether two texts are equal when ASCII letters are folded (keys, choices, charset names);
// the second form takes the first text as uLen bytes, not terminated.
bool EqualsIgnoreCase(const char *a, const char *b);
bool EqualsIgnoreCase(const char *pText, size_t uLen, const char *pszName);

// The row of a key (ASCII case ignored), or null; and the known key nearest a mistyped one,
// or null when none is near enough to be meant.
const SettingRow *FindSettingRow(const char *pszKey);
const char *NearestSettingKey(const char *pszKey);

// The README's settings list (a Markdown table) from the rows; malloc'ed, the caller frees it.
char *SettingsTableMarkdown();

#endif
