// Metadata commands ("ZEL.MetaData"): the command text names a request and its filters, which are
// parsed in place into name fields and dispatched to one request operation each; plus the
// readers whose columns are fixed at build time. Depends on ZELCommon.h and ZELConst.h only; the
// requests themselves are implemented by the adapter layer.
#pragma once

#include <cstdint>

#include "ZELCommon.h"

// Common part of every metadata command. prepare keeps a copy of the text; the first execute
// cuts that copy into words and name parts, so every name field points into commandText and
// stays valid until the next prepare or the command's destruction. Nobody may free them.
class CommonMetaDataCommand : public CommonCommand {
 public:
  CommonMetaDataCommand();

  ZELResult prepare(unsigned short* commandText, int32_t count) override;
  // Parses once per prepared text, then runs the request the first word names. No words at all
  // or an unknown request name: 9, recorded with an empty message.
  ZELResult execute(ZELReader** reader) override;
  ZELResult executeImmediate(unsigned short* commandText, ZELReader** reader) override;
  // Metadata results come one at a time and have no counts or parameters: these answer 0 and
  // write nothing.
  ZELResult getNextReader(ZELReader** reader) override;
  ZELResult getRowsAffected(int64_t* rows) override;
  ZELResult setMaxBlobSize(int64_t maxBlobSize) override;
  ZELResult setRowSetSize(int64_t maxRows) override;
  ZELResult getParameterCount(int32_t* parameterCount) override;
  ZELResult getParameterType(int32_t ordinal, int32_t* zelType, int32_t* zelSubType,
                             int64_t* size, int64_t* precision, int32_t* scale,
                             BOOL32* nullable) override;

  virtual ~CommonMetaDataCommand();

  // Database description, also the values of the "GetDatabase" reader. Text operations write at
  // most maxLength units and a terminator.
  virtual ZELResult getQuoteChar(unsigned short* value, int32_t maxLength) = 0;
  virtual ZELResult getProcedureQuoteChar(unsigned short* value, int32_t maxLength) = 0;
  virtual ZELResult getDefaultSchema(unsigned short* value, int32_t maxLength) = 0;
  virtual ZELResult getSupportsTransactions(BOOL32* value) = 0;
  virtual ZELResult getSupportsNestedTransactions(BOOL32* value) = 0;
  virtual ZELResult getMaxCommands(int32_t* value) = 0;
  virtual ZELResult getSupportsRowSetSize(BOOL32* value) = 0;
  // Requests; each hands a new reader owned by the host to *reader.
  virtual ZELResult getTables(ZELReader** reader) = 0;
  virtual ZELResult getTableColumns(ZELReader** reader) = 0;
  virtual ZELResult getProcedures(ZELReader** reader) = 0;
  virtual ZELResult getProcedureParameters(ZELReader** reader) = 0;
  virtual ZELResult getPackages(ZELReader** reader) = 0;
  virtual ZELResult getUserNames(ZELReader** reader) = 0;
  virtual ZELResult getPrimaryKeys(ZELReader** reader) = 0;
  virtual ZELResult getIndexes(ZELReader** reader) = 0;

  // The one-row database description; the reader must be closed before this command.
  ZELResult getDatabaseMetaData(ZELReader** reader);
  // 0 when value is set; otherwise records 9 with an empty message and returns it.
  ZELResult checkRequiredWideString(const unsigned short* name, unsigned short* value);

  unsigned short quoteChar;      // asked of the concrete command at every parse
  unsigned short* commandText;   // owned copy, cut into pieces by the parse
  BOOL32 parsed;
  unsigned short* commandName;   // the fields below point into commandText, or are null
  unsigned short* schemaName;
  unsigned short* catalogName;
  unsigned short* tableName;
  unsigned short* columnName;
  unsigned short* procedureName;
  unsigned short* paramName;
  unsigned short* packageName;
  int32_t tableType;  // eSQLTableType bits

 private:
  void parse();
  // Up to four parts of a dotted name, last part first; a part starting with "%" is no filter.
  void parseIdents(unsigned short* word, unsigned short** parts);
  void parseTableType(unsigned short* word);
  void clearFields();

  int32_t textLength;  // units of commandText before its terminator
};

// A reader over a constant column array (borrowed by its list) whose values come from the
// metadata command that made it; that command must outlive the reader.
class CommonMetaDataReader : public CommonReader {
 public:
  CommonMetaDataReader(CommonMetaDataCommand* metaDataCommand, int32_t columnCount,
                       ZELColumn** columns);

  ZELResult close() override;
  ZELResult getColumnCount(int32_t* columnCount) override;

  virtual ~CommonMetaDataReader();

  CommonMetaDataCommand* metaDataCommand;  // not owned
};

// "GetDatabase": one row of six columns (QuoteChar, ProcedureQuoteChar, MaxCommands,
// SupportsTransactions, SupportsNestedTransactions, SupportsRowSetSize), each value fetched from
// the command at every getter call. next answers 0 once, then 100.
class DatabaseReader : public CommonMetaDataReader {
 public:
  explicit DatabaseReader(CommonMetaDataCommand* metaDataCommand);

  ZELResult next() override;
  // Columns 0 and 1 are UTF-16 texts (the buffer needs 129 units), 2 a 32-bit number, 3 to 5
  // 32-bit truth values. Another ordinal: 8, nothing written but a false null flag.
  ZELResult getBinary(int32_t ordinal, BYTE* value, BOOL32* isNull) override;
  ZELResult getWideString(int32_t ordinal, unsigned short* value, BOOL32* isNull) override;
  ZELResult getInt32(int32_t ordinal, int32_t* value, BOOL32* isNull) override;
  ZELResult getBoolean(int32_t ordinal, BOOL32* value, BOOL32* isNull) override;

  int64_t row;  // 0 before the first next, then 1
};
