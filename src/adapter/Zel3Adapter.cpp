// Driver, connection, command and parameter-row adapters over the driver object interface; the
// reader is in Zel3Reader.cpp.
#include "Zel3Adapter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ZELConst.h"
#include "Zel3MetaData.h"
#include "Zel3Calls.h"
#include "Zel3Reader.h"
#include "flagtext.h"
#include "wideutils.h"

using namespace zel3;

namespace {

// ---- connection properties ----

enum class ValueKind { Text, Flag, Integer, Seconds };

// A count of seconds: decimal digits, blanks around them allowed. Anything else, a sign
// included, gives -1, which the driver takes as "its default"; a huge count stops at INT32_MAX.
LONGP parseSeconds(const unsigned short* text) {
  while (*text == ' ') ++text;
  // At least one digit is needed: an empty text, "-5" and "+5" all end here with -1.
  if (*text < '0' || *text > '9') return -1;
  // The sum is kept in 64 bits and cut after each digit, so even INT32_MAX * 10 + 9 fits and a
  // long run of digits cannot wrap around.
  int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text)
    value = std::min<int64_t>(value * 10 + (*text - '0'), INT32_MAX);
  while (*text == ' ') ++text;
  // Text left after the digits spoils the whole value: " 30 " gives 30, but "30s" or "3 0" gives
  // -1.
  return *text == 0 ? static_cast<LONGP>(value) : -1;
}

// One connection property and the driver option it sets. Rows are sent in table order, so of two
// rows with the same option the later one has the last word.
struct OptionRow {
  const char16_t* key;
  const char16_t* alternateKey;  // looked up when key has no value
  // The option that receives the value; two rows may name the same one.
  eSQLConnectOption option;
  // Decides how setOptions turns the text into the LONGP that the driver gets: a pointer to the
  // text itself, 0 or 1, or a number.
  ValueKind kind;
};

// Before the isolation level.
constexpr OptionRow kEarlyOptions[] = {
    {u"Host", u"HostName", eConnHostName, ValueKind::Text},
    {u"DBHostName", nullptr, eConnDBHostName, ValueKind::Text},
    {u"Role", u"RoleName", eConnRoleName, ValueKind::Text},
    {u"WaitOnLocks", nullptr, eConnWaitOnLocks, ValueKind::Flag},
    {u"CommitRetain", nullptr, eConnCommitRetain, ValueKind::Flag},
    {u"BlockingMode", nullptr, eConnBlockingMode, ValueKind::Flag},
    {u"ServerCharSet", nullptr, eConnServerCharSet, ValueKind::Text},
    {u"ConnectionString", nullptr, eConnConnectionString, ValueKind::Text},
    {u"SEP", nullptr, eConnEncryptKey, ValueKind::Text},
};

// After the isolation level. "MaxBlobSize" follows "BlobSize" so that it wins.
constexpr OptionRow kLateOptions[] = {
    {u"SqlDialect", nullptr, eConnSQLDialect, ValueKind::Integer},
    {u"OS Authentication", nullptr, eConnOSAuthentication, ValueKind::Flag},
    {u"compressed", nullptr, eConnCompressed, ValueKind::Flag},
    {u"encrypted", nullptr, eConnEncrypted, ValueKind::Flag},
    {u"Port", u"Server Port", eConnServerPort, ValueKind::Text},
    {u"Trim Char", nullptr, eConnTrimChar, ValueKind::Flag},
    {u"DelimIdent", nullptr, eConnDelimIdent, ValueKind::Flag},
    {u"QuotedObjects", nullptr, eConnQuotedObjects, ValueKind::Flag},
    {u"TdsPacketSize", nullptr, eConnTDSPacketSize, ValueKind::Integer},
    {u"ClientHostName", nullptr, eConnClientHostName, ValueKind::Text},
    {u"ClientAppName", nullptr, eConnClientAppName, ValueKind::Text},
    {u"DecimalSeparator", u"Decimal Separator", eConnDecimalSeparator, ValueKind::Text},
    {u"prepare sql", u"PrepareSql", eConnPrepareSQL, ValueKind::Flag},
    {u"BlobSize", nullptr, eConnBlobSize, ValueKind::Integer},
    {u"MaxBlobSize", nullptr, eConnBlobSize, ValueKind::Integer},
    {u"AutoCommit", nullptr, eConnAutoCommit, ValueKind::Flag},
    {u"ConnectTimeout", nullptr, eConnTimeOut, ValueKind::Seconds},
    {u"Mars_Connection", nullptr, eConnMARS, ValueKind::Flag},
};

// A whole number, blanks around it allowed; false for anything else, an empty text included.
bool isInteger(const unsigned short* text) {
  while (*text == ' ') ++text;
  // One sign at most, with the digits right behind it: "-12" passes, "- 12" and "--12" do not.
  if (*text == '-' || *text == '+') ++text;
  if (*text < '0' || *text > '9') return false;
  while (*text >= '0' && *text <= '9') ++text;
  while (*text == ' ') ++text;
  // Only the end of the text may follow, so "4096 " is accepted and "4096k" is refused.
  return *text == 0;
}

// Records 9 with "<property>: <problem>" (and the value in quotes where it helps) as the
// connection's own failure.
ZELResult refuseProperty(ZELError& error, const char16_t* key, const unsigned short* value,
                         const char* problem) {
  // Builds for example: TdsPacketSize: "12k" is not a whole number. With a null value the quoted
  // part drops out and the problem follows the colon directly.
  std::u16string text(key);
  text += u": ";
  if (value != nullptr) {
    text += u'"';
    // A long value is shown by its start only.
    int32_t n = std::min(WCHARLen(value), 40);
    // Copied by count and not up to the terminator, because n may stop at 40 units in the middle
    // of the value.
    text.append(reinterpret_cast<const char16_t*>(value), static_cast<size_t>(n));
    text += u"\" ";
  }
  // Each char is widened on its own, which is right only for ASCII; the problem texts must stay
  // plain ASCII.
  for (const char* p = problem; *p; ++p) text += static_cast<char16_t>(*p);
  // setError gets a pointer into the local string, which is valid only until this function
  // returns.
  return error.setError(ZEL_ERR_INVALIDPARAM, reinterpret_cast<const unsigned short*>(text.c_str()));
}

// Hands every given property of rows to the driver. A flag or a number that is none, and a value
// the driver refuses (too long for its field, a character set it does not know), fail with 9
// naming the property, before anything is sent: a dropped Host would connect to a server the
// host never named, a dropped "encrypted" in plaintext. Options the driver does not use (5) are
// passed over as before.
template <size_t N>
ZELResult setOptions(SQLConnection* connection, ZELProperties& props, ZELError& error,
                     const OptionRow (&rows)[N]) {
  // The first refusal ends the loop, so the options of earlier rows are already set in the driver
  // when an error comes back.
  for (const OptionRow& row : rows) {
    const char16_t* key = row.key;
    unsigned short* value = props.getWideString(W(row.key));
    // The alternate name counts only when the main one is absent. key moves along with it, so that
    // a refusal names the property the host really wrote, such as "HostName" and not "Host".
    if (value == nullptr && row.alternateKey != nullptr) {
      key = row.alternateKey;
      value = props.getWideString(W(row.alternateKey));
    }
    // A property the host did not give is not sent at all, which leaves the driver's own default
    // in place.
    if (value == nullptr) continue;
    LONGP v = 0;
    switch (row.kind) {
      // The driver gets the address of the text, not a copy made here; the text belongs to props,
      // which outlives this call.
      case ValueKind::Text: v = reinterpret_cast<LONGP>(value); break;
      case ValueKind::Flag: {
        // An empty value reads as no value, as in the connection string: off.
        FlagText flag = ParseFlagWide(value);
        // An unreadable flag must stop the connect: reading it as off would silently switch off
        // what the host asked for.
        if (flag == kFlagBad) {
          std::string problem = std::string("is not a flag (") + kFlagWords + ")";
          return refuseProperty(error, key, value, problem.c_str());
        }
        v = flag == kFlagOn ? 1 : 0;
        break;
      }
      case ValueKind::Integer:
        // An empty value skips the check and goes on to the conversion, so "SqlDialect=" is not
        // refused here while "SqlDialect=x" is.
        if (value[0] != 0 && !isInteger(value))
          return refuseProperty(error, key, value, "is not a whole number");
        while (*value == ' ') ++value;
        v = WCHARToInt(value);
        break;
      // There is no refusal for this kind: an unreadable count becomes -1 and is sent as such.
      case ValueKind::Seconds: v = parseSeconds(value); break;
    }
    // v carries either a number or a pointer; which of the two the driver expects is fixed by the
    // option, so kind and option in a table row must match.
    ZELResult rc = connection->setOption(row.option, v);
    if (rc == ZEL_OK || rc == ZEL_ERR_NOTSUPPORTED) continue;
    const char* problem = rc == ZEL_ERR_OPTIONTOOLONG ? "the value is too long for the driver"
                          : rc == ZEL_ERR_NOMEMORY
                              ? "cannot be taken (out of memory, or a character outside the "
                                "ANSI code page)"
                              : "is not accepted by the driver";
    // An overlong value is left out of the message, since its first 40 units would not show what
    // is wrong with it.
    return refuseProperty(error, key, rc == ZEL_ERR_OPTIONTOOLONG ? nullptr : value, problem);
  }
  return ZEL_OK;
}

// Only a "DriverName" makes the isolation level apply; its level text may sit under
// "<DriverName> TransIsolation". The driver's answer: 0, or a refusal other than "not
// supported" (a driver without the option goes on at its own level).
ZELResult setIsolation(SQLConnection* connection, ZELProperties& props) {
  // Without a "DriverName" the option is not sent at all, even if the host gave a level.
  unsigned short* driverName = props.getWideString(W(u"DriverName"));
  if (driverName == nullptr) return ZEL_OK;
  unsigned short* level = props.getWideString(ZELPropertyNames::ISOLATION_LEVEL);
  if (level == nullptr) {
    const unsigned short* suffix = W(u" TransIsolation");
    int32_t nameLength = WCHARLen(driverName);
    int32_t suffixLength = WCHARLen(suffix);
    // Room for both parts and one terminator: a 6-unit driver name and the 15-unit suffix need 22
    // units, or 44 bytes.
    auto* key = static_cast<unsigned short*>(
        std::malloc((static_cast<size_t>(nameLength) + suffixLength + 1) * sizeof(unsigned short)));
    if (key != nullptr) {
      std::memcpy(key, driverName, nameLength * sizeof(unsigned short));
      // The extra unit copies the suffix's terminator, which also ends the joined key.
      std::memcpy(key + nameLength, suffix, (suffixLength + 1) * sizeof(unsigned short));
      level = props.getWideString(key);
      // The key is needed for the lookup only. If its allocation failed, level stays null and read
      // committed applies.
      std::free(key);
    }
  }
  // The default for a missing level and also for a text that matches none of the three below; an
  // unknown level is not reported.
  eXILType isolation = xilREADCOMMITTED;
  // WCHARCmpi takes a null side as equal, so an absent text must not reach it.
  if (level != nullptr) {
    if (WCHARCmpi(level, REPEATABLE_READ) == 0) isolation = xilREPEATABLEREAD;
    else if (WCHARCmpi(level, DIRTY_READ) == 0) isolation = xilDIRTYREAD;
    else if (WCHARCmpi(level, CUSTOM) == 0) isolation = xilCUSTOM;
  }
  // Sent even when it is the default, so once a DriverName is given the driver is told a level
  // explicitly.
  const ZELResult rc = connection->setOption(eConnTxnIsoLevel, isolation);
  return rc == ZEL_ERR_NOTSUPPORTED ? ZEL_OK : rc;
}

}  // namespace

// =============================================================================================
// ZEL3Driver

ZEL3Driver::ZEL3Driver(SQLDriver* driver, const unsigned short* driverFunc) : driver(driver) {
  // One unit more than the length, so that the copy below takes the terminator with it.
  size_t units = static_cast<size_t>(WCHARLen(driverFunc)) + 1;
  // The driver keeps its own copy because the loader's text belongs to a property list that ends
  // with the loader call. createConnection hands this pointer on to each connection, so it has to
  // last as long as they use it.
  this->driverFunc = static_cast<unsigned short*>(std::calloc(units, sizeof(unsigned short)));
  if (this->driverFunc != nullptr && driverFunc != nullptr)
    std::memcpy(this->driverFunc, driverFunc, units * sizeof(unsigned short));
}

// Frees the name only. The driver object is released in close(), so deleting this object by
// another way would leave it held.
ZEL3Driver::~ZEL3Driver() { std::free(driverFunc); }

// Only this object's own error record is asked, unlike in the connection, which also brings in the
// driver's side. The answer of the record is dropped and the result is 0 even when no message is
// pending.
ZELResult ZEL3Driver::getErrorMessageLength(ZELResult lastErrorCode, int32_t* length) {
  error.getErrorMessageLength(lastErrorCode, length);
  return ZEL_OK;
}

ZELResult ZEL3Driver::getErrorMessage(ZELResult lastErrorCode, unsigned short* errorMessage) {
  error.getErrorMessage(lastErrorCode, errorMessage);
  return ZEL_OK;
}

// Ends the life of this object: after the call the host's handle is dangling and must not be used
// again, not even to read a message.
ZELResult ZEL3Driver::close() {
  if (driver != nullptr) driver->Release();
  driver = nullptr;
  delete this;
  return ZEL_OK;
}

// The new connection object takes over the driver's connection and releases it in its close().
// Until then each way out of this method must release it itself.
ZELResult ZEL3Driver::createConnection(ZELConnection** connection) {
  SQLConnection* sqlConnection = nullptr;
  ZELResult rc = driver->getSQLConnection(&sqlConnection);
  if (rc != ZEL_OK) return rc;
  // A driver that reports success without an object is turned into an error here, so the wrapper
  // never starts with a null connection.
  if (sqlConnection == nullptr) return own(error, ZEL_ERR_NOMEMORY);
  if (connection == nullptr) {
    sqlConnection->Release();
    return own(error, ZEL_ERR_NOMEMORY);
  }
  *connection = new ZEL3Connection(sqlConnection, driverFunc);
  return ZEL_OK;
}

ZELResult ZEL3Driver::getVersion(unsigned short* version, int32_t maxLength) {
  // The driver is told of 8 bytes, so the buffer may not be smaller, however short the host's is.
  // With maxLength 3 this gives 8 and 9 bytes are allocated; with maxLength 20 it gives 21 and 22
  // bytes.
  size_t bytes = std::max<int64_t>(8, static_cast<int64_t>(maxLength) + 1);
  // Zero-filled, so whatever the driver writes within its 8 bytes stays terminated.
  auto* narrow = static_cast<char*>(std::calloc(bytes + 1, 1));
  if (narrow == nullptr) return own(error, ZEL_ERR_NOMEMORY);
  short length = 0;
  ZELResult rc = driver->getOption(eDrvVersion, reinterpret_cast<pLONGP>(narrow), 8, &length);
  unsigned short* wide = PCharToPWChar(narrow);
  // Runs even if getOption failed; the zero-filled buffer then yields an empty text when the
  // driver wrote nothing, and rc tells the host why.
  copyCut(version, wide, maxLength);
  std::free(wide);
  std::free(narrow);
  return rc;
}

// =============================================================================================
// ZEL3Connection

ZEL3Connection::ZEL3Connection(SQLConnection* connection, unsigned short* driverFunc)
    : connection(connection),
      transactionId(0),
      callback(nullptr),
      callbackHandle(nullptr),
      connected(0),
      driverFunc(driverFunc),
      connectAttempted(0) {}

ZEL3Connection::~ZEL3Connection() {
  // Records whose commit and rollback both failed (the server gone) have no one else to free them.
  for (TransactionDesc* record : openTransactions) std::free(record);
}

ZELResult ZEL3Connection::getErrorMessageLength(ZELResult lastErrorCode, int32_t* length) {
  // Both the connection's own record and the driver's object are passed on, as a code may have
  // been raised by this layer or by the driver.
  return messageLength(error, connection, lastErrorCode, length);
}

ZELResult ZEL3Connection::getErrorMessage(ZELResult lastErrorCode, unsigned short* errorMessage) {
  return message(error, connection, lastErrorCode, errorMessage);
}

// Registers a child so that close() can reach it. The link runs both ways: the child's destructor
// uses parent to call forget(), so the list never keeps a deleted child.
void ZEL3Connection::adopt(ZEL3Child* child) {
  child->parent = this;
  children.push_back(child);
}

void ZEL3Connection::forget(ZEL3Child* child) {
  // Removing a child that is not in the list changes nothing, but the child's parent is cleared in
  // either case.
  children.erase(std::remove(children.begin(), children.end(), child), children.end());
  child->parent = nullptr;
}

// Children may outlive the connection. They are cut off from the driver but not deleted, because
// the host still holds their handles and has to close them itself.
ZELResult ZEL3Connection::close() {
  // The driver's commands and cursors keep plain pointers to its connection: they go first.
  std::vector<ZEL3Child*> orphans;
  // The list is emptied before the loop, so nothing that happens in orphan() can change the vector
  // being walked.
  orphans.swap(children);
  for (ZEL3Child* child : orphans) {
    // Cleared before orphan(), so a child deleted later does not call forget() on a connection
    // that is gone.
    child->parent = nullptr;
    child->orphan();
  }
  // After a successful connect this clears both flags, so the line below does not disconnect
  // twice. After a refused one it returns at once and leaves connectAttempted at 1, which makes
  // the line below do the cleaning up.
  disconnect();
  // A refused connect leaves the driver's client handle behind; only its disconnect frees it.
  if (connectAttempted) connection->disconnect();
  connection->Release();
  connection = nullptr;
  delete this;
  return ZEL_OK;
}

// Sets the options in a fixed order (early, isolation level, late) and connects only when all were
// taken. Any refusal returns before the driver is asked to connect.
ZELResult ZEL3Connection::connect(int32_t count, unsigned short** names, unsigned short** values) {
  // A refusal of an earlier attempt must not stand for this one's failure.
  error.setError(ZEL_OK, nullptr);
  ZELProperties props(count, names, values, 0, nullptr, &error);
  // "DatabaseName" has precedence; the required property is looked up only in its absence, and it
  // is that lookup which reports a missing database.
  unsigned short* database = props.getWideString(W(u"DatabaseName"));
  if (database == nullptr) {
    ZELResult rc = props.getRequiredWideString(ZELPropertyNames::DATABASE, &database);
    if (rc != ZEL_OK) return own(error, rc);
  }
  // A missing user or password is passed as an empty text and not as null. The arrays live on the
  // stack, so they are valid for this call only.
  unsigned short emptyUser[1] = {0};
  unsigned short emptyPassword[1] = {0};
  unsigned short* user = props.getWideString(W(u"User_Name"));
  if (user == nullptr) user = emptyUser;
  unsigned short* password = props.getWideString(ZELPropertyNames::PASSWORD);
  if (password == nullptr) password = emptyPassword;

  ZELResult rc = setOptions(connection, props, error, kEarlyOptions);
  if (rc != ZEL_OK) return rc;
  if ((rc = setIsolation(connection, props)) != ZEL_OK) return rc;
  if ((rc = setOptions(connection, props, error, kLateOptions)) != ZEL_OK) return rc;

  // Set before the call and not after it, since a refused connect also needs the driver's
  // disconnect in close().
  connectAttempted = 1;
  rc = connection->connect(database, user, password);
  if (rc == ZEL_OK) connected = 1;
  return rc;
}

ZELResult ZEL3Connection::disconnect() {
  // Calling this twice, or without a connection, is harmless and gives 0. connectAttempted is left
  // alone here, because close() still has to see a refused attempt.
  if (!connected) return ZEL_OK;
  // The flags are cleared before the driver answers: a failed disconnect is reported once but not
  // tried again by close().
  connected = 0;
  connectAttempted = 0;
  return connection->disconnect();
}

// The driver gets the static zel3Callback as its function and this object as its info; the host's
// own pair stays here. A null callback uninstalls by sending 0 for both options.
ZELResult ZEL3Connection::setCallback(void* callbackHandle, ZELCallback callback) {
  // The host's pair is stored before the driver learns of the callback, so a trace that arrives at
  // once already finds it.
  this->callbackHandle = callbackHandle;
  this->callback = callback;
  bool installing = callback != nullptr;
  ZELResult rc = connection->setOption(
      eConnCallBack, installing ? reinterpret_cast<LONGP>(&ZEL3Connection::zel3Callback) : 0);
  if (rc == ZEL_OK)
    rc = connection->setOption(eConnCallBackInfo, installing ? reinterpret_cast<LONGP>(this) : 0);
  return rc;
}

// Static, because the driver calls a plain function. The connection is recovered from iCBInfo,
// which holds the pointer that setCallback gave as eConnCallBackInfo.
CBRType ZEL3Connection::zel3Callback(CBType, void* traceDesc) {
  auto* record = static_cast<TRACEDesc*>(traceDesc);
  if (record == nullptr) return cbrUSEDEF;
  auto* self = reinterpret_cast<ZEL3Connection*>(record->iCBInfo);
  // A trace can still arrive with no host callback set, for instance when uninstalling failed; the
  // driver is then told to go on as by default.
  if (self == nullptr || self->callback == nullptr) return cbrUSEDEF;
  // The record starts with its text, so its address is the message.
  return static_cast<CBRType>(self->callback(self->callbackHandle, record->eTraceCat,
                                             reinterpret_cast<unsigned short*>(record)));
}

ZELResult ZEL3Connection::createCommand(unsigned short* commandType, ZELCommand** command) {
  int32_t isStoredProcedure;
  // Both types make the same plain command; the text of a table command is not treated differently
  // here.
  if (WCHARCmpi(commandType, ZELSQL) == 0 || WCHARCmpi(commandType, ZELTABLE) == 0) {
    isStoredProcedure = 0;
  } else if (WCHARCmpi(commandType, ZELSTOREDPROCEDURE) == 0) {
    // Only remembered at this point. The command passes it to the driver in markProcedure(),
    // before it prepares or runs a text.
    isStoredProcedure = 1;
  } else if (WCHARCmpi(commandType, ZELMETADATA) == 0) {
    SQLMetaData* metaData = nullptr;
    ZELResult rc = connection->getSQLMetaData(&metaData);
    if (rc != ZEL_OK) return rc;
    // ---- metadata command hook --------------------------------------------------------------
    if (metaData == nullptr) return ZEL_ERR_NOMEMORY;
    if (command == nullptr) {
      // The driver's object was already fetched, so it has to be given back when there is no place
      // to return a command.
      metaData->Release();
      return ZEL_ERR_NOMEMORY;
    }
    *command = new ZEL3MetaDataCommand(this, connection, metaData);
    return ZEL_OK;
    // ---- end of metadata command hook --------------------------------------------------------
  } else {
    // Decided before any driver object is requested, so there is nothing to release.
    return own(error, ZEL_ERR_BADCOMMANDTYPE);
  }
  SQLCommand* sqlCommand = nullptr;
  ZELResult rc = connection->getSQLCommand(&sqlCommand);
  if (rc != ZEL_OK) return rc;
  if (sqlCommand == nullptr) return own(error, ZEL_ERR_NOMEMORY);
  if (command == nullptr) {
    sqlCommand->Release();
    return own(error, ZEL_ERR_NOMEMORY);
  }
  auto* made = new ZEL3Command(sqlCommand, isStoredProcedure);
  // From here on a close of the connection reaches this command and takes its driver object away
  // in time; the command signs off in its own destructor.
  adopt(made);
  *command = made;
  return ZEL_OK;
}

// The handle the host gets is the address of the record, and the driver is given the same address.
// The record must therefore stay where it is until the transaction has ended.
ZELResult ZEL3Connection::beginTransaction(ZELTransactionHandle* handle, int32_t isolationLevel) {
  // Without a place for the record it could never be ended or freed.
  if (handle == nullptr) return own(error, ZEL_ERR_NOMEMORY);
  auto* record = static_cast<TransactionDesc*>(std::calloc(1, sizeof(TransactionDesc)));
  if (record == nullptr) return own(error, ZEL_ERR_NOMEMORY);
  // Ids follow the nesting depth: with transactionId 0 the first transaction gets 1 and one begun
  // inside it gets 2.
  record->uTransID = static_cast<uint32_t>(transactionId + 1);
  record->eTransIsoLevel = static_cast<eXILType>(isolationLevel);
  ZELResult rc = connection->beginTransaction(reinterpret_cast<ULONGP>(record));
  if (rc != ZEL_OK) {
    // transactionId was not touched yet, so a failed begin does not use up an id.
    std::free(record);
    return rc;
  }
  // Kept so that the destructor can free records the host never managed to end.
  openTransactions.push_back(record);
  transactionId = static_cast<int32_t>(record->uTransID);
  *handle = record;
  return ZEL_OK;
}

// The handle is read without a check: it must come from beginTransaction() of this connection and
// must not have been ended before.
ZELResult ZEL3Connection::endTransaction(ZELTransactionHandle handle, bool isCommit) {
  auto* record = static_cast<TransactionDesc*>(handle);
  // Taken before the record is freed, as it is needed for the new depth.
  uint32_t id = record->uTransID;
  ULONGP address = reinterpret_cast<ULONGP>(record);
  ZELResult rc = isCommit ? connection->commit(address) : connection->rollback(address);
  // On failure the record stays alive and listed, so the host can use the same handle again, for
  // example to roll back after a failed commit.
  if (rc != ZEL_OK) return rc;
  // Transactions are assumed to end innermost first.
  transactionId = static_cast<int32_t>(id) - 1;
  // Takes the record off the list before it is freed; otherwise the destructor would free it a
  // second time. With id 2 ended, transactionId is 1 and the next begin gets 2 again.
  openTransactions.erase(std::remove(openTransactions.begin(), openTransactions.end(), record),
                         openTransactions.end());
  std::free(record);
  return ZEL_OK;
}

ZELResult ZEL3Connection::commit(ZELTransactionHandle handle) {
  return endTransaction(handle, true);
}

ZELResult ZEL3Connection::rollback(ZELTransactionHandle handle) {
  return endTransaction(handle, false);
}

ZELResult ZEL3Connection::getIsolation(int32_t* isolation) {
  // Starts at 0 because the driver is told of only 4 of its 8 bytes; the rest must not hold stray
  // bits.
  LONGP value = 0;
  short length = 0;
  ZELResult rc = connection->getOption(eConnTxnIsoLevel, &value, 4, &length);
  // The host's variable is written on success only and keeps its old value otherwise.
  if (rc == ZEL_OK) *isolation = static_cast<int32_t>(value);
  return rc;
}

ZELResult ZEL3Connection::getVendorProperty(unsigned short* name, unsigned short* value,
                                            int32_t maxLength) {
  // The lambda holds what is particular to a connection, the object asked and its option; the
  // command's version differs in just these two.
  return vendorProperty(error, name, value, maxLength, [&](pLONGP buffer, short bound, short* length) {
    return connection->getOption(eConnGetVendorProperty, buffer, bound, length);
  });
}

// =============================================================================================
// ZEL3ParameterRow


ZEL3ParameterRow::ZEL3ParameterRow(SQLCommand* command)
    : command(command), owner(nullptr), nextRow(nullptr) {}

ZEL3ParameterRow::~ZEL3ParameterRow() = default;

ZELResult ZEL3ParameterRow::getErrorMessageLength(ZELResult lastErrorCode, int32_t* length) {
  return messageLength(error, command, lastErrorCode, length);
}

ZELResult ZEL3ParameterRow::getErrorMessage(ZELResult lastErrorCode,
                                            unsigned short* errorMessage) {
  return message(error, command, lastErrorCode, errorMessage);
}

ZELResult ZEL3ParameterRow::close() {
  // owner is null when the command went first; its destructor has then already cut the row loose.
  // Otherwise the row must leave the command's list before it is deleted.
  if (owner != nullptr) owner->forgetRow(this);
  delete this;
  return ZEL_OK;
}

// The common range check for ordinals, which count from 0: with 3 described parameters 0 to 2 are
// valid. On failure code 8 is already recorded, so callers just return it.
ZELParameter* ZEL3ParameterRow::described(int32_t ordinal) {
  if (ordinal < 0 || ordinal >= parameterTypes.getSize()) {
    own(error, ZEL_ERR_OUTOFRANGE);
    return nullptr;
  }
  return parameterTypes.getParameter(ordinal);
}

ZELResult ZEL3ParameterRow::passValue(int32_t ordinal, ZELParameter* p, int32_t lPrecision,
                                      int32_t lScale, int64_t length, void* buffer, BOOL bIsNull) {
  // The number comes from the ordinal asked for: an entry the row grew but the host never
  // described still holds ordinal 0 and would name parameter 1.
  // In a batch the child position names the set being filled.
  const int32_t childPosition =
      owner != nullptr && owner->batchSets > 0 ? owner->batchSets : p->childPosition;
  // The type comes from the row's description and the number from the ordinal. The length is
  // narrowed to 32 bits, so callers must keep it within that range.
  return command->setParameter(column(ordinal), static_cast<unsigned short>(childPosition),
                               p->paramType, static_cast<unsigned short>(p->zelType),
                               static_cast<unsigned short>(p->zelSubType), lPrecision, lScale,
                               static_cast<uint32_t>(length), buffer, bIsNull);
}

ZELResult ZEL3ParameterRow::setBinary(int32_t ordinal, void* value, int64_t length) {
  ZELParameter* p = described(ordinal);
  if (p == nullptr) return ZEL_ERR_OUTOFRANGE;
  // The row has lost its driver command, either because the command was closed or because its
  // connection was.
  if (command == nullptr) return own(error, ZEL_ERR_INVALIDHNDL);
  return passValue(ordinal, p, p->maxPrecision, p->maxScale, length, value, 0);
}

ZELResult ZEL3ParameterRow::setBytes(int32_t ordinal, int64_t, BYTE* value, int64_t,
                                     int64_t length) {
  // Takes the same way as any other binary value; the two unnamed arguments play no part.
  return setBinary(ordinal, value, length);
}

ZELResult ZEL3ParameterRow::setBcd(int32_t ordinal, FMTBcd* value) {
  ZELParameter* p = described(ordinal);
  if (p == nullptr) return ZEL_ERR_OUTOFRANGE;
  if (command == nullptr) return own(error, ZEL_ERR_INVALIDHNDL);
  int32_t precision = p->maxPrecision;
  int32_t scale = p->maxScale;
  // A precision of 0 means the host described none, so the value's own is used. Scale sits in the
  // low 6 bits: iSignSpecialPlaces 0x82 is a negative number with scale 2. A described precision
  // is left as it is.
  if (precision == 0 && value != nullptr) {
    precision = value->iPrecision;
    scale = value->iSignSpecialPlaces & 0x3F;
  }
  return passValue(ordinal, p, precision, scale, sizeof(FMTBcd), value, 0);
}

ZELResult ZEL3ParameterRow::setNull(int32_t ordinal) {
  ZELParameter* p = described(ordinal);
  if (p == nullptr) return ZEL_ERR_OUTOFRANGE;
  if (command == nullptr) return own(error, ZEL_ERR_INVALIDHNDL);
  // Even a null value is sent with a buffer and its size, both kept in the parameter's
  // description; the last argument 1 is what marks it as null.
  return passValue(ordinal, p, p->maxPrecision, p->maxScale, p->nullBufferSize, p->nullBuffer,
                   1);
}

// Runs before each execution to bind the output parameters to their own buffers, so the host need
// not set them. The first one the driver refuses keeps the statement from running.
ZELResult ZEL3ParameterRow::clearOutParameters() {
  if (command == nullptr) return own(error, ZEL_ERR_INVALIDHNDL);
  for (int32_t i = 0; i < parameterTypes.getSize(); ++i) {
    ZELParameter* p = parameterTypes.getParameter(i);
    // An in-out parameter is skipped on purpose: binding it here would replace the value the host
    // has just set.
    if (p->paramType != paramOUT && p->paramType != paramRET) continue;
    ZELResult rc = command->setParameter(
        column(i), static_cast<unsigned short>(p->childPosition), p->paramType,
        static_cast<unsigned short>(p->zelType), static_cast<unsigned short>(p->zelSubType),
        p->maxPrecision, p->maxScale, static_cast<uint32_t>(p->nullBufferSize), p->nullBuffer, 0);
    if (rc != ZEL_OK) return rc;
  }
  return ZEL_OK;
}

// Answers for ltBYTES only. The length is the size from the description and not a measured one;
// the driver is asked just for the null state.
ZELResult ZEL3ParameterRow::getLength(int32_t ordinal, int64_t* length, BOOL32* isNull) {
  ZELParameter* p = described(ordinal);
  if (p == nullptr) return ZEL_ERR_OUTOFRANGE;
  if (p->zelType != ltBYTES) {
    *isNull = 1;
    return own(error, ZEL_ERR_NOTSUPPORTED);
  }
  if (command == nullptr) return own(error, ZEL_ERR_INVALIDHNDL);
  *length = p->size;
  // Only the null indicator is wanted; the value goes to a scratch buffer.
  size_t bytes = static_cast<size_t>(std::max(p->size, 1));
  // At least one byte, because calloc may answer null for a size of 0, which the next line would
  // take for a lack of memory.
  void* scratch = std::calloc(bytes, 1);
  if (scratch == nullptr) return own(error, ZEL_ERR_NOMEMORY);
  int32_t indicator = 0;
  const ZELResult rc =
      command->getParameter(column(p->ordinal), static_cast<unsigned short>(p->childPosition),
                            scratch, static_cast<uint32_t>(std::max(p->size, 0)), &indicator);
  std::free(scratch);
  if (rc != ZEL_OK) return rc;
  *isNull = indicator;
  return ZEL_OK;
}

ZELResult ZEL3ParameterRow::getBinary(int32_t ordinal, BYTE* value, BOOL32* isNull) {
  ZELParameter* p = described(ordinal);
  if (p == nullptr) return ZEL_ERR_OUTOFRANGE;
  if (command == nullptr) return own(error, ZEL_ERR_INVALIDHNDL);
  int32_t indicator = 0;
  // The driver is told the described size, so the host's buffer must hold at least p->size bytes.
  // A negative size counts as 0.
  ZELResult rc =
      command->getParameter(column(p->ordinal), static_cast<unsigned short>(p->childPosition),
                            value, static_cast<uint32_t>(std::max(p->size, 0)), &indicator);
  *isNull = indicator;
  return rc;
}

// Two ways: a VARBYTES value arrives with a length prefix and goes through the parameter's own
// buffer, while other types are written straight to the host's buffer. Only the first can report
// how much was really delivered.
ZELResult ZEL3ParameterRow::getBytes(int32_t ordinal, int64_t, BYTE* value, int64_t valueOffset,
                                     int64_t length, int64_t* returnLength, BOOL32* isNull) {
  ZELParameter* p = described(ordinal);
  if (p == nullptr) return ZEL_ERR_OUTOFRANGE;
  if (command == nullptr) return own(error, ZEL_ERR_INVALIDHNDL);
  int32_t indicator = 0;
  ZELResult rc;
  length = clampNonNegative(length);
  if (p->zelType == ltVARBYTES) {
    // The buffer holds the 2-byte prefix and at most maxPrecision bytes; nothing is read or
    // copied beyond either that or the caller's length.
    int64_t capacity = std::max(p->maxPrecision, 0);
    // With maxPrecision 10 and a request for 4 bytes the buffer gets 12 bytes, and the driver is
    // told 6: the prefix and 4 bytes of data.
    length = std::min(length, capacity);
    auto* data = static_cast<BYTE*>(std::realloc(p->data, static_cast<size_t>(capacity) + 2));
    if (data == nullptr) return own(error, ZEL_ERR_NOMEMORY);
    // Stored at once, since realloc may have moved the block and the old address is no longer
    // valid. The buffer stays with the parameter for the next call.
    p->data = data;
    // Clears what an earlier call left, so a driver that writes nothing leaves a prefix of 0 and
    // no bytes are copied.
    std::memset(data, 0, static_cast<size_t>(capacity) + 2);
    rc = command->getParameter(column(p->ordinal), static_cast<unsigned short>(p->childPosition),
                               data, static_cast<uint32_t>(length + 2), &indicator);
    // The prefix has its low byte first: 07 00 means 7. It may state more than was asked for, so a
    // request for 4 copies 4 and reports 4.
    int64_t delivered = data[0] | (data[1] << 8);
    int64_t count = std::min(delivered, length);
    if (value != nullptr && count > 0) std::memcpy(value + valueOffset, data + 2, count);
    *returnLength = count;
  } else {
    BYTE* target = value;
    void* scratch = nullptr;
    // A null target asks for the indicator only, but the driver still needs a place to write to.
    if (target == nullptr) {
      scratch = std::calloc(static_cast<size_t>(std::max<int64_t>(length, 1)), 1);
      if (scratch == nullptr) return own(error, ZEL_ERR_NOMEMORY);
      target = static_cast<BYTE*>(scratch);
      // The scratch block has length bytes and no room for an offset.
      valueOffset = 0;
    }
    rc = command->getParameter(column(p->ordinal), static_cast<unsigned short>(p->childPosition),
                               target + valueOffset, static_cast<uint32_t>(length), &indicator);
    std::free(scratch);
    *returnLength = length;
  }
  *isNull = indicator;
  return rc;
}

// =============================================================================================
// ZEL3Command

ZEL3Command::ZEL3Command(SQLCommand* command, int32_t isStoredProcedure)
    : command(command), isStoredProcedure(isStoredProcedure), rows(nullptr),
      sharedColumns(nullptr) {}

// Does not release the driver's command; close() does that through releaseDriver() before it
// deletes the object.
ZEL3Command::~ZEL3Command() {
  // parent is null when the connection was closed first, and then there is no list left to sign
  // off from.
  if (parent != nullptr) parent->forget(this);
  // Open rows outlive the command; they only lose their way to the driver.
  for (ZEL3ParameterRow* row = rows; row != nullptr;) {
    // Read first, because the row's own link is cleared a few lines further down.
    ZEL3ParameterRow* next = row->nextRow;
    row->owner = nullptr;
    row->command = nullptr;
    row->nextRow = nullptr;
    row = next;
  }
  rows = nullptr;
  parameterRow = nullptr;
  releaseColumns();
}

ZELResult ZEL3Command::getErrorMessageLength(ZELResult lastErrorCode, int32_t* length) {
  return messageLength(error, command, lastErrorCode, length);
}

ZELResult ZEL3Command::getErrorMessage(ZELResult lastErrorCode, unsigned short* errorMessage) {
  return message(error, command, lastErrorCode, errorMessage);
}

// Can run twice: after orphan() the command pointer is null, so the host's later close() finds
// nothing more to release.
void ZEL3Command::releaseDriver() {
  // A cursor reads its driver command's result: the readers let go first.
  readers.orphanAll();
  if (command != nullptr) {
    command->close();
    command->Release();
  }
  command = nullptr;
}

// Called when the connection closes. The object itself stays usable as a handle, but calls that
// need the driver answer with orphaned() from then on.
void ZEL3Command::orphan() {
  releaseDriver();
  // The rows stay linked to this command and lose only the driver pointer, so their setters fail
  // with 4 instead of reaching a released object.
  for (ZEL3ParameterRow* row = rows; row != nullptr; row = row->nextRow) row->command = nullptr;
}

ZELResult ZEL3Command::orphaned() {
  static const char16_t kText[] = u"The command's connection was closed";
  return error.setError(ZEL_ERR_INVALIDHNDL, W(kText));
}

// The order matters: readers and driver command go while this object is still whole, and the
// destructor then detaches the rows and the columns.
ZELResult ZEL3Command::close() {
  releaseDriver();
  delete this;
  return ZEL_OK;
}

// The column list is shared between this command and the readers of its execution. With no reader
// counted it is freed here; otherwise it stays alive with released set, and the command merely
// drops its pointers.
void ZEL3Command::releaseColumns() {
  if (sharedColumns != nullptr) {
    sharedColumns->released = 1;
    if (sharedColumns->readers == 0) {
      delete sharedColumns->list;
      delete sharedColumns;
    }
  }
  sharedColumns = nullptr;
  columnList = nullptr;
}

void ZEL3Command::forgetRow(ZEL3ParameterRow* row) {
  UnlinkRow(&rows, row);
  // If the current row goes, no other open row takes its place: execute() then clears no output
  // parameters and getParameterType() answers 5 until a new row is created.
  if (parameterRow == row) parameterRow = nullptr;
  row->owner = nullptr;
}

// The newest row becomes the current one, whose output parameters are bound before an execution.
// Earlier rows stay in the list, so that they too can be detached when the command ends.
ZELResult ZEL3Command::createParameterRow(ZELParameterRow** returnParameterRow) {
  if (returnParameterRow == nullptr) return own(error, ZEL_ERR_NOMEMORY);
  if (command == nullptr) return orphaned();
  auto* row = new ZEL3ParameterRow(command);
  row->owner = this;
  row->nextRow = rows;
  rows = row;
  parameterRow = row;
  *returnParameterRow = row;
  return ZEL_OK;
}

// Tells the driver for plain statements as well, with 0. Both prepare() and executeImmediate()
// call it first; execute() relies on the prepare before it.
ZELResult ZEL3Command::markProcedure() {
  const ZELResult rc = command->setOption(eCommStoredProc, isStoredProcedure);
  // A driver without the option runs plain statements as ever; a procedure call it would run
  // as a statement text.
  if (rc == ZEL_OK || (rc == ZEL_ERR_NOTSUPPORTED && !isStoredProcedure)) return ZEL_OK;
  return rc;
}

ZELResult ZEL3Command::prepare(unsigned short* commandText, int32_t count) {
  if (command == nullptr) return orphaned();
  if (ZELResult rc = markProcedure(); rc != ZEL_OK) return rc;
  // A column list means an earlier execution produced a result, so the driver's command is closed
  // before it takes a new text.
  if (columnList != nullptr) {
    command->close();
    // The next statement may have other columns.
    releaseColumns();
  }
  // Remembered for getParameterCount(), which does not ask the driver.
  parameterCount = count;
  batchSets = 0;  // the driver forgets the sets of the text before
  return command->prepare(commandText, static_cast<unsigned short>(count));
}

// Takes over the cursor in every case: it ends up in a reader or is released here. Success with a
// null reader means the statement produced no rows. shared says whether the column list belongs to
// the command and its readers together or to this one reader.
ZELResult ZEL3Command::wrapCursor(ZELResult rc, SQLCursor* cursor, ZELReader** reader,
                                  bool shared) {
  if (reader != nullptr) *reader = nullptr;
  if (rc != ZEL_OK) {
    // The driver may hand out a cursor and still fail (describing its columns).
    if (cursor != nullptr) cursor->Release();
    return rc;
  }
  if (cursor == nullptr) return ZEL_OK;
  // The host does not want the rows, which is no error: the statement has run and only its cursor
  // is given back.
  if (reader == nullptr) {
    cursor->Release();
    return ZEL_OK;
  }
  if (!shared) {
    ZELColumnList* ownList = nullptr;
    // The reader gets a list of its own, so a later prepare or execute has no effect on its
    // columns.
    rc = createReader(cursor, &ownList, reader, 1);
    if (rc == ZEL_OK) readers.add(static_cast<ZEL3Reader*>(*reader));
    return rc;
  }
  // Each execution describes its own result: one prepared text can yield other lengths and types
  // from one execution to the next (a parameter inside an expression). Open readers keep theirs.
  releaseColumns();
  // Starts with no readers counted. If a reader of the previous execution is still open, the old
  // record lives on beside this one.
  sharedColumns = new ZEL3SharedColumns{nullptr, 0, 0};
  rc = createReader(cursor, &sharedColumns->list, reader, 0);
  // Set even if createReader failed, so that the next prepare() still closes the driver's command
  // when a list was made.
  columnList = sharedColumns->list;
  if (rc == ZEL_OK) {
    static_cast<ZEL3Reader*>(*reader)->sharedColumns = sharedColumns;
    // Counted only for a reader that really exists; a failed one would keep the list from ever
    // being freed by releaseColumns().
    ++sharedColumns->readers;
    // Registered so that releaseDriver() can make the reader let go of its cursor before the
    // driver's command is released.
    readers.add(static_cast<ZEL3Reader*>(*reader));
  }
  return rc;
}

ZELResult ZEL3Command::execute(ZELReader** reader) {
  // Cleared before any check, so each early return leaves the host with null and not with an old
  // pointer.
  if (reader != nullptr) *reader = nullptr;
  if (command == nullptr) return orphaned();
  if (parameterRow != nullptr) {
    ZELResult rc = parameterRow->clearOutParameters();
    if (rc != ZEL_OK) return rc;
  }
  SQLCursor* cursor = nullptr;
  ZELResult rc = command->execute(&cursor);
  return wrapCursor(rc, cursor, reader, true);
}

ZELResult ZEL3Command::executeImmediate(unsigned short* commandText, ZELReader** reader) {
  if (reader != nullptr) *reader = nullptr;
  if (command == nullptr) return orphaned();
  // The text was not prepared, so the driver has to be told here whether it is a procedure call.
  if (ZELResult rc = markProcedure(); rc != ZEL_OK) return rc;
  if (parameterRow != nullptr) {
    ZELResult rc = parameterRow->clearOutParameters();
    if (rc != ZEL_OK) return rc;
  }
  SQLCursor* cursor = nullptr;
  ZELResult rc = command->executeImmediate(commandText, &cursor);
  // Not shared: the result belongs to this one text and leaves the columns of a prepared statement
  // untouched.
  return wrapCursor(rc, cursor, reader, false);
}

ZELResult ZEL3Command::getNextReader(ZELReader** reader) {
  if (reader != nullptr) *reader = nullptr;
  if (command == nullptr) return orphaned();
  SQLCursor* cursor = nullptr;
  // Each further result can have other columns, so its reader also gets its own list.
  ZELResult rc = command->getNextCursor(&cursor);
  return wrapCursor(rc, cursor, reader, false);
}

ZELResult ZEL3Command::getRowsAffected(int64_t* rows) {
  if (command == nullptr) return orphaned();
  // The driver counts in 32 bits and the host in 64. The count starts at 0, which is what the host
  // gets if the driver fails without setting it.
  int32_t count = 0;
  ZELResult rc = command->getRowsAffected(&count);
  *rows = count;
  return rc;
}

ZELResult ZEL3Command::setMaxBlobSize(int64_t maxBlobSize) {
  if (command == nullptr) return orphaned();
  // The option is 32 bits wide, so the size must fit into int32_t.
  return command->setOption(eCommBlobSize, static_cast<int32_t>(maxBlobSize));
}

ZELResult ZEL3Command::setRowSetSize(int64_t maxRows) {
  if (command == nullptr) return orphaned();
  return command->setOption(eCommRowsetSize, static_cast<int32_t>(maxRows));
}

ZELResult ZEL3Command::getParameterCount(int32_t* count) {
  *count = parameterCount;
  return ZEL_OK;
}

// Reports what the host itself described in the current row; the driver is not asked. Without a
// row the answer is 5, and nullable is 1 for each parameter.
ZELResult ZEL3Command::getParameterType(int32_t ordinal, int32_t* zelType, int32_t* zelSubType,
                                        int64_t* size, int64_t* precision, int32_t* scale,
                                        BOOL32* nullable) {
  if (parameterRow == nullptr) return own(error, ZEL_ERR_NOTSUPPORTED);
  ZELParameters* list = parameterRow->getParameterList();
  if (ordinal < 0 || ordinal >= list->getSize()) return own(error, ZEL_ERR_OUTOFRANGE);
  ZELParameter* p = list->getParameter(ordinal);
  *zelType = p->zelType;
  *zelSubType = p->zelSubType;
  *size = p->size;
  *precision = p->maxPrecision;
  *scale = p->maxScale;
  *nullable = 1;
  return ZEL_OK;
}

ZELResult ZEL3Command::getVendorProperty(unsigned short* name, unsigned short* value,
                                         int32_t maxLength) {
  // Same helper as for the connection, but the driver's command is asked, with the command's own
  // option.
  return vendorProperty(error, name, value, maxLength, [&](pLONGP buffer, short bound, short* length) {
    return command->getOption(eCommGetVendorProperty, buffer, bound, length);
  });
}
