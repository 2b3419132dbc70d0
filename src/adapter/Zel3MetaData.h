// The metadata adapter: metadata requests of the flat interface (command type "ZEL.MetaData")
// answered from a driver's SQLMetaData object, and the parameter row of such a command. Depends
// on the framework's metadata command (ZELMetaData.h), the driver object interface and the other
// adapters (Zel3Adapter.h).
#pragma once

#include <cstdint>

#include "ZELMetaData.h"
#include "Zel3Adapter.h"
#include "zel/sqldriver.h"

class ZEL3MetaDataParameterRow;

// Entry-function names of drivers whose procedure names go unquoted: a driver loaded under a
// name that contains one of them gets an empty procedure quote character.
enum { ZEL3_UNQUOTED_PROCEDURE_DRIVER_COUNT = 3 };
extern const unsigned short* const
    ZEL3_UNQUOTED_PROCEDURE_DRIVERS[ZEL3_UNQUOTED_PROCEDURE_DRIVER_COUNT];

// Each request sets the parsed schema (and package) as options of the metadata object, calls one
// of its requests and wraps the cursor in a reader that owns a fresh column list. Requests other
// than the object lists need a schema name: without one they answer ZEL_ERR_NOSCHEMA before the
// driver is asked. The command must be closed before its connection adapter.
class ZEL3MetaDataCommand : public CommonMetaDataCommand, public ZEL3Child {
 public:
  // Takes over the caller's reference on metaData; connection and adapterConnection are borrowed.
  ZEL3MetaDataCommand(ZEL3Connection* adapterConnection, SQLConnection* connection,
                      SQLMetaData* metaData);
  ~ZEL3MetaDataCommand() override;

  // Closes the readers and lets go of the driver's metadata object (the connection closed).
  void orphan() override;

  ZELResult getErrorMessageLength(ZELResult lastErrorCode, int32_t* length) override;
  ZELResult getErrorMessage(ZELResult lastErrorCode, unsigned short* errorMessage) override;
  ZELResult close() override;
  // Each new row stays usable until the host closes it, also after the command closed.
  ZELResult createParameterRow(ZELParameterRow** returnParameterRow) override;

  // quoteChar is cleared (maxLength units) before the driver writes it.
  ZELResult getQuoteChar(unsigned short* quoteChar, int32_t maxLength) override;
  ZELResult getProcedureQuoteChar(unsigned short* quoteChar, int32_t maxLength) override;
  ZELResult getDefaultSchema(unsigned short* defaultSchema, int32_t maxLength) override;
  ZELResult getSupportsTransactions(BOOL32* supportsTransactions) override;
  ZELResult getSupportsNestedTransactions(BOOL32* supportsMultiTransactions) override;
  ZELResult getMaxCommands(int32_t* maxStatements) override;
  // 1 when a fresh driver command accepts a row-set size of 20; the result is always 0.
  ZELResult getSupportsRowSetSize(BOOL32* supportsRowSetSize) override;

  ZELResult getTables(ZELReader** reader) override;
  // The column and index requests need a table name: ZEL_ERR_INVALIDPARAM without one.
  ZELResult getTableColumns(ZELReader** reader) override;
  ZELResult getIndexes(ZELReader** reader) override;  // asks for eSQLNonUnique
  ZELResult getPrimaryKeys(ZELReader** reader) override;
  ZELResult getProcedures(ZELReader** reader) override;  // procedures and functions
  ZELResult getProcedureParameters(ZELReader** reader) override;
  ZELResult getPackages(ZELReader** reader) override;
  ZELResult getUserNames(ZELReader** reader) override;

  ZELResult getIndexes(ZELReader** reader, eSQLIndexType indexType);
  ZELResult getObjectList(ZELReader** reader, eSQLObjectType objectType);
  // Sets the parsed schema on the metadata object; ZEL_ERR_NOSCHEMA (recorded, empty message)
  // when there is none.
  ZELResult pushSchema();
  // The schema stays set until the next request sets another.
  ZELResult popSchema();

  // Called by a closing row.
  void forgetRow(ZEL3MetaDataParameterRow* row);

  SQLMetaData* metaData;               // one reference, the adapter's; null once orphaned
  SQLConnection* connection;           // the connection adapter's, not counted
  ZEL3Connection* adapterConnection;  // gives the entry-function name

 private:
  ZELResult orphaned();
  ZEL3ReaderList readers;  // open readers of its requests
  // Wraps the cursor of a driver request that returned rc.
  ZELResult wrapCursor(ZELResult rc, SQLCursor* cursor, ZELReader** reader);
  void setPackage();

  ZEL3MetaDataParameterRow* rows;  // open rows made by createParameterRow, newest first
};

// Keeps wide-string values as the texts of its parameter descriptions; no request reads them,
// every filter comes from the command text. Every other setter and getter answers
// ZEL_ERR_NOTSUPPORTED.
class ZEL3MetaDataParameterRow final : public CommonParameterRow {
 public:
  explicit ZEL3MetaDataParameterRow(ZEL3MetaDataCommand* command);
  ~ZEL3MetaDataParameterRow();

  ZELResult getErrorMessageLength(ZELResult lastErrorCode, int32_t* length) override;
  ZELResult getErrorMessage(ZELResult lastErrorCode, unsigned short* errorMessage) override;
  ZELResult close() override;
  // ordinal must be described already (ZEL_ERR_OUTOFRANGE otherwise); length has no effect.
  ZELResult setWideString(int32_t ordinal, unsigned short* value, int64_t length) override;
  // Metadata requests have no output parameters: 0, nothing done.
  ZELResult clearOutParameters() override;

  ZEL3MetaDataCommand* command;  // null once the command closed
  ZEL3MetaDataParameterRow* nextRow;  // the command's list of open rows
};
