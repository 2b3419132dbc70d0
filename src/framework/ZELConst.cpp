// Property lookups and the name constants. The constants are built at compile time, so they are
// usable from any other static initialiser.
#include "ZELConst.h"

#include <cstddef>

#include "wideutils.h"
#include "widetext.h"

// Expands to two definitions: a compile-time array of 16-bit units in an unnamed namespace, then
// the public name pointing at its first unit. sizeof(text) counts the terminator, so "Host" gives
// WideText<5>. The array has static storage duration, so the pointer stays valid for the whole
// run. The namespace is closed before the name is defined because a qualified static member cannot
// be defined inside it. Storage identifiers share one scope and must differ even for equal texts,
// as kFilterTable and kTable do for "Table".
#define ZEL_NAME(name, storage, text)                            \
  namespace {                                                    \
  constexpr WideText<sizeof(text)> storage = wide(text);         \
  }                                                              \
  ZELName name = storage.units;

// These spellings are the lookup keys that find compares by content with the caller's names, so
// changing a text here stops matching properties supplied under the old one.
ZEL_NAME(ZELPropertyNames::GET_DRIVER_FUNC, kGetDriverFunc, "GetDriverFunc")
ZEL_NAME(ZELPropertyNames::VENDOR_LIB, kVendorLib, "VendorLib")
ZEL_NAME(ZELPropertyNames::VENDOR_LIBWIN64, kVendorLibWin64, "VendorLibWin64")
ZEL_NAME(ZELPropertyNames::VENDOR_LIBOSX, kVendorLibOsx, "VendorLibOsx")
ZEL_NAME(ZELPropertyNames::ERROR_RESOURCE_FILE, kErrorResourceFile, "ErrorResourceFile")
ZEL_NAME(ZELPropertyNames::LIBRARY_NAME, kLibraryName, "LibraryName")
ZEL_NAME(ZELPropertyNames::LIBRARY_NAMEOSX, kLibraryNameOsx, "LibraryNameOsx")
ZEL_NAME(ZELPropertyNames::DRIVER, kDriver, "Driver")
ZEL_NAME(ZELPropertyNames::HOST, kHost, "Host")
ZEL_NAME(ZELPropertyNames::PORT, kPort, "Port")
ZEL_NAME(ZELPropertyNames::DATABASE, kDatabase, "Database")
ZEL_NAME(ZELPropertyNames::USER_NAME, kUserName, "UserName")
ZEL_NAME(ZELPropertyNames::PASSWORD, kPassword, "Password")
ZEL_NAME(ZELPropertyNames::ROLE, kRole, "Role")
ZEL_NAME(ZELPropertyNames::ISOLATION_LEVEL, kIsolationLevel, "IsolationLevel")
ZEL_NAME(ZELPropertyNames::MAX_BLOB_SIZE, kMaxBlobSize, "MaxBlobSize")
ZEL_NAME(ZELPropertyNames::PRODUCT_NAME, kProductName, "ProductName")
ZEL_NAME(ZELPropertyNames::PRODUCT_VERSION, kProductVersion, "ProductVersion")
ZEL_NAME(ZELPropertyNames::UNICODE_ENCODING, kUnicodeEncoding, "UnicodeEncoding")
ZEL_NAME(ZELPropertyNames::QUOTE_CHARACTER_ENABLED, kQuoteCharEnabled, "QuoteCharEnabled")
ZEL_NAME(ZELPropertyNames::DRIVER_DATA_TYPES, kDriverDataTypes, "DriverDataTypes")
ZEL_NAME(ZELPropertyNames::SUPPORTS_PARAMETER_METADATA, kSupportsParameterMetaData,
         "SupportsParameterMetaData")
ZEL_NAME(ZELPropertyNames::SEP, kSep, "SEP")

ZEL_NAME(ZELMetaDataTypeNames::DATABASE, kGetDatabase, "GetDatabase")
ZEL_NAME(ZELMetaDataTypeNames::DATA_TYPES, kGetDataTypes, "GetDataTypes")
ZEL_NAME(ZELMetaDataTypeNames::TABLES, kGetTables, "GetTables")
ZEL_NAME(ZELMetaDataTypeNames::COLUMNS, kGetColumns, "GetColumns")
ZEL_NAME(ZELMetaDataTypeNames::PRIMARY_KEYS, kGetPrimaryKeys, "GetPrimaryKeys")
ZEL_NAME(ZELMetaDataTypeNames::PRIMARY_KEY_COLUMNS, kGetPrimaryKeyColumns, "GetPrimaryKeyColumns")
ZEL_NAME(ZELMetaDataTypeNames::FOREIGN_KEYS, kGetForeignKeys, "GetForeignKeys")
ZEL_NAME(ZELMetaDataTypeNames::FOREIGN_KEY_COLUMNS, kGetForeignKeyColumns, "GetForeignKeyColumns")
ZEL_NAME(ZELMetaDataTypeNames::INDEXES, kGetIndexes, "GetIndexes")
ZEL_NAME(ZELMetaDataTypeNames::INDEX_COLUMNS, kGetIndexColumns, "GetIndexColumns")
ZEL_NAME(ZELMetaDataTypeNames::PACKAGES, kGetPackages, "GetPackages")
ZEL_NAME(ZELMetaDataTypeNames::PROCEDURES, kGetProcedures, "GetProcedures")
ZEL_NAME(ZELMetaDataTypeNames::PROCEDURE_PARAMETERS, kGetProcedureParameters,
         "GetProcedureParameters")
ZEL_NAME(ZELMetaDataTypeNames::USERS, kGetUsers, "GetUsers")

ZEL_NAME(ZELMetaDataFilterNames::TABLE, kFilterTable, "Table")

ZEL_NAME(ZELTableTypeNames::TABLE, kTable, "Table")
ZEL_NAME(ZELTableTypeNames::VIEW, kView, "View")
ZEL_NAME(ZELTableTypeNames::SYSTEM_TABLE, kSystemTable, "SystemTable")
ZEL_NAME(ZELTableTypeNames::SYNONYM, kSynonym, "Synonym")
ZEL_NAME(ZELTableTypeNames::TEMP_TABLE, kTempTable, "TempTable")
ZEL_NAME(ZELTableTypeNames::LOCAL, kLocal, "Local")

ZEL_NAME(TRUE_WCHAR, kTrue, "true")
ZEL_NAME(FALSE_WCHAR, kFalse, "false")
ZEL_NAME(REPEATABLE_READ, kRepeatableRead, "RepeatableRead")
ZEL_NAME(DIRTY_READ, kDirtyRead, "DirtyRead")
ZEL_NAME(CUSTOM, kCustom, "Custom")
ZEL_NAME(ZELSQL, kZelSql, "Zel.SQL")
ZEL_NAME(ZELTABLE, kZelTable, "Zel.Table")
ZEL_NAME(ZELSTOREDPROCEDURE, kZelStoredProcedure, "Zel.StoredProcedure")
ZEL_NAME(ZELMETADATA, kZelMetaData, "ZEL.MetaData")

#undef ZEL_NAME

// ---- ZELProperties ----

ZELProperties::ZELProperties(int32_t count, unsigned short** names, unsigned short** texts,
                             int32_t validCount, unsigned short** validNames, ZELError* record)
    : length(count),
      keys(names),
      values(texts),
      validKeysLength(validCount),
      validKeys(validNames),
      error(record) {}

// Linear scan whose result indexes both keys and values, so the two arrays must run in parallel.
// With duplicate names the lowest index wins: for Port, Host, Host, looking up Host gives 1.
// Returns -1 when there is no key array, length is zero or nothing matches.
int32_t ZELProperties::find(const unsigned short* key) {
  if (!keys) return -1;
  for (int32_t i = 0; i < length; ++i) {
    // Null entries are skipped first because WCHARCmpi treats a null side as equal, so one would
    // otherwise match every key.
    if (keys[i] && WCHARCmpi(keys[i], key) == 0) return i;
  }
  return -1;
}

// Hands out the stored pointer itself, not a copy, so the caller must not free it. Null can mean
// an unknown key, no value array or a null entry; callers cannot tell these apart.
unsigned short* ZELProperties::getWideString(const unsigned short* key) {
  int32_t index = find(key);
  if (index < 0 || !values) return nullptr;
  return values[index];
}

// Writes *value in every case, null on failure. An empty but non-null text counts as present.
ZELResult ZELProperties::getRequiredWideString(const unsigned short* name,
                                               unsigned short** value) {
  *value = getWideString(name);
  if (*value) return ZEL_OK;
  // Picks the error by the name's content, not its address, so a caller's own copy of the text
  // gets the same specific code. A missing Database gives ZEL_ERR_NODATABASE, while a missing Host
  // falls through to ZEL_ERR_INVALIDPARAM.
  if (WCHARCmp(name, ZELPropertyNames::DATABASE) == 0) return ZEL_ERR_NODATABASE;
  if (WCHARCmp(name, ZELPropertyNames::LIBRARY_NAME) == 0) return ZEL_ERR_NOLIBRARYNAME;
  if (WCHARCmp(name, ZELPropertyNames::GET_DRIVER_FUNC) == 0) return ZEL_ERR_NOGETDRIVERFUNC;
  if (WCHARCmp(name, ZELPropertyNames::VENDOR_LIBWIN64) == 0) return ZEL_ERR_NOVENDORLIB;
  return ZEL_ERR_INVALIDPARAM;
}

// Returns -1 for an unknown key, so a stored text converting to -1 looks the same as an absent
// one. A known key without a value array gives 0.
int32_t ZELProperties::getInt32(const unsigned short* key) {
  int32_t index = find(key);
  if (index < 0) return -1;
  return values ? WCHARToInt(values[index]) : 0;
}

// An absent key, a missing value array and a null entry all read as 0, the last two through
// isValueTrue's null check.
int32_t ZELProperties::isTrue(const unsigned short* key) {
  int32_t index = find(key);
  if (index < 0) return 0;
  return isValueTrue(values ? values[index] : nullptr);
}

int32_t ZELProperties::isValueTrue(const unsigned short* value) {
  // The comparison counts a null side as equal; a missing value is not "true".
  if (!value) return 0;
  // Only the text of TRUE_WCHAR yields 1; others such as "1" or "yes" yield 0.
  return WCHARCmpi(value, TRUE_WCHAR) == 0 ? 1 : 0;
}
