// Metadata requests over a driver's SQLMetaData, and the metadata parameter row.
#include "Zel3MetaData.h"

#include <cstddef>
#include <cstring>

#include "ZELConst.h"
#include "wideutils.h"
#include "widetext.h"

namespace {

// No name in this table may be part of another driver's entry name that should keep its quotes,
// getSQLDriverMYSQL among them: the match is a substring search.
constexpr auto kOracle = wide("getSQLDriverORACLE");
constexpr auto kMsSql = wide("getSQLDriverMSSQL");
constexpr auto kInformix = wide("getSQLDriverINFORMIX");

// Both bits are set, so getProcedures gets procedures and functions back in one cursor from one
// driver call.
constexpr uint32_t kProceduresAndFunctions = eSQLProcedure | eSQLFunction;
constexpr int32_t kRowSetProbe = 20;

}  // namespace

// The entries point into the constexpr texts above, which have static storage, so they stay valid
// for the whole run. A new driver needs its text here and a higher count in the header's enum; a
// count raised alone would leave a null entry that getProcedureQuoteChar passes to WCHARPos.
const unsigned short* const ZEL3_UNQUOTED_PROCEDURE_DRIVERS[ZEL3_UNQUOTED_PROCEDURE_DRIVER_COUNT] =
    {kOracle.units, kMsSql.units, kInformix.units};

// ---- ZEL3MetaDataCommand ----

ZEL3MetaDataCommand::ZEL3MetaDataCommand(ZEL3Connection* adapter, SQLConnection* sqlConnection,
                                         SQLMetaData* sqlMetaData)
    : metaData(sqlMetaData), connection(sqlConnection), adapterConnection(adapter), rows(nullptr) {
  // Registers the command with the connection adapter, the counterpart of parent->forget in the
  // destructor. A command made without an adapter skips this, and getProcedureQuoteChar allows for
  // the same null.
  if (adapter != nullptr) adapter->adopt(this);
}

// Readers go first, so their cursors are released before the metadata object they came from. A
// null metaData is the mark that requests test before they reach the driver; connection is cleared
// with it, so that one test covers both pointers. A second call finds an empty list and a null
// pointer and changes nothing.
void ZEL3MetaDataCommand::orphan() {
  readers.orphanAll();
  if (metaData != nullptr) metaData->Release();
  metaData = nullptr;
  connection = nullptr;
}

// The text goes into the command's own error record, so getErrorMessage can still deliver it when
// there is no driver object left to ask.
ZELResult ZEL3MetaDataCommand::orphaned() {
  static const char16_t kText[] = u"The command's connection was closed";
  return error.setError(ZEL_ERR_INVALIDHNDL, reinterpret_cast<const unsigned short*>(kText));
}

// Leaves the parent first, so that the parent keeps no pointer to a dying command. The reference
// on metaData is given back by orphan, which close runs before it deletes the command.
ZEL3MetaDataCommand::~ZEL3MetaDataCommand() {
  if (parent != nullptr) parent->forget(this);
  // Open rows outlive the command; they only lose their way to it.
  for (ZEL3MetaDataParameterRow* row = rows; row != nullptr;) {
    // Read before nextRow is cleared below, or the walk would end after the first row.
    ZEL3MetaDataParameterRow* next = row->nextRow;
    // With a null command, a later close of the row skips forgetRow and only deletes the row.
    row->command = nullptr;
    row->nextRow = nullptr;
    row = next;
  }
  rows = nullptr;
  // The row is the host's to close, so the pointer is dropped here and nothing is deleted through
  // it.
  parameterRow = nullptr;
  delete columnList;
  columnList = nullptr;
}

// The command's own record is asked first; it answers with lastErrorCode itself when it holds that
// code. Otherwise the driver's metadata object is asked, through a 16-bit local because its call
// writes an unsigned short while the host expects 32 bits. An orphaned command reports length 0.
ZELResult ZEL3MetaDataCommand::getErrorMessageLength(ZELResult lastErrorCode, int32_t* length) {
  if (error.getErrorMessageLength(lastErrorCode, length) == lastErrorCode) return ZEL_OK;
  *length = 0;
  if (metaData == nullptr) return ZEL_OK;
  unsigned short length16 = 0;
  ZELResult rc = metaData->getErrorMessageLen(&length16);
  *length = length16;
  return rc;
}

// Asks the same sources in the same order as getErrorMessageLength, so that length and text
// describe the same failure. Change the two together.
ZELResult ZEL3MetaDataCommand::getErrorMessage(ZELResult lastErrorCode,
                                               unsigned short* errorMessage) {
  if (error.getErrorMessage(lastErrorCode, errorMessage) == lastErrorCode) return ZEL_OK;
  // With no driver object left the host gets an empty text, so the buffer must hold at least one
  // unit.
  if (metaData == nullptr) {
    errorMessage[0] = 0;
    return ZEL_OK;
  }
  return metaData->getErrorMessage(errorMessage);
}

// orphan must run first, since it closes the readers and releases the metadata object, which the
// destructor does not do. The command is gone when this returns, so the pointer must not be used
// again.
ZELResult ZEL3MetaDataCommand::close() {
  orphan();
  delete this;
  return ZEL_OK;
}

ZELResult ZEL3MetaDataCommand::createParameterRow(ZELParameterRow** returnParameterRow) {
  if (returnParameterRow == nullptr) return ZEL_ERR_NOMEMORY;
  if (metaData == nullptr) return orphaned();
  auto* row = new ZEL3MetaDataParameterRow(this);
  // New rows go to the head of the list, while parameterRow follows the latest one. Rows made
  // earlier stay in the list, so the destructor can detach each of them.
  row->nextRow = rows;
  rows = row;
  parameterRow = row;
  *returnParameterRow = row;
  return ZEL_OK;
}

// Closing the latest row leaves parameterRow null; it does not fall back to an older one. With
// rows A and then B, closing B clears parameterRow though A is still listed, while closing A
// leaves it on B.
void ZEL3MetaDataCommand::forgetRow(ZEL3MetaDataParameterRow* row) {
  UnlinkRow(&rows, row);
  if (parameterRow == row) parameterRow = nullptr;
  row->command = nullptr;
}

// ---- database description ----

ZELResult ZEL3MetaDataCommand::getQuoteChar(unsigned short* quoteChar, int32_t maxLength) {
  if (metaData == nullptr) return orphaned();
  // A driver that cannot answer may write nothing; the caller then reads an empty text.
  if (maxLength > 0) memset(quoteChar, 0, static_cast<size_t>(maxLength) * sizeof(unsigned short));
  short length = 0;
  // The driver call takes a pLONGP for texts and numbers alike, so the host's buffer is passed
  // through a cast and the driver writes straight into it.
  return metaData->getOption(eMetaObjectQuoteChar, reinterpret_cast<pLONGP>(quoteChar),
                             static_cast<short>(maxLength), &length);
}

ZELResult ZEL3MetaDataCommand::getProcedureQuoteChar(unsigned short* quoteChar,
                                                     int32_t maxLength) {
  const unsigned short* driverFunc = adapterConnection ? adapterConnection->driverFunc : nullptr;
  // WCHARPos gives 0 when the name does not occur. An entry name containing getSQLDriverORACLE
  // therefore ends here with an empty text, while getSQLDriverMYSQL contains none of the three and
  // goes on to the driver's general quote character.
  for (const unsigned short* name : ZEL3_UNQUOTED_PROCEDURE_DRIVERS) {
    if (WCHARPos(driverFunc, name) != 0) {
      quoteChar[0] = 0;
      return ZEL_OK;
    }
  }
  return getQuoteChar(quoteChar, maxLength);
}

ZELResult ZEL3MetaDataCommand::getDefaultSchema(unsigned short* defaultSchema,
                                                int32_t maxLength) {
  if (metaData == nullptr) return orphaned();
  short length = 0;
  return metaData->getOption(eMetaDefaultSchemaName, reinterpret_cast<pLONGP>(defaultSchema),
                             static_cast<short>(maxLength), &length);
}

ZELResult ZEL3MetaDataCommand::getSupportsTransactions(BOOL32* supportsTransactions) {
  if (metaData == nullptr) return orphaned();
  // Starts at 0, so a driver that refuses the option without writing leaves the host with false
  // next to the driver's error code.
  LONGP value = 0;
  short length = 0;
  ZELResult rc = metaData->getOption(eMetaSupportsTransaction, &value, 8, &length);
  *supportsTransactions = static_cast<BOOL32>(value);
  return rc;
}

ZELResult ZEL3MetaDataCommand::getSupportsNestedTransactions(BOOL32* supportsMultiTransactions) {
  if (metaData == nullptr) return orphaned();
  LONGP value = 0;
  short length = 0;
  // This option differs from the one in getSupportsTransactions only by its final s. Mixing them
  // up still compiles and gives the host the wrong answer.
  ZELResult rc = metaData->getOption(eMetaSupportsTransactions, &value, 8, &length);
  *supportsMultiTransactions = static_cast<BOOL32>(value);
  return rc;
}

ZELResult ZEL3MetaDataCommand::getMaxCommands(int32_t* maxStatements) {
  if (metaData == nullptr) return orphaned();
  LONGP value = 0;
  short length = 0;
  // The limit is an option of the connection, not of the metadata object. The metaData test above
  // protects this call too, because orphan clears both pointers together.
  ZELResult rc = connection->getOption(eConnMaxActiveComm, &value, 4, &length);
  *maxStatements = static_cast<int32_t>(value);
  return rc;
}

ZELResult ZEL3MetaDataCommand::getSupportsRowSetSize(BOOL32* supportsRowSetSize) {
  if (metaData == nullptr) return orphaned();
  *supportsRowSetSize = 0;
  SQLCommand* probe = nullptr;
  // A connection that gives no further command counts as one without row-set support, not as an
  // error: the host reads 0 and ZEL_OK.
  if (connection->getSQLCommand(&probe) != ZEL_OK || probe == nullptr) return ZEL_OK;
  // The option is tried on a throwaway command, so no command of the host has its row-set size
  // changed.
  ZELResult rc = probe->setOption(eCommRowsetSize, kRowSetProbe);
  probe->Release();
  if (rc == ZEL_OK) *supportsRowSetSize = 1;
  return ZEL_OK;
}

// ---- requests ----

ZELResult ZEL3MetaDataCommand::pushSchema() {
  if (metaData == nullptr) return orphaned();
  // Recorded with an empty text: the driver's last message belongs to some other failure.
  if (schemaName == nullptr) return error.setError(ZEL_ERR_NOSCHEMA, nullptr);
  // The option value is the text's address cast to LONGP. No length goes with it, so the text must
  // be terminated.
  return metaData->setOption(eMetaSchemaName, reinterpret_cast<LONGP>(schemaName));
}

// Requests call this between the driver call and wrapCursor and ignore its result, so that rc
// still holds the driver's code.
ZELResult ZEL3MetaDataCommand::popSchema() { return ZEL_OK; }

void ZEL3MetaDataCommand::setPackage() {
  if (metaData == nullptr) return;
  // Drivers without packages refuse the option; the request goes on regardless.
  if (packageName != nullptr)
    metaData->setOption(eMetaPackageName, reinterpret_cast<LONGP>(packageName));
}

// A failed request passes its code through and leaves *reader alone. Otherwise the null columns
// makes createReader describe the cursor afresh, and the 1 makes the reader own that list.
// createReader releases the cursor itself when it fails, so nothing is left to free here. The new
// reader joins readers, which is how orphan finds it later.
ZELResult ZEL3MetaDataCommand::wrapCursor(ZELResult rc, SQLCursor* cursor, ZELReader** reader) {
  if (rc != ZEL_OK) return rc;
  if (cursor == nullptr) {
    // A driver that found nothing to describe: no reader, as for a statement without rows.
    *reader = nullptr;
    return ZEL_OK;
  }
  ZELColumnList* columns = nullptr;
  rc = createReader(cursor, &columns, reader, 1);
  if (rc == ZEL_OK) readers.add(static_cast<ZEL3Reader*>(*reader));
  return rc;
}

// The other schema requests follow the same path: test metaData, set the filters as options, call
// the driver, wrap the result. The cursor starts null so that wrapCursor can recognise a driver
// that succeeded without making one.
ZELResult ZEL3MetaDataCommand::getTables(ZELReader** reader) {
  if (metaData == nullptr) return orphaned();
  ZELResult rc = pushSchema();
  if (rc != ZEL_OK) return rc;
  SQLCursor* cursor = nullptr;
  rc = metaData->getTables(tableName, static_cast<uint32_t>(tableType), &cursor);
  popSchema();
  return wrapCursor(rc, cursor, reader);
}

ZELResult ZEL3MetaDataCommand::getTableColumns(ZELReader** reader) {
  if (metaData == nullptr) return orphaned();
  // The table name is checked before the schema, so a command that lacks both reports the missing
  // table.
  ZELResult rc = checkRequiredWideString(ZELMetaDataFilterNames::TABLE, tableName);
  if (rc != ZEL_OK) return rc;
  if ((rc = pushSchema()) != ZEL_OK) return rc;
  SQLCursor* cursor = nullptr;
  rc = metaData->getColumns(tableName, columnName, 0, &cursor);
  popSchema();
  return wrapCursor(rc, cursor, reader);
}

// Primary keys and ordinary indexes share this path and the same driver call; only indexType
// differs between them.
ZELResult ZEL3MetaDataCommand::getIndexes(ZELReader** reader, eSQLIndexType indexType) {
  if (metaData == nullptr) return orphaned();
  ZELResult rc = checkRequiredWideString(ZELMetaDataFilterNames::TABLE, tableName);
  if (rc != ZEL_OK) return rc;
  if ((rc = pushSchema()) != ZEL_OK) return rc;
  SQLCursor* cursor = nullptr;
  rc = metaData->getIndices(tableName, static_cast<uint32_t>(indexType), &cursor);
  popSchema();
  return wrapCursor(rc, cursor, reader);
}

ZELResult ZEL3MetaDataCommand::getPrimaryKeys(ZELReader** reader) {
  return getIndexes(reader, eSQLPrimaryKey);
}

ZELResult ZEL3MetaDataCommand::getIndexes(ZELReader** reader) {
  return getIndexes(reader, eSQLNonUnique);
}

ZELResult ZEL3MetaDataCommand::getProcedures(ZELReader** reader) {
  if (metaData == nullptr) return orphaned();
  setPackage();
  ZELResult rc = pushSchema();
  if (rc != ZEL_OK) return rc;
  SQLCursor* cursor = nullptr;
  rc = metaData->getProcedures(procedureName, kProceduresAndFunctions, &cursor);
  popSchema();
  return wrapCursor(rc, cursor, reader);
}

ZELResult ZEL3MetaDataCommand::getProcedureParameters(ZELReader** reader) {
  if (metaData == nullptr) return orphaned();
  // Drivers get an empty text, never a null pointer, for a name the text did not give.
  unsigned short noProcedure[1] = {0};
  unsigned short noParameter[1] = {0};
  // The empty texts are local arrays that must outlive the driver call below, so keep them in this
  // scope.
  unsigned short* procedure = procedureName ? procedureName : noProcedure;
  unsigned short* parameter = paramName ? paramName : noParameter;
  setPackage();
  ZELResult rc = pushSchema();
  if (rc != ZEL_OK) return rc;
  SQLCursor* cursor = nullptr;
  rc = metaData->getProcedureParams(procedure, parameter, &cursor);
  popSchema();
  return wrapCursor(rc, cursor, reader);
}

// objectType is the only filter: neither pushSchema nor setPackage runs, and the other names
// parsed from the command play no part.
ZELResult ZEL3MetaDataCommand::getObjectList(ZELReader** reader, eSQLObjectType objectType) {
  if (metaData == nullptr) return orphaned();
  SQLCursor* cursor = nullptr;
  ZELResult rc = metaData->getObjectList(objectType, &cursor);
  return wrapCursor(rc, cursor, reader);
}

ZELResult ZEL3MetaDataCommand::getPackages(ZELReader** reader) {
  return getObjectList(reader, eObjTypePackage);
}

ZELResult ZEL3MetaDataCommand::getUserNames(ZELReader** reader) {
  return getObjectList(reader, eObjTypeUser);
}

// ---- ZEL3MetaDataParameterRow ----

ZEL3MetaDataParameterRow::ZEL3MetaDataParameterRow(ZEL3MetaDataCommand* owner)
    : command(owner), nextRow(nullptr) {}

// Leaving the command's list is the work of close, so a row has to end through close and not by a
// plain delete.
ZEL3MetaDataParameterRow::~ZEL3MetaDataParameterRow() {}

// The search goes from the row's own record to the command's and from there to the driver's
// metadata object. Once the command has closed, only the row's own record is left and other codes
// get length 0.
ZELResult ZEL3MetaDataParameterRow::getErrorMessageLength(ZELResult lastErrorCode,
                                                          int32_t* length) {
  if (error.getErrorMessageLength(lastErrorCode, length) == lastErrorCode) return ZEL_OK;
  *length = 0;
  if (command == nullptr) return ZEL_OK;
  return command->getErrorMessageLength(lastErrorCode, length);
}

ZELResult ZEL3MetaDataParameterRow::getErrorMessage(ZELResult lastErrorCode,
                                                    unsigned short* errorMessage) {
  if (error.getErrorMessage(lastErrorCode, errorMessage) == lastErrorCode) return ZEL_OK;
  if (command == nullptr) return ZEL_OK;
  return command->getErrorMessage(lastErrorCode, errorMessage);
}

ZELResult ZEL3MetaDataParameterRow::close() {
  // Must come before the delete, or the command would keep a dangling pointer in its list and
  // perhaps in parameterRow.
  if (command != nullptr) command->forgetRow(this);
  delete this;
  return ZEL_OK;
}

ZELResult ZEL3MetaDataParameterRow::setWideString(int32_t ordinal, unsigned short* value,
                                                  int64_t) {
  // Ordinals count from 0 here: with two parameters described, 0 and 1 are accepted and 2 is
  // refused. The refusal is recorded with an empty text, so the message lookup stops at this row.
  if (ordinal < 0 || ordinal >= parameterTypes.getSize())
    return error.setError(ZEL_ERR_OUTOFRANGE, nullptr);
  parameterTypes.getParameter(ordinal)->setDataAsString(value);
  return ZEL_OK;
}

ZELResult ZEL3MetaDataParameterRow::clearOutParameters() { return ZEL_OK; }
