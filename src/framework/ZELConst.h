// Property lists handed in by the host, and the names the system compares against: property
// names, command types, metadata command names, table types and truth words. Depends on the
// error record (ZELCommon.h) and the text utilities.
#pragma once

#include <cstdint>

#include "ZELCommon.h"

// A read-only view of the host's parallel name/value arrays. Copies nothing: it lives no longer
// than the arrays, and every text it returns points into them.
class ZELProperties {
 public:
  // validKeysLength, validKeys and error are kept but not consulted.
  ZELProperties(int32_t length, unsigned short** keys, unsigned short** values,
                int32_t validKeysLength, unsigned short** validKeys, ZELError* error);

  // Index of the first entry named key without regard to ASCII case (null names never match),
  // or -1.
  int32_t find(const unsigned short* key);
  // The value of that entry (may itself be null), or null when there is none.
  unsigned short* getWideString(const unsigned short* key);
  // *value = getWideString(name); 0 when it is not null, otherwise the code of the missing
  // property: "Database" 34, "LibraryName" 35, "GetDriverFunc" 36, "VendorLibWin64" 37, else 9.
  // Records no message.
  ZELResult getRequiredWideString(const unsigned short* name, unsigned short** value);
  // -1 when the name is absent; otherwise the value's leading integer (0 for none or null).
  int32_t getInt32(const unsigned short* key);
  // 0 when the name is absent, else isValueTrue of its value.
  int32_t isTrue(const unsigned short* key);
  // 1 for "true" in any ASCII case, else 0.
  static int32_t isValueTrue(const unsigned short* value);

  int32_t length;
  unsigned short** keys;
  unsigned short** values;
  int32_t validKeysLength;
  unsigned short** validKeys;
  ZELError* error;
};

// Every constant below is zero-terminated UTF-16 in static storage, ready before any code runs.
typedef const unsigned short* const ZELName;

struct ZELPropertyNames {
  static ZELName GET_DRIVER_FUNC;
  static ZELName VENDOR_LIB;
  static ZELName VENDOR_LIBWIN64;
  static ZELName VENDOR_LIBOSX;
  static ZELName ERROR_RESOURCE_FILE;
  static ZELName LIBRARY_NAME;
  static ZELName LIBRARY_NAMEOSX;
  static ZELName DRIVER;
  static ZELName HOST;
  static ZELName PORT;
  static ZELName DATABASE;
  static ZELName USER_NAME;
  static ZELName PASSWORD;
  static ZELName ROLE;
  static ZELName ISOLATION_LEVEL;
  static ZELName MAX_BLOB_SIZE;
  static ZELName PRODUCT_NAME;
  static ZELName PRODUCT_VERSION;
  static ZELName UNICODE_ENCODING;
  static ZELName QUOTE_CHARACTER_ENABLED;
  static ZELName DRIVER_DATA_TYPES;
  static ZELName SUPPORTS_PARAMETER_METADATA;
  static ZELName SEP;
};

// Command names of metadata command text.
struct ZELMetaDataTypeNames {
  static ZELName DATABASE;
  static ZELName DATA_TYPES;
  static ZELName TABLES;
  static ZELName COLUMNS;
  static ZELName PRIMARY_KEYS;
  static ZELName PRIMARY_KEY_COLUMNS;
  static ZELName FOREIGN_KEYS;
  static ZELName FOREIGN_KEY_COLUMNS;
  static ZELName INDEXES;
  static ZELName INDEX_COLUMNS;
  static ZELName PACKAGES;
  static ZELName PROCEDURES;
  static ZELName PROCEDURE_PARAMETERS;
  static ZELName USERS;
};

struct ZELMetaDataFilterNames {
  static ZELName TABLE;
};

// Table-type words of metadata command text; each stands for one bit of eSQLTableType
// (Table 1, View 2, SystemTable 4, Synonym 8, TempTable 16, Local 32).
struct ZELTableTypeNames {
  static ZELName TABLE;
  static ZELName VIEW;
  static ZELName SYSTEM_TABLE;
  static ZELName SYNONYM;
  static ZELName TEMP_TABLE;
  static ZELName LOCAL;
};

extern ZELName TRUE_WCHAR;
extern ZELName FALSE_WCHAR;
// Isolation level words.
extern ZELName REPEATABLE_READ;
extern ZELName DIRTY_READ;
extern ZELName CUSTOM;
// Command types.
extern ZELName ZELSQL;
extern ZELName ZELTABLE;
extern ZELName ZELSTOREDPROCEDURE;
extern ZELName ZELMETADATA;

