// Metadata command text parsing and dispatch, and the built-in database reader.
//
// The parse works on the command's own copy of the text and knows its length: every scan is
// bounded by it, so no text (unbalanced quotes, a quote as the last unit, only blanks, only dots)
// can make it read or write outside the copy.
#include "ZELMetaData.h"

#include <cstdlib>
#include <cstring>

#include "ZELConst.h"
#include "wideutils.h"
#include "widetext.h"
#include "zel/sqldriver.h"

namespace {

constexpr unsigned short kBlank = 0x20;
constexpr unsigned short kDoubleQuote = 0x22;
constexpr unsigned short kDot = 0x2E;
constexpr unsigned short kPercent = 0x25;
constexpr unsigned short kSemicolon = 0x3B;
// Parsing stops after eight words and leaves the rest of the text uncut; only the first three
// words are ever used.
constexpr int kMaxWords = 8;
// Four is the longest name any request takes: catalog, schema, table and column, or the same with
// procedure and parameter.
constexpr int kMaxNameParts = 4;

// These are namespace constants, so the units pointers handed to the columns below stay valid for
// the whole run.
constexpr auto kQuoteCharName = wide("QuoteChar");
constexpr auto kProcedureQuoteCharName = wide("ProcedureQuoteChar");
constexpr auto kMaxCommandsName = wide("MaxCommands");
constexpr auto kSupportsTransactionsName = wide("SupportsTransactions");
constexpr auto kSupportsNestedTransactionsName = wide("SupportsNestedTransactions");
constexpr auto kSupportsRowSetSizeName = wide("SupportsRowSetSize");

constexpr int32_t kReadOnlySearchable = ZEL_COLUMN_READONLY | ZEL_COLUMN_SEARCHABLE;
constexpr int32_t kDatabaseColumnCount = 6;

// Live from load to unload; the readers' lists only borrow them.
ZELColumn gQuoteChar(kQuoteCharName.units, ltWIDESTRING, 128, 128, kReadOnlySearchable);
ZELColumn gProcedureQuoteChar(kProcedureQuoteCharName.units, ltWIDESTRING, 128, 128,
                              kReadOnlySearchable);
ZELColumn gMaxCommands(kMaxCommandsName.units, ltINT32, 0, 0, kReadOnlySearchable);
ZELColumn gSupportsTransactions(kSupportsTransactionsName.units, ltBOOL, 0, 0,
                                kReadOnlySearchable);
ZELColumn gSupportsNestedTransactions(kSupportsNestedTransactionsName.units, ltBOOL, 0, 0,
                                      kReadOnlySearchable);
ZELColumn gSupportsRowSetSize(kSupportsRowSetSizeName.units, ltBOOL, 0, 0, kReadOnlySearchable);

// The order is a contract with DatabaseReader::getBinary: a column's index here is the ordinal its
// switch tests. Moving or adding a column means changing both, along with kDatabaseColumnCount.
ZELColumn* gDatabaseColumns[kDatabaseColumnCount] = {
    &gQuoteChar,           &gProcedureQuoteChar,         &gMaxCommands,
    &gSupportsTransactions, &gSupportsNestedTransactions, &gSupportsRowSetSize};

bool sameName(const unsigned short* word, const unsigned short* name) {
  return WCHARCmpi(word, name) == 0;
}

}  // namespace

// ---- CommonMetaDataCommand ----

CommonMetaDataCommand::CommonMetaDataCommand()
    : quoteChar(0),
      commandText(nullptr),
      parsed(0),
      commandName(nullptr),
      schemaName(nullptr),
      catalogName(nullptr),
      tableName(nullptr),
      columnName(nullptr),
      procedureName(nullptr),
      paramName(nullptr),
      packageName(nullptr),
      tableType(0),
      textLength(0) {}

// One free is enough, because the name fields are only pointers into this buffer.
CommonMetaDataCommand::~CommonMetaDataCommand() { free(commandText); }

// Leaves commandText and quoteChar alone. Setting parsed to 0 makes the next execute parse again.
void CommonMetaDataCommand::clearFields() {
  parsed = 0;
  commandName = nullptr;
  catalogName = nullptr;
  schemaName = nullptr;
  tableName = nullptr;
  columnName = nullptr;
  procedureName = nullptr;
  paramName = nullptr;
  packageName = nullptr;
  tableType = 0;
}

// The fields are cleared first because they point into the buffer that is freed further down. A
// null text is accepted and leaves no command text, which execute then reports as an invalid
// parameter.
ZELResult CommonMetaDataCommand::prepare(unsigned short* text, int32_t) {
  clearFields();
  unsigned short* copy = nullptr;
  int32_t length = WCHARLen(text);
  if (text) {
    // Widened before adding the terminator, so the sum cannot overflow 32 bits. A text of 9 units
    // takes (9 + 1) * 2 = 20 bytes.
    copy = static_cast<unsigned short*>(malloc((static_cast<size_t>(length) + 1) * 2));
    if (!copy) return ZEL_ERR_NOMEMORY;
    memcpy(copy, text, (static_cast<size_t>(length) + 1) * 2);
  }
  // The old copy goes only once the new one is complete, so a failed allocation leaves commandText
  // and textLength still matching each other.
  free(commandText);
  commandText = copy;
  textLength = copy ? length : 0;
  return ZEL_OK;
}

ZELResult CommonMetaDataCommand::executeImmediate(unsigned short* text, ZELReader** reader) {
  ZELResult result = prepare(text, 0);
  if (result != ZEL_OK) return result;
  return execute(reader);
}

// Works in two passes: first the text is cut at blanks into words, then the second word is split
// into name parts, which are assigned to fields according to the request in the first word.
void CommonMetaDataCommand::parse() {
  // Two units: a driver writes the character and its terminator.
  unsigned short quote[2] = {0, 0};
  // The result code is not looked at: if the first unit is still zero afterwards, the double quote
  // is used.
  getQuoteChar(quote, 1);
  quoteChar = quote[0] ? quote[0] : kDoubleQuote;

  unsigned short* words[kMaxWords] = {};
  int wordCount = 0;
  unsigned short* text = commandText;
  const int32_t end = textLength;
  int32_t pos = 0;
  while (text && pos < end && wordCount < kMaxWords) {
    while (pos < end && text[pos] == kBlank) ++pos;
    // Stored before the end test, so two trailing blanks yield an empty word that points at the
    // terminator. A single trailing blank yields none, because cutting it already moves pos to the
    // end.
    words[wordCount++] = text + pos;
    if (pos >= end) break;  // the text ended in blanks: one final empty word
    bool inQuotes = text[pos] == quoteChar;
    ++pos;
    while (pos < end) {
      // A blank inside quotes does not end the word, so a quoted name may contain blanks. The
      // quote characters stay in the word, since parseIdents needs them to find the parts.
      if (text[pos] == kBlank && !inQuotes) break;
      if (text[pos] == quoteChar) inQuotes = !inQuotes;
      ++pos;
    }
    // Overwrites the separating blank with a terminator. The last word has no blank after it and
    // ends at the copy's own terminator.
    if (pos < end) text[pos++] = 0;
  }
  // With no words, commandName stays null and parsed stays 0; execute turns that into an error.
  if (wordCount == 0) return;

  commandName = words[0];
  unsigned short* parts[kMaxNameParts] = {};
  if (wordCount > 1) parseIdents(words[1], parts);
  unsigned short* word3 = wordCount > 2 ? words[2] : nullptr;

  // Since parts run from last to first, each request reads its own object from parts[0] and the
  // wider scopes after it. For a table request, "a.b.c" gives table c, schema b and catalog a.
  if (sameName(commandName, ZELMetaDataTypeNames::TABLES)) {
    tableName = parts[0];
    schemaName = parts[1];
    catalogName = parts[2];
    if (word3) parseTableType(word3);
  } else if (sameName(commandName, ZELMetaDataTypeNames::COLUMNS)) {
    columnName = parts[0];
    tableName = parts[1];
    schemaName = parts[2];
    catalogName = parts[3];
  } else if (sameName(commandName, ZELMetaDataTypeNames::PROCEDURES)) {
    procedureName = parts[0];
    schemaName = parts[1];
    catalogName = parts[2];
    // The third word is taken as written: it is not split at dots, its quotes are kept, and a
    // leading percent sign does not turn it into null.
    if (word3) packageName = word3;
  } else if (sameName(commandName, ZELMetaDataTypeNames::PROCEDURE_PARAMETERS)) {
    paramName = parts[0];
    procedureName = parts[1];
    schemaName = parts[2];
    catalogName = parts[3];
    if (word3) packageName = word3;
  } else if (sameName(commandName, ZELMetaDataTypeNames::INDEXES)) {
    tableName = parts[0];
    schemaName = parts[1];
    catalogName = parts[2];
  }
  // Set for unknown request names too. The text may be cut only once: in a second pass the
  // separating blanks would already be zeros, and the filters would merge into the first word.
  parsed = 1;
}

// The word is a terminated piece of commandText, so its own terminator bounds every scan here.
void CommonMetaDataCommand::parseIdents(unsigned short* word, unsigned short** parts) {
  unsigned short* found[kMaxNameParts] = {};
  int count = 0;
  unsigned short* p = word;
  while (count < kMaxNameParts && *p) {
    unsigned short* start;
    if (*p == quoteChar) {
      // Quotes are left out of the part and dots inside them do not split it: with the double
      // quote as quoteChar, "a.b".c gives a.b and c. Without a closing quote the part runs to the
      // end of the word.
      start = ++p;
      while (*p && *p != quoteChar) ++p;
      if (*p) {
        *p++ = 0;
        if (*p == kDot) ++p;
      }
    } else {
      start = p++;  // the first unit belongs to the part even when it is a dot
      while (*p && *p != kDot) ++p;
      if (*p) *p++ = 0;
    }
    // A percent part still takes its slot, so the others keep their positions: "s.%" gives schema
    // s and no table filter.
    found[count++] = start[0] == kPercent ? nullptr : start;
  }
  // Reverses the order and fills the rest with null: "a.b" becomes b, a, null, null.
  for (int i = 0; i < kMaxNameParts; ++i) parts[i] = i < count ? found[count - 1 - i] : nullptr;
}

// Splits the word at semicolons and combines the bits of the recognised pieces; view and synonym
// together give 2 | 8 = 10. Unknown pieces are skipped. Without a third word this is not called
// and tableType stays 0.
void CommonMetaDataCommand::parseTableType(unsigned short* word) {
  static const struct {
    const unsigned short* const* name;
    int32_t bit;
  } kTypes[] = {{&ZELTableTypeNames::TABLE, eSQLTable},
                {&ZELTableTypeNames::VIEW, eSQLView},
                {&ZELTableTypeNames::SYSTEM_TABLE, eSQLSystemTable},
                {&ZELTableTypeNames::SYNONYM, eSQLSynonym},
                {&ZELTableTypeNames::TEMP_TABLE, eSQLTempTable},
                {&ZELTableTypeNames::LOCAL, eSQLLocal}};
  tableType = 0;
  unsigned short* p = word;
  while (*p) {
    if (*p == kSemicolon) {
      ++p;
      continue;
    }
    unsigned short* piece = p;
    while (*p && *p != kSemicolon) ++p;
    if (*p) *p++ = 0;
    for (const auto& type : kTypes) {
      if (sameName(piece, *type.name)) tableType |= type.bit;
    }
  }
  if (tableType == 0) tableType = eSQLTable;  // nothing recognised: plain tables
}

ZELResult CommonMetaDataCommand::execute(ZELReader** reader) {
  // Running the same prepared text again reuses the fields from the first parse.
  if (!parsed) parse();
  if (!commandName) return error.setError(ZEL_ERR_INVALIDPARAM, nullptr);
  if (!reader) return ZEL_ERR_NOMEMORY;
  if (sameName(commandName, ZELMetaDataTypeNames::DATABASE)) return getDatabaseMetaData(reader);
  if (sameName(commandName, ZELMetaDataTypeNames::TABLES)) return getTables(reader);
  if (sameName(commandName, ZELMetaDataTypeNames::COLUMNS)) return getTableColumns(reader);
  if (sameName(commandName, ZELMetaDataTypeNames::PROCEDURES)) return getProcedures(reader);
  if (sameName(commandName, ZELMetaDataTypeNames::PACKAGES)) return getPackages(reader);
  if (sameName(commandName, ZELMetaDataTypeNames::USERS)) return getUserNames(reader);
  if (sameName(commandName, ZELMetaDataTypeNames::PROCEDURE_PARAMETERS))
    return getProcedureParameters(reader);
  if (sameName(commandName, ZELMetaDataTypeNames::INDEXES)) return getIndexes(reader);
  // Recorded with an empty text, so that the message asked for this code is not whatever the
  // driver last failed with.
  return error.setError(ZEL_ERR_INVALIDPARAM, nullptr);
}

ZELResult CommonMetaDataCommand::getNextReader(ZELReader**) { return ZEL_OK; }
ZELResult CommonMetaDataCommand::getRowsAffected(int64_t*) { return ZEL_OK; }
ZELResult CommonMetaDataCommand::setMaxBlobSize(int64_t) { return ZEL_OK; }
ZELResult CommonMetaDataCommand::setRowSetSize(int64_t) { return ZEL_OK; }
ZELResult CommonMetaDataCommand::getParameterCount(int32_t*) { return ZEL_OK; }
ZELResult CommonMetaDataCommand::getParameterType(int32_t, int32_t*, int32_t*, int64_t*,
                                                  int64_t*, int32_t*, BOOL32*) {
  return ZEL_OK;
}

// Nothing is fetched here. The reader asks this command for each value later, so a driver failure
// surfaces in a getter, not in execute.
ZELResult CommonMetaDataCommand::getDatabaseMetaData(ZELReader** reader) {
  *reader = new DatabaseReader(this);
  return ZEL_OK;
}

// Only null counts as missing; an empty text passes. The name is not used.
ZELResult CommonMetaDataCommand::checkRequiredWideString(const unsigned short*,
                                                         unsigned short* value) {
  if (value) return ZEL_OK;
  return error.setError(ZEL_ERR_INVALIDPARAM, nullptr);
}

// ---- CommonMetaDataReader ----

CommonMetaDataReader::CommonMetaDataReader(CommonMetaDataCommand* command, int32_t columnCount,
                                           ZELColumn** columns)
    : metaDataCommand(command) {
  columnList = new ZELColumnList(columnCount, columns);
}

CommonMetaDataReader::~CommonMetaDataReader() { delete columnList; }

// The reader destroys itself, so it must have been created with new, and the caller must not touch
// it after this call.
ZELResult CommonMetaDataReader::close() {
  delete this;
  return ZEL_OK;
}

ZELResult CommonMetaDataReader::getColumnCount(int32_t* columnCount) {
  *columnCount = columnList->columnCount;
  return ZEL_OK;
}

// ---- DatabaseReader ----

namespace {
// Tied to the 128 bytes declared for both quote columns: 128 / 2 = 64 units, less one for the
// terminator, leaves 63.
constexpr int32_t kQuoteUnits = 128 / 2 - 1;
}  // namespace

DatabaseReader::DatabaseReader(CommonMetaDataCommand* command)
    : CommonMetaDataReader(command, kDatabaseColumnCount, gDatabaseColumns), row(0) {}

ZELResult DatabaseReader::next() {
  if (row != 0) return ZEL_ERR_DBREADER_EOF;
  row = 1;
  return ZEL_OK;
}

// All typed getters end up here, and the ordinal alone decides what is written to value. The null
// flag is cleared before the fetch, so no column ever reads as null, and the command's result code
// is passed on unchanged.
ZELResult DatabaseReader::getBinary(int32_t ordinal, BYTE* value, BOOL32* isNull) {
  *isNull = 0;
  switch (ordinal) {
    // The column says 128 bytes: at most 63 units and the terminator, all of which the adapter
    // may clear and the driver write, stay inside a buffer of that size.
    case 0:
      return metaDataCommand->getQuoteChar(reinterpret_cast<unsigned short*>(value), kQuoteUnits);
    case 1:
      return metaDataCommand->getProcedureQuoteChar(reinterpret_cast<unsigned short*>(value),
                                                    kQuoteUnits);
    case 2:
      return metaDataCommand->getMaxCommands(reinterpret_cast<int32_t*>(value));
    case 3:
      return metaDataCommand->getSupportsTransactions(reinterpret_cast<BOOL32*>(value));
    case 4:
      return metaDataCommand->getSupportsNestedTransactions(reinterpret_cast<BOOL32*>(value));
    case 5:
      return metaDataCommand->getSupportsRowSetSize(reinterpret_cast<BOOL32*>(value));
    default:
      return ZEL_ERR_OUTOFRANGE;
  }
}

ZELResult DatabaseReader::getWideString(int32_t ordinal, unsigned short* value, BOOL32* isNull) {
  return getBinary(ordinal, reinterpret_cast<BYTE*>(value), isNull);
}

// Meant for ordinal 2; value has room for one 32-bit number, so the ordinal must not name a text
// column.
ZELResult DatabaseReader::getInt32(int32_t ordinal, int32_t* value, BOOL32* isNull) {
  return getBinary(ordinal, reinterpret_cast<BYTE*>(value), isNull);
}

ZELResult DatabaseReader::getBoolean(int32_t ordinal, BOOL32* value, BOOL32* isNull) {
  return getBinary(ordinal, reinterpret_cast<BYTE*>(value), isNull);
}
