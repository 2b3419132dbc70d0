// The MySQL connection's metadata object and its in-memory cursor (mymeta.h).
#include "mymeta.h"

#include <string.h>

#include <new>
#include <utility>

#include "platform.h"
#include "wideutils.h"
#include "zel/zeltypes.h"

namespace {

// ---- result layouts ----

constexpr uint16_t W = ltWIDESTRING;
constexpr uint16_t I = ltINT32;

// A layout fixes the order of the values in a row: getTables pushes them in just this order, and
// the cursor finds a value by column position alone. Adding, dropping or moving an entry here
// means doing the same in the push_back there.
const MetaColumn kTableColumns[] = {
    {"CATALOG_NAME", W}, {"SCHEMA_NAME", W}, {"TABLE_NAME", W}, {"TABLE_TYPE", I}};
// getColumns fills these fourteen positions. COLUMN_DATATYPE, COLUMN_SUBTYPE, COLUMN_LENGTH,
// COLUMN_PRECISION and COLUMN_SCALE come from Describe and not straight from the server's row.
const MetaColumn kColumnColumns[] = {
    {"CATALOG_NAME", W},     {"SCHEMA_NAME", W},     {"TABLE_NAME", W},
    {"COLUMN_NAME", W},      {"COLUMN_POSITION", I}, {"COLUMN_DATATYPE", I},
    {"COLUMN_SUBTYPE", I},   {"COLUMN_TYPENAME", W}, {"COLUMN_LENGTH", I},
    {"COLUMN_PRECISION", I}, {"COLUMN_SCALE", I},    {"COLUMN_NULLABLE", I},
    {"COLUMN_DEFAULT", W},   {"COLUMN_AUTOINCREMENT", I}};
// getIndices gives one row for each column of an index, so an index over two columns takes two
// rows that differ in COLUMN_NAME and COLUMN_POSITION.
const MetaColumn kIndexColumns[] = {
    {"CATALOG_NAME", W}, {"SCHEMA_NAME", W},     {"TABLE_NAME", W}, {"INDEX_NAME", W},
    {"COLUMN_NAME", W},  {"COLUMN_POSITION", I}, {"INDEX_TYPE", I}, {"SORT_ORDER", W}};
const MetaColumn kProcedureColumns[] = {{"CATALOG_NAME", W},   {"SCHEMA_NAME", W},
                                        {"PROCEDURE_NAME", W}, {"PROCEDURE_TYPE", I},
                                        {"IN_PARAMS", I},      {"OUT_PARAMS", I}};
// Filled by getProcedureParams, where a function's return value is a row too, told apart by its
// PARAM_TYPE of paramRET.
const MetaColumn kParamColumns[] = {
    {"CATALOG_NAME", W},    {"SCHEMA_NAME", W},    {"PROCEDURE_NAME", W},
    {"PROCEDURE_TYPE", I},  {"PARAM_NAME", W},     {"PARAM_POSITION", I},
    {"PARAM_TYPE", I},      {"PARAM_DATATYPE", I}, {"PARAM_SUBTYPE", I},
    {"PARAM_TYPENAME", W},  {"PARAM_LENGTH", I},   {"PARAM_PRECISION", I},
    {"PARAM_SCALE", I},     {"PARAM_NULLABLE", I}};
const MetaColumn kObjectColumns[] = {{"OBJECT_NAME", W}};

// Takes the array by reference so that its size is part of the type: a layout that has decayed to
// a pointer fails to compile instead of giving a wrong count.
template <size_t N>
constexpr unsigned short CountOf(const MetaColumn (&)[N]) {
  return static_cast<unsigned short>(N);
}

// RunQuery's answer when the server or the library refuses the statement. It must stay nonzero and
// apart from ZEL_OK, since callers take anything else as a failure and then fetch the library's
// message.
constexpr SQLResult kStatementFailed = 1;
constexpr uint32_t kIndexUnique = eSQLUnique;
// The primary key carries the unique bit as well, which is how a request for eSQLUnique alone in
// getIndices also finds it.
constexpr uint32_t kIndexPrimary = eSQLPrimaryKey | eSQLUnique;

// Every text of information_schema is read as UTF-8 bytes, whatever the connection's
// character set: names the connection's code page lacks come back as they are stored.
std::string Utf8(const char *pszExpr) {
  return std::string("CAST(CONVERT(") + pszExpr + " USING utf8mb4) AS BINARY)";
}

// The result character set's longest character and its name: what the server computes its
// column descriptions with.
const char kResultCharset[] =
    "(SELECT s.MAXLEN FROM information_schema.CHARACTER_SETS s WHERE s.CHARACTER_SET_NAME = "
    "@@character_set_results), @@character_set_results";

// Bytes as a hexadecimal literal (a binary string); with the introducer _utf8mb4 before it a
// text the server reads as UTF-8 whatever the connection speaks.
std::string HexLiteral(const std::string &utf8) {
  // Only hexadecimal digits reach the statement, so quotes, backslashes or wildcards in a name
  // need no escaping. The name "a_" becomes X'615F' and an empty one X''.
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s = "X'";
  // The loop variable has to be unsigned: with a signed char a byte from 0x80 up would shift to a
  // negative index into kDigits.
  for (unsigned char c : utf8) {
    s += kDigits[c >> 4];
    s += kDigits[c & 15];
  }
  s += "'";
  return s;
}

// Folds only the letters A to Z, independent of the process locale. Other bytes, those of UTF-8
// sequences among them, must match exactly.
bool EqualsAsciiNoCase(const std::string &a, const char *b) {
  size_t n = strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Decides in getTables whether a table is reported as a system table, whatever its own TABLE_TYPE
// says.
bool IsSystemSchema(const std::string &schema) {
  return EqualsAsciiNoCase(schema, "mysql") || EqualsAsciiNoCase(schema, "information_schema") ||
         EqualsAsciiNoCase(schema, "performance_schema") || EqualsAsciiNoCase(schema, "sys");
}

// The size is compared first because s.size() - n would wrap around for a text shorter than the
// tail.
bool EndsWith(const std::string &s, const char *tail) {
  size_t n = strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

bool Contains(const std::string &s, const char *part) { return s.find(part) != std::string::npos; }

// A value of the server as sent: NULL or its text.
struct Text {
  bool bNull = true;
  std::string s;
  // NULL and text without leading digits both read as 0, so a caller for whom NULL means something
  // else has to look at bNull first, as FieldOf does for the scale of a float.
  int64_t number() const { return bNull ? 0 : strtoll(s.c_str(), nullptr, 10); }
};

// Keeps NULL and the empty text apart: both leave the text empty, but only NULL leaves bNull set.
MetaValue Wide(const Text &t) {
  MetaValue v;
  if (t.bNull) return v;
  v.bNull = false;
  // Straight into the value's own text: this runs for every text of every row.
  const int32_t n = static_cast<int32_t>(t.s.size());
  if (n == 0) return v;
  v.text.resize(static_cast<size_t>(n));  // UTF-8 never takes fewer bytes than UTF-16 units
  // The length is passed explicitly, so no terminator is counted in the result. The text was sized
  // for the worst case of one unit per byte and is cut to the real count below: "é" takes two
  // bytes but one unit.
  const int32_t units = MultiByteToWideChar(CP_UTF8, 0, t.s.data(), n,
                                            reinterpret_cast<unsigned short *>(&v.text[0]), n);
  // A failed conversion gives 0 and thus an empty text that is not NULL.
  v.text.resize(static_cast<size_t>(units > 0 ? units : 0));
  return v;
}

// Keeps the low 32 bits, because the number columns of the layouts are ltINT32. The values passed
// in have to fit that range.
MetaValue Number(int64_t n) {
  MetaValue v;
  v.bNull = false;
  v.iNumber = static_cast<int32_t>(n);
  return v;
}

MetaValue Null() { return MetaValue(); }

// ---- the cursor's description of a column of a given server type ----

// What information_schema holds of one column or parameter type.
struct TypeFacts {
  const Text *dataType, *typeText, *charLength, *octetLength, *numPrecision, *numScale,
      *timePrecision, *collation, *resultMaxLen, *resultCharset;
  bool bNotNull, bAutoIncrement;
};

// The field a result column of this type would arrive with: type, length, decimals, flags and
// character set as the server computes them for a result in the connection's character set.
// False for a type this layer has no field type for.
bool FieldOf(const TypeFacts &f, MYSQL_FIELD *pField) {
  // Clears the whole structure first, so that the members not set below are zero or null and a
  // false return leaves no stray values.
  memset(pField, 0, sizeof(*pField));
  const std::string &type = f.dataType->s;
  const std::string &text = f.typeText->s;
  // The attributes are read from the full type text, such as "int(10) unsigned zerofill", since
  // the bare data type "int" doesn't carry them.
  const bool bUnsigned = Contains(text, "unsigned");
  unsigned int uFlags = 0;
  if (bUnsigned) uFlags |= UNSIGNED_FLAG;
  if (Contains(text, "zerofill")) uFlags |= ZEROFILL_FLAG;
  if (f.bNotNull) uFlags |= NOT_NULL_FLAG;
  if (f.bAutoIncrement) uFlags |= AUTO_INCREMENT_FLAG;
  const int64_t iScale = f.numScale->number();
  const int64_t iFraction = f.timePrecision->number();
  unsigned long uLength = 0;
  unsigned int uDecimals = 0;
  unsigned int uCharset = 63;
  // Left without a value on purpose of the branches below: those that go on to the end assign it,
  // and the last one returns false instead.
  enum_field_types eType;

  struct Integer {
    const char *name;
    enum_field_types type;
    unsigned long length;  // display width, signed
  };
  // The widths count the sign. Without a declared width, "int" gives 11 and "int unsigned" gives
  // 10, while bigint stays at 20 either way because its largest unsigned value has 20 digits.
  static const Integer kIntegers[] = {{"tinyint", MYSQL_TYPE_TINY, 4},
                                      {"smallint", MYSQL_TYPE_SHORT, 6},
                                      {"mediumint", MYSQL_TYPE_INT24, 9},
                                      {"int", MYSQL_TYPE_LONG, 11},
                                      {"integer", MYSQL_TYPE_LONG, 11},
                                      {"bigint", MYSQL_TYPE_LONGLONG, 20}};
  for (const Integer &i : kIntegers) {
    if (type == i.name) {
      eType = i.type;
      uLength = i.length - (bUnsigned && i.type != MYSQL_TYPE_LONGLONG ? 1 : 0);
      // The width the column was declared with, when it shows one.
      size_t open = text.find('(');
      // A declared width replaces the computed one whole, sign included: "int(10) unsigned" gives
      // 10 and "tinyint(1)" gives 1. strtoul stops at the closing parenthesis.
      if (open != std::string::npos) uLength = strtoul(text.c_str() + open + 1, nullptr, 10);
      pField->type = eType;
      pField->length = uLength;
      pField->flags = uFlags | NUM_FLAG;
      pField->charsetnr = 63;
      return true;
    }
  }

  // Texts arrive converted to the result character set: as many characters, each as long as
  // that set's longest; without a result set (character_set_results NULL) as stored.
  const bool bConverted = !f.resultMaxLen->bNull;
  auto textLength = [&]() -> unsigned long {
    if (!bConverted) return static_cast<unsigned long>(f.octetLength->number());
    // Multiplied in 64 bits and then capped at 32, as the longest texts overflow: varchar(50) with
    // 4-byte characters gives 50 * 4 = 200, but a longtext of 4294967295 characters ends at the
    // cap of 0xFFFFFFFF.
    uint64_t n = static_cast<uint64_t>(f.charLength->number()) *
                 static_cast<uint64_t>(f.resultMaxLen->number());
    return n > 0xFFFFFFFFull ? 0xFFFFFFFFul : static_cast<unsigned long>(n);
  };
  // Such a collation sets BINARY_FLAG on text columns. It leaves the character set alone, which is
  // what separates a text compared by bytes from real binary data.
  const bool bBinaryCollation =
      !f.collation->bNull && (f.collation->s == "binary" || EndsWith(f.collation->s, "_bin"));
  // Only binary (63) against any other set matters to the mapping.
  const unsigned int uTextCharset = bConverted && f.resultCharset->s == "binary" ? 63 : 33;

  if (type == "decimal" || type == "numeric") {
    eType = MYSQL_TYPE_NEWDECIMAL;
    const int64_t iPrecision = f.numPrecision->number();
    // Length is digits plus decimal point plus sign: decimal(10,2) gives 10 + 1 + 1 = 12, its
    // unsigned form 11, and decimal(10,0) gives 11 as there is no point to count.
    uLength = static_cast<unsigned long>(iPrecision + (iScale > 0 ? 1 : 0) +
                                         (bUnsigned || iPrecision == 0 ? 0 : 1));
    uDecimals = static_cast<unsigned int>(iScale);
    uFlags |= NUM_FLAG;
  } else if (type == "float" || type == "double" || type == "real" ||
             type == "double precision") {
    const bool bFloat = type == "float";
    eType = bFloat ? MYSQL_TYPE_FLOAT : MYSQL_TYPE_DOUBLE;
    // Without a declared scale the server sends 31 decimals (no fixed number of them).
    uDecimals = f.numScale->bNull ? 31 : static_cast<unsigned int>(iScale);
    // With a declared scale the precision is the length: double(10,2) gives length 10 and 2
    // decimals. A plain float gives 12 and a plain double 22, both with 31 decimals.
    uLength = f.numScale->bNull ? (bFloat ? 12 : 22)
                                : static_cast<unsigned long>(f.numPrecision->number());
    uFlags |= NUM_FLAG;
  } else if (type == "bit") {
    eType = MYSQL_TYPE_BIT;
    // For this type the precision counts bits, so bit(8) has length 8.
    uLength = static_cast<unsigned long>(f.numPrecision->number());
    uFlags |= UNSIGNED_FLAG;
  } else if (type == "year") {
    eType = MYSQL_TYPE_YEAR;
    uLength = 4;
    uFlags |= UNSIGNED_FLAG | ZEROFILL_FLAG | NUM_FLAG;
  } else if (type == "date") {
    eType = MYSQL_TYPE_DATE;
    uLength = 10;
    uFlags |= BINARY_FLAG;
  } else if (type == "time" || type == "datetime" || type == "timestamp") {
    eType = type == "time" ? MYSQL_TYPE_TIME
            : type == "datetime" ? MYSQL_TYPE_DATETIME
                                 : MYSQL_TYPE_TIMESTAMP;
    // Fractional digits add themselves and one place for the point: datetime gives 19, datetime(6)
    // gives 19 + 6 + 1 = 26, and time(3) gives 10 + 3 + 1 = 14.
    uLength = (eType == MYSQL_TYPE_TIME ? 10 : 19) +
              (iFraction > 0 ? static_cast<unsigned long>(iFraction) + 1 : 0);
    uDecimals = static_cast<unsigned int>(iFraction);
    uFlags |= BINARY_FLAG;
    if (eType == MYSQL_TYPE_TIMESTAMP) uFlags |= UNSIGNED_FLAG;
  } else if (type == "binary" || type == "varbinary") {
    eType = type == "binary" ? MYSQL_TYPE_STRING : MYSQL_TYPE_VAR_STRING;
    // Binary data is not converted to the result character set, so its stored byte length is used
    // and uCharset keeps its 63.
    uLength = static_cast<unsigned long>(f.octetLength->number());
    uFlags |= BINARY_FLAG;
  } else if (type == "tinyblob" || type == "blob" || type == "mediumblob" ||
             type == "longblob") {
    eType = MYSQL_TYPE_BLOB;
    uLength = static_cast<unsigned long>(f.octetLength->number());
    // The character set stays 63 here and becomes uTextCharset in the branch for the text types.
    // The two share MYSQL_TYPE_BLOB, so that number is what tells a blob from a text.
    uFlags |= BINARY_FLAG | BLOB_FLAG;
  } else if (type == "char" || type == "varchar" || type == "enum" || type == "set") {
    // An enum or set is sent as text of a fixed-length string type; only ENUM_FLAG or SET_FLAG
    // shows what it was.
    eType = type == "varchar" ? MYSQL_TYPE_VAR_STRING : MYSQL_TYPE_STRING;
    uLength = textLength();
    uCharset = uTextCharset;
    if (bBinaryCollation) uFlags |= BINARY_FLAG;
    if (type == "enum") uFlags |= ENUM_FLAG;
    if (type == "set") uFlags |= SET_FLAG;
  } else if (type == "inet6" || type == "uuid" || type == "inet4") {
    // MariaDB's address and identifier types arrive as fixed texts of their longest form.
    eType = MYSQL_TYPE_STRING;
    // The longest forms are 39, 36 and 15 characters. With a result set of 4-byte characters an
    // inet6 column thus gives 39 * 4 = 156.
    const uint64_t uChars = type == "inet6" ? 39 : type == "uuid" ? 36 : 15;
    uLength = static_cast<unsigned long>(
        uChars * (bConverted ? static_cast<uint64_t>(f.resultMaxLen->number()) : 1));
    uCharset = uTextCharset;
    uFlags |= UNSIGNED_FLAG | BINARY_FLAG;
  } else if (type == "tinytext" || type == "text" || type == "mediumtext" ||
             type == "longtext") {
    // MySQL's JSON arrives as a type of its own, which the cursor has no logical type for.
    eType = MYSQL_TYPE_BLOB;
    uLength = textLength();
    uCharset = uTextCharset;
    uFlags |= BLOB_FLAG;
    if (bBinaryCollation) uFlags |= BINARY_FLAG;
  } else {
    // Reached by types such as json or the spatial ones. Describe turns this into zeros, so the
    // column is still listed, with its type name but without a logical type.
    return false;
  }
  pField->type = eType;
  pField->length = uLength;
  pField->decimals = uDecimals;
  pField->flags = uFlags;
  pField->charsetnr = uCharset;
  return true;
}

// The logical description of such a column, by the cursor's own mapping; a type without one
// reads as ltUNKNOWN with zeros.
struct Described {
  uint16_t uType = 0, uSubType = 0;
  int32_t iLength = 0, iPrecision = 0, iScale = 0;
};

// Builds the Column that a live result would have given and lets setLogicalTypeInfo translate it,
// so that metadata and query results go through one mapping. The mapper's settings must be filled
// in before the call.
Described Describe(MYSQLCommand &mapper, const TypeFacts &f) {
  Described d;
  MYSQL_FIELD field;
  if (!FieldOf(f, &field)) return d;
  Column col;
  memset(&col, 0, sizeof(col));
  col.iPrecision = static_cast<int16_t>(field.length);
  col.iScale = static_cast<int16_t>(field.decimals);
  // The length goes into two members: iPrecision has 16 bits, and uLength keeps the full 32-bit
  // value for long texts and blobs.
  col.uLength = static_cast<uint32_t>(field.length);
  col.uPhyType = static_cast<uint16_t>(field.type);
  col.uFlags = field.flags;
  col.uCharSetNr = field.charsetnr;
  // FieldOf gives 63 or 33 only, so in this use iUnicode becomes 0 for binary and number columns
  // and 1 for texts.
  col.iUnicode = field.charsetnr == 33 ? 1 : field.charsetnr == 35 ? 2 : 0;
  // A type the mapping refuses is not an error for the list: the row keeps the zeros of a fresh
  // Described.
  if (mapper.setLogicalTypeInfo(&col) != ZEL_OK) return d;
  d.uType = col.uLogType;
  d.uSubType = col.uLogSubType;
  d.iLength = static_cast<int32_t>(col.uLogLength);
  d.iPrecision = col.iLogPrecision;
  d.iScale = col.iLogScale;
  return d;
}

// A name filter that holds no unescaped wildcard is a plain name: its escapes removed.
bool PlainName(const std::string &pattern, std::string *pName) {
  pName->clear();
  for (size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c == '%' || c == '_') return false;
    // A backslash takes the next character as it is. One at the very end has nothing to escape and
    // stays in the name.
    if (c == '\\' && i + 1 < pattern.size()) c = pattern[++i];
    *pName += c;
  }
  return true;
}

}  // namespace

// ---- MYSQLMetaCursor ----

MYSQLMetaCursor::MYSQLMetaCursor(const MetaColumn *pColumns, unsigned short uColumns,
                                 std::vector<std::vector<MetaValue>> rows)
    : pColumns_(pColumns), uColumns_(uColumns), rows_(std::move(rows)), units_(uColumns, 0) {
  for (unsigned short c = 0; c < uColumns_; ++c) {
    if (pColumns_[c].uLogType != ltWIDESTRING) continue;
    // Measures the longest text of the column once, since the rows don't change afterwards. The
    // floor of 64 units keeps an empty or short result from describing tiny columns: it gives a
    // length of (64 + 1) * 2 = 130 bytes.
    size_t units = 64;
    for (const auto &row : rows_) units = row[c].text.size() > units ? row[c].text.size() : units;
    units_[c] = static_cast<uint32_t>(units);
  }
}

SQLResult MYSQLMetaCursor::QueryInterface(const GUID &, void **) { return ZEL_OK; }
uint32_t MYSQLMetaCursor::AddRef() { return static_cast<uint32_t>(++iRefCount_); }
uint32_t MYSQLMetaCursor::Release() {
  // The count is copied to a local because the object and its members are gone after delete this.
  int32_t left = --iRefCount_;
  if (left <= 0) delete this;
  return static_cast<uint32_t>(left < 0 ? 0 : left);
}

// Keeps the pointer and not a copy, so the message must be a string literal or otherwise outlive
// the cursor. It stays until the next refusal.
SQLResult MYSQLMetaCursor::refuse(SQLResult iRc, const char *pszWhy) {
  pszError_ = pszWhy;
  return iRc;
}

// Widens the message byte by byte, which is right only for ASCII texts. The buffer needs the units
// told by getErrorMessageLen and one more for the terminator.
SQLResult MYSQLMetaCursor::getErrorMessage(unsigned short *pszErrorMessage) {
  if (!pszErrorMessage) return ZEL_ERR_NOMEMORY;
  const char *psz = pszError_ ? pszError_ : "";
  size_t i = 0;
  for (; psz[i]; ++i) pszErrorMessage[i] = static_cast<unsigned char>(psz[i]);
  pszErrorMessage[i] = 0;
  return ZEL_OK;
}

SQLResult MYSQLMetaCursor::getErrorMessageLen(unsigned short *puErrorLen) {
  if (!puErrorLen) return ZEL_ERR_NOMEMORY;
  *puErrorLen = static_cast<unsigned short>(pszError_ ? strlen(pszError_) : 0);
  return ZEL_OK;
}

// Turns the caller's column number, counted from 1, into an index counted from 0. The getters go
// through this check before they touch the layout or a row; *puIndex is set only on success.
SQLResult MYSQLMetaCursor::column(unsigned short uColumnNumber, unsigned *puIndex) {
  if (uColumnNumber == 0 || uColumnNumber > uColumns_)
    return refuse(ZEL_ERR_OUTOFRANGE, "The column number is out of range");
  *puIndex = uColumnNumber - 1u;
  return ZEL_OK;
}

SQLResult MYSQLMetaCursor::getColumnCount(unsigned short *puColumns) {
  if (!puColumns) return refuse(ZEL_ERR_NOMEMORY, "No output pointer");
  *puColumns = uColumns_;
  return ZEL_OK;
}

// Counts the terminator, unlike getErrorMessageLen: "TABLE_NAME" gives 11.
SQLResult MYSQLMetaCursor::getColumnNameLength(unsigned short uColumnNumber,
                                               unsigned short *uLen) {
  unsigned i;
  if (!uLen) return refuse(ZEL_ERR_NOMEMORY, "No output pointer");
  if (SQLResult rc = column(uColumnNumber, &i)) return rc;
  *uLen = static_cast<unsigned short>(strlen(pColumns_[i].pszName) + 1);
  return ZEL_OK;
}

SQLResult MYSQLMetaCursor::getColumnName(unsigned short uColumnNumber,
                                         unsigned short *pColumnName) {
  unsigned i;
  if (!pColumnName) return refuse(ZEL_ERR_NOMEMORY, "No output pointer");
  if (SQLResult rc = column(uColumnNumber, &i)) return rc;
  const char *psz = pColumns_[i].pszName;
  size_t n = 0;
  for (; psz[n]; ++n) pColumnName[n] = static_cast<unsigned char>(psz[n]);
  pColumnName[n] = 0;
  return ZEL_OK;
}

SQLResult MYSQLMetaCursor::getColumnType(unsigned short uColumnNumber, unsigned short *puType,
                                         unsigned short *puSubType) {
  unsigned i;
  if (!puType || !puSubType) return refuse(ZEL_ERR_NOMEMORY, "No output pointer");
  if (SQLResult rc = column(uColumnNumber, &i)) return rc;
  *puType = pColumns_[i].uLogType;
  *puSubType = 0;
  return ZEL_OK;
}

// Shared frame of the description getters: checks the pointer, then the column, and only then
// calls read with an index from 0. No current row is needed, so columns can be described before
// the first next().
template <typename T, typename Read>
SQLResult MYSQLMetaCursor::describe(unsigned short uColumnNumber, T *pOut, Read read) {
  unsigned i;
  if (!pOut) return refuse(ZEL_ERR_NOMEMORY, "No output pointer");
  if (SQLResult rc = column(uColumnNumber, &i)) return rc;
  *pOut = read(i);
  return ZEL_OK;
}

SQLResult MYSQLMetaCursor::getColumnLength(unsigned short uColumnNumber, uint32_t *pulLength) {
  // Bytes of a value with its terminator, as the cursor describes its wide texts.
  return describe(uColumnNumber, pulLength, [this](unsigned i) {
    return pColumns_[i].uLogType == ltWIDESTRING ? (units_[i] + 1u) * 2u : 4u;
  });
}

SQLResult MYSQLMetaCursor::getColumnPrecision(unsigned short uColumnNumber, short *piPrecision) {
  // The precision is 16 bits: a longer text (a default of a TEXT column) tells it by its length.
  return describe(uColumnNumber, piPrecision, [this](unsigned i) -> short {
    return pColumns_[i].uLogType != ltWIDESTRING ? 4
           : units_[i] > 32767                  ? short(32767)
                                                : static_cast<short>(units_[i]);
  });
}

SQLResult MYSQLMetaCursor::getColumnScale(unsigned short uColumnNumber, short *piScale) {
  return describe(uColumnNumber, piScale, [](unsigned) -> short { return 0; });
}

SQLResult MYSQLMetaCursor::isNullable(unsigned short uColumnNumber, BOOL *pbNullable) {
  // Reported for any column, also for those that are never NULL in practice, so a reader has to
  // check the null indicator of each value.
  return describe(uColumnNumber, pbNullable, [](unsigned) -> BOOL { return 1; });
}

SQLResult MYSQLMetaCursor::isAutoIncrement(unsigned short uColumnNumber, BOOL *pbAutoIncr) {
  return describe(uColumnNumber, pbAutoIncr, [](unsigned) -> BOOL { return 0; });
}

SQLResult MYSQLMetaCursor::isReadOnly(unsigned short uColumnNumber, BOOL *pbReadOnly) {
  return describe(uColumnNumber, pbReadOnly, [](unsigned) -> BOOL { return 1; });
}

SQLResult MYSQLMetaCursor::isSearchable(unsigned short uColumnNumber, BOOL *pbSearchable) {
  return describe(uColumnNumber, pbSearchable, [](unsigned) -> BOOL { return 1; });
}

// The position is 0 before the first row, 1 to rows_.size() on a row and rows_.size() + 1 past the
// end. With two rows the calls give 1, 2 and then ZEL_ERR_EOF at 3, and further calls stay there.
SQLResult MYSQLMetaCursor::next() {
  if (uRow_ >= rows_.size()) {
    uRow_ = rows_.size() + 1;
    return ZEL_ERR_EOF;
  }
  ++uRow_;
  return ZEL_OK;
}

// The one way from a getter to a stored value: checks the column, then its type, then the
// position. The pointer it hands out goes into rows_ and holds for as long as the cursor lives.
SQLResult MYSQLMetaCursor::value(unsigned short uColumnNumber, uint16_t uType,
                                 const MetaValue **ppValue) {
  unsigned i;
  if (SQLResult rc = column(uColumnNumber, &i)) return rc;
  // Types must match exactly. A number column can't be read as text nor a text column as a number,
  // although the integer getters share the one 32-bit type.
  if (pColumns_[i].uLogType != uType)
    return refuse(ZEL_ERR_INVALIDTYPE, "The column's type cannot be read with this getter");
  // Refuses both before the first next() and after the end, which keeps uRow_ - 1 below within the
  // rows.
  if (uRow_ == 0 || uRow_ > rows_.size())
    return refuse(ZEL_ERR_INVALIDHNDL, "There is no current row");
  *ppValue = &rows_[uRow_ - 1][i];
  return ZEL_OK;
}

// Serves the three integer getters from the 32-bit value and casts it to the caller's width, so
// getShort keeps only the low 16 bits. For NULL the stored default is written along with the
// indicator.
template <typename T>
SQLResult MYSQLMetaCursor::readNumber(unsigned short uColumnNumber, T *pData, BOOL *pbIsNull) {
  const MetaValue *v;
  if (!pData || !pbIsNull) return refuse(ZEL_ERR_NOMEMORY, "No output pointer");
  if (SQLResult rc = value(uColumnNumber, ltINT32, &v)) return rc;
  *pbIsNull = v->bNull;
  *pData = static_cast<T>(v->iNumber);
  return ZEL_OK;
}

SQLResult MYSQLMetaCursor::getString(unsigned short uColumnNumber, char *pData, BOOL *pbIsNull) {
  const MetaValue *v;
  if (!pData || !pbIsNull) return refuse(ZEL_ERR_NOMEMORY, "No output pointer");
  if (SQLResult rc = value(uColumnNumber, ltWIDESTRING, &v)) return rc;
  *pbIsNull = v->bNull;
  // Written before the NULL test, so that a caller who ignores the indicator finds an empty string
  // and not old contents of the buffer.
  pData[0] = 0;
  if (v->bNull) return ZEL_OK;
  const auto *pwz = reinterpret_cast<const unsigned short *>(v->text.c_str());
  const uint32_t uCodePage = iUnicodeConnection ? CP_UTF8 : CP_ACP;
  // The first call only measures. With -1 as the input length the terminator is counted in n, so
  // an empty text gives 1 and 0 or less can only mean failure.
  int32_t n = WideCharToMultiByte(uCodePage, 0, pwz, -1, nullptr, 0, nullptr, nullptr);
  // The description allows (units + 1) * 2 bytes; UTF-8 may need up to three per unit.
  int64_t cap = (int64_t(units_[uColumnNumber - 1]) + 1) * 2;
  // Refuses before writing rather than cutting the text. For a column of 64 units the limit is 130
  // bytes: 64 characters of three UTF-8 bytes need 193 and are refused, 64 ASCII letters need 65
  // and fit.
  if (n <= 0 || n > cap) return refuse(ZEL_ERR_INVALIDLEN, "The text is longer than the column");
  WideCharToMultiByte(uCodePage, 0, pwz, -1, pData, n, nullptr, nullptr);
  return ZEL_OK;
}

SQLResult MYSQLMetaCursor::getWideString(unsigned short uColumnNumber, unsigned short *pData,
                                         BOOL *pbIsNull) {
  const MetaValue *v;
  if (!pData || !pbIsNull) return refuse(ZEL_ERR_NOMEMORY, "No output pointer");
  if (SQLResult rc = value(uColumnNumber, ltWIDESTRING, &v)) return rc;
  *pbIsNull = v->bNull;
  // A NULL has an empty text, so this copies nothing and only the terminator is written. The
  // buffer size told by getColumnLength always suffices, as units_ is at least the size of the
  // longest text in the column.
  memcpy(pData, v->text.data(), v->text.size() * sizeof(unsigned short));
  pData[v->text.size()] = 0;
  return ZEL_OK;
}

SQLResult MYSQLMetaCursor::getShort(unsigned short uColumnNumber, short *pData, BOOL *pbIsNull) {
  return readNumber(uColumnNumber, pData, pbIsNull);
}

SQLResult MYSQLMetaCursor::getLong(unsigned short uColumnNumber, int32_t *pData, BOOL *pbIsNull) {
  return readNumber(uColumnNumber, pData, pbIsNull);
}

SQLResult MYSQLMetaCursor::getInt64(unsigned short uColumnNumber, int64_t *pData, BOOL *pbIsNull) {
  return readNumber(uColumnNumber, pData, pbIsNull);
}

SQLResult MYSQLMetaCursor::getTimeStampOffset(unsigned short, SQLLTIMESTAMPOFFSET *, BOOL *) {
  return refuse(ZEL_ERR_INVALIDTYPE, "The column's type cannot be read with this getter");
}
SQLResult MYSQLMetaCursor::getByte(unsigned short, unsigned char *, BOOL *) {
  return refuse(ZEL_ERR_INVALIDTYPE, "The column's type cannot be read with this getter");
}
SQLResult MYSQLMetaCursor::getInt8(unsigned short, signed char *, BOOL *) {
  return refuse(ZEL_ERR_INVALIDTYPE, "The column's type cannot be read with this getter");
}
SQLResult MYSQLMetaCursor::getSingle(unsigned short, float *, BOOL *) {
  return refuse(ZEL_ERR_INVALIDTYPE, "The column's type cannot be read with this getter");
}

// ---- MYSQLMetaData ----

MYSQLMetaData::MYSQLMetaData(MYSQLConnection *pConnection) : pConn_(pConnection) {
  pConn_->AddRef();
}

MYSQLMetaData::~MYSQLMetaData() { pConn_->Release(); }

SQLResult MYSQLMetaData::QueryInterface(const GUID &, void **) { return ZEL_OK; }
uint32_t MYSQLMetaData::AddRef() { return static_cast<uint32_t>(++iRefCount_); }
uint32_t MYSQLMetaData::Release() {
  int32_t left = --iRefCount_;
  if (left <= 0) delete this;
  return static_cast<uint32_t>(left < 0 ? 0 : left);
}

SQLResult MYSQLMetaData::fail(SQLResult iRc, const char *pszWhy) {
  error_.assign(pszWhy, pszWhy + strlen(pszWhy));
  return iRc;
}

// Has to run before another call on the same handle, which would replace the library's last error.
// The buffer from LibraryErrorText is released here, after its text has been copied into error_.
SQLResult MYSQLMetaData::failFromLibrary(SQLResult iRc, MYSQL *pHandle) {
  unsigned short *pwz = LibraryErrorText(pHandle, pConn_->iUnicodeConnection != 0);
  if (pwz && pwz[0]) {
    error_.assign(reinterpret_cast<const char16_t *>(pwz), static_cast<size_t>(WCHARLen(pwz)));
  } else {
    fail(iRc, kMsgNoLibraryText);
  }
  free(pwz);
  return iRc;
}

SQLResult MYSQLMetaData::getErrorMessage(unsigned short *pszErrorMessage) {
  if (!pszErrorMessage) return ZEL_ERR_NOMEMORY;
  memcpy(pszErrorMessage, error_.data(), error_.size() * sizeof(unsigned short));
  pszErrorMessage[error_.size()] = 0;
  return ZEL_OK;
}

SQLResult MYSQLMetaData::getErrorMessageLen(unsigned short *puErrorLen) {
  if (!puErrorLen) return ZEL_ERR_NOMEMORY;
  *puErrorLen = static_cast<unsigned short>(error_.size() > 65534 ? 65534 : error_.size());
  return ZEL_OK;
}

// Gate before a statement is sent. It clears the last error, so a message found afterwards belongs
// to the current call, and it refuses while a command is still streaming its rows, as a MySQL
// connection can't take a new statement until those are read.
SQLResult MYSQLMetaData::handle(MYSQL **ppHandle) {
  error_.clear();
  if (pConn_->getConnectionHandle(ppHandle) != ZEL_OK || !*ppHandle)
    return fail(ZEL_ERR_INVALIDHNDL, kMsgNotConnected);
  if (pConn_->pStreamingCommand) return fail(kStreamBusy, kMsgStreamOpen);
  return ZEL_OK;
}

namespace {

// Rows of texts as the server sent them.
using TextRows = std::vector<std::vector<Text>>;

}  // namespace

// Sends one statement and reads its whole result; traced as the command traces its calls.
static SQLResult RunQuery(MYSQLConnection *pConn, MYSQL *pHandle, const std::string &sql,
                          TextRows *pRows) {
  pRows->clear();
  pConn->sqlTrace(sql.c_str(), 0);
  pConn->sqlTrace(kMsgRealQuery, 0);
  // The length is passed along, so the statement needs no terminator. On failure the reason stays
  // in the handle, where callers fetch it with failFromLibrary.
  if (pmysql_real_query(pHandle, sql.data(), sql.size()) != 0) return kStatementFailed;
  if (!pmysql_store_result) return ZEL_ERR_NOTLOADED;
  pConn->sqlTrace(kMsgStoreResult, 0);
  // Brings the whole result to the client, which leaves the connection free for the next
  // statement. The statements sent through here are SELECTs, so a null result means that reading
  // failed and not that there was nothing to return.
  MYSQL_RES *pResult = pmysql_store_result(pHandle);
  if (!pResult) return ZEL_ERR_CONNECTFAILED;
  pConn->sqlTrace(kMsgFieldCount, 0);
  const unsigned int uFields = pmysql_field_count(pHandle);
  for (;;) {
    pConn->sqlTrace(kMsgFetchRow, 0);
    MYSQL_ROW row = pmysql_fetch_row(pResult);
    if (!row) break;
    pConn->sqlTrace(kMsgFetchLengths, 0);
    unsigned long *pLengths = pmysql_fetch_lengths(pResult);
    std::vector<Text> values(uFields);
    for (unsigned int i = 0; i < uFields; ++i) {
      // A null pointer in the row is SQL NULL; the Text keeps its bNull of true. An empty value
      // has a pointer and the length 0.
      if (!row[i]) continue;
      values[i].bNull = false;
      // The length from the library is preferred because a value may hold zero bytes, where strlen
      // would stop.
      values[i].s.assign(row[i], pLengths ? pLengths[i] : strlen(row[i]));
    }
    pRows->push_back(std::move(values));
  }
  pConn->sqlTrace(kMsgFreeResult, 0);
  pmysql_free_result(pResult);
  return ZEL_OK;
}

// Asks the server once and keeps the answer; a negative iCaseRule_ means not asked yet. With 0 the
// server compares database and table names by case, with 1 or 2 it doesn't. A failed query leaves
// the rule unasked, so the next call tries again.
SQLResult MYSQLMetaData::caseRule(int *piRule) {
  if (iCaseRule_ < 0) {
    MYSQL *pHandle;
    if (SQLResult rc = handle(&pHandle)) return rc;
    TextRows rows;
    SQLResult rc = RunQuery(pConn_, pHandle, "SELECT @@lower_case_table_names", &rows);
    if (rc != ZEL_OK) return failFromLibrary(rc, pHandle);
    iCaseRule_ = rows.empty() || rows[0].empty() ? 0 : static_cast<int>(rows[0][0].number());
  }
  *piRule = iCaseRule_;
  return ZEL_OK;
}

// Builds a piece of a WHERE clause that begins with " AND ", or an empty one for a null or empty
// name, which then filters nothing. With bPattern the name may hold % and _ wildcards with
// backslash as the escape; without it those characters stand for themselves.
SQLResult MYSQLMetaData::nameCondition(const char *pszColumn, const unsigned short *pwzName,
                                       bool bPattern, bool bCaseSensitive,
                                       std::string *pCondition) {
  pCondition->clear();
  if (!pwzName || !pwzName[0]) return ZEL_OK;
  // Invalid UTF-16, such as half a surrogate pair, makes the conversion fail. Without the flag it
  // would be replaced silently and the query would look for another name.
  int32_t n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, pwzName, -1, nullptr, 0,
                                  nullptr, nullptr);
  if (n <= 0) return fail(ZEL_ERR_INVALIDPARAM, "A name is not valid UTF-16 text");
  std::string utf8(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, pwzName, -1, &utf8[0], n, nullptr, nullptr);
  // Cuts off the terminator that n counts; otherwise it would become a zero byte in the
  // hexadecimal literal and no name would match.
  utf8.resize(static_cast<size_t>(n - 1));
  const char *pszCollation = bCaseSensitive ? "utf8mb4_bin" : "utf8mb4_general_ci";
  std::string plain;
  // plain is filled only when bPattern is set, hence the choice below. A pattern such as
  // "my\_table" ends up here too and gets the quick lookup.
  if (!bPattern || PlainName(utf8, &plain)) {
    // A plain equality lets the server look the one name up instead of reading every table (a
    // collation on it costs that); the second condition then compares as the case rule says.
    const std::string &name = bPattern ? plain : utf8;
    // For the name "t1" by case this gives TABLE_NAME = _utf8mb4 X'7431' AND CAST(TABLE_NAME AS
    // BINARY) = X'7431'. The first half may match other spellings, the second leaves only the
    // exact bytes.
    const std::string bytes = HexLiteral(name), text = "_utf8mb4 " + bytes;
    *pCondition = std::string(" AND ") + pszColumn + " = " + text + " AND " +
                  (bCaseSensitive ? "CAST(" + std::string(pszColumn) + " AS BINARY) = " + bytes
                                  : std::string(pszColumn) + " = " + text +
                                        " COLLATE utf8mb4_general_ci");
  } else {
    *pCondition = std::string(" AND ") + pszColumn + " LIKE _utf8mb4 " + HexLiteral(utf8) +
                  " COLLATE " +
                  pszCollation + " ESCAPE X'5C'";
  }
  return ZEL_OK;
}

// Gives a condition without a leading " AND ", and never an empty one, so callers put it first and
// append the others. Without a chosen schema it compares with DATABASE(), which is NULL when no
// database is selected, and the list is then empty.
SQLResult MYSQLMetaData::schemaCondition(const char *pszColumn, std::string *pCondition) {
  int iRule;
  if (SQLResult rc = caseRule(&iRule)) return rc;
  if (schema_.empty()) {
    *pCondition = std::string(pszColumn) + " = DATABASE()";
    return ZEL_OK;
  }
  std::string condition;
  // Here schema_ is not empty, so nameCondition gives a text that starts with the five characters
  // of " AND ". The substr below depends on that.
  SQLResult rc =
      nameCondition(pszColumn, reinterpret_cast<const unsigned short *>(schema_.c_str()), false,
                    iRule == 0, &condition);
  if (rc != ZEL_OK) return rc;
  *pCondition = condition.substr(5);  // without its leading " AND "
  return ZEL_OK;
}

// Gives the two halves so that the WHERE clause is simply pSchema followed by pTable. The case
// rule may cost a query of its own, so this has to come before the caller's main statement.
SQLResult MYSQLMetaData::tableConditions(const unsigned short *pwzTable, bool bPattern,
                                         std::string *pSchema, std::string *pTable) {
  int iRule;
  SQLResult rc = caseRule(&iRule);
  if (rc == ZEL_OK) rc = schemaCondition("TABLE_SCHEMA", pSchema);
  if (rc == ZEL_OK) rc = nameCondition("TABLE_NAME", pwzTable, bPattern, iRule == 0, pTable);
  return rc;
}

// Last step of the list methods: the rows move into a new cursor, and the reference added here is
// the caller's, to be given back with Release. *ppCur is set only on success.
SQLResult MYSQLMetaData::hand(const MetaColumn *pColumns, unsigned short uColumns,
                              std::vector<std::vector<MetaValue>> rows, SQLCursor **ppCur) {
  auto *pCursor = new (std::nothrow) MYSQLMetaCursor(pColumns, uColumns, std::move(rows));
  if (!pCursor) return fail(ZEL_ERR_NOMEMORY, kMsgOutOfMemory);
  // The cursor has no link to the connection, so it gets its own copy of this setting; getString
  // picks UTF-8 or the ANSI code page by it.
  pCursor->iUnicodeConnection = pConn_->iUnicodeConnection;
  pCursor->AddRef();
  *ppCur = pCursor;
  return ZEL_OK;
}

SQLResult MYSQLMetaData::setOption(eSQLMetaDataOption eMetaOption, LONGP lValue) {
  const auto *pwz = reinterpret_cast<const unsigned short *>(lValue);
  switch (eMetaOption) {
    case eMetaSchemaName:
      // Null or empty: the connection's current database again.
      schema_.clear();
      // Copies the text, so the caller's buffer may go away. The name isn't checked with the
      // server: an unknown schema shows later as empty lists.
      if (pwz) schema_.assign(reinterpret_cast<const char16_t *>(pwz), WCHARLen(pwz));
      return ZEL_OK;
    case eMetaPackageName:
      return fail(ZEL_ERR_NOTSUPPORTED, "MySQL has no packages");
    default:
      return fail(ZEL_ERR_NOTSUPPORTED, "The metadata option is not supported");
  }
}

namespace {

// Writes a wide text with its terminator when iMaxLen units hold it, else an empty text (a
// text is never written in part); *piLen gets the text's units either way.
void PutText(unsigned short *pwzBuffer, short iMaxLen, short *piLen, const std::u16string &s) {
  if (piLen) *piLen = static_cast<short>(s.size());
  if (iMaxLen < 0) return;
  if (s.size() <= static_cast<size_t>(iMaxLen)) {
    memcpy(pwzBuffer, s.data(), s.size() * sizeof(unsigned short));
    pwzBuffer[s.size()] = 0;
  } else {
    pwzBuffer[0] = 0;
  }
}

}  // namespace

// Runs a statement for its first value. NULL or no row at all reads as an empty text, which is
// what DATABASE() gives when no database is selected.
SQLResult MYSQLMetaData::textOption(const char *pszSql, unsigned short *pwzBuffer, short iMaxLen,
                                    short *piLen) {
  MYSQL *pHandle;
  if (SQLResult rc = handle(&pHandle)) return rc;
  TextRows rows;
  SQLResult rc = RunQuery(pConn_, pHandle, pszSql, &rows);
  if (rc != ZEL_OK) return failFromLibrary(rc, pHandle);
  MetaValue v = rows.empty() || rows[0].empty() ? MetaValue() : Wide(rows[0][0]);
  PutText(pwzBuffer, iMaxLen, piLen, v.text);
  return ZEL_OK;
}

SQLResult MYSQLMetaData::getOption(eSQLMetaDataOption eMetaOption, pLONGP plValue, short iMaxLen,
                                   short *piLen) {
  if (!plValue) return fail(ZEL_ERR_NOMEMORY, "No output pointer");
  // The one output pointer has two uses: for text options it is a buffer of wide characters
  // limited by iMaxLen, for the others a single number, and then iMaxLen and piLen are not looked
  // at.
  auto *pwz = reinterpret_cast<unsigned short *>(plValue);
  const std::string current = "SELECT " + Utf8("DATABASE()");
  switch (eMetaOption) {
    case eMetaSchemaName:
      // A schema set with setOption is answered from memory. The two options below ask the server
      // instead, so they give the connection's current database even while schema_ names another.
      if (!schema_.empty()) {
        PutText(pwz, iMaxLen, piLen, schema_);
        return ZEL_OK;
      }
      return textOption(current.c_str(), pwz, iMaxLen, piLen);
    case eMetaDatabaseName:
    case eMetaDefaultSchemaName:
      return textOption(current.c_str(), pwz, iMaxLen, piLen);
    case eMetaDatabaseVersion:
      return textOption(("SELECT " + Utf8("VERSION()")).c_str(), pwz, iMaxLen, piLen);
    case eMetaSupportsTransaction:
      *plValue = 1;
      return ZEL_OK;
    case eMetaSupportsTransactions:
      *plValue = 0;  // no nested transactions
      return ZEL_OK;
    case eMetaMaxObjectNameLength:
      *plValue = 64;
      return ZEL_OK;
    case eMetaObjectQuoteChar:
      PutText(pwz, iMaxLen, piLen, u"`");
      return ZEL_OK;
    default:
      return fail(ZEL_ERR_NOTSUPPORTED, "The metadata option is not supported");
  }
}

SQLResult MYSQLMetaData::getTables(unsigned short *pszTableName, uint32_t uTableType,
                                   SQLCursor **ppCur) {
  if (!ppCur) return fail(ZEL_ERR_NOMEMORY, "No output pointer");
  MYSQL *pHandle;
  if (SQLResult rc = handle(&pHandle)) return rc;
  std::string schema, name;
  // The table name is taken as a pattern here, unlike in getColumns and getIndices, which want one
  // exact name.
  SQLResult rc = tableConditions(pszTableName, true, &schema, &name);
  if (rc != ZEL_OK) return rc;
  const std::string sql = "SELECT " + Utf8("TABLE_SCHEMA") + ", " + Utf8("TABLE_NAME") + ", " +
                          Utf8("TABLE_TYPE") + " FROM information_schema.TABLES WHERE " + schema +
                          name + " ORDER BY TABLE_NAME";
  TextRows texts;
  if ((rc = RunQuery(pConn_, pHandle, sql, &texts)) != ZEL_OK) return failFromLibrary(rc, pHandle);
  std::vector<std::vector<MetaValue>> rows;
  for (const auto &t : texts) {
    // The schema is tested before the type, so a view in sys counts as a system table and not as a
    // view. A type not named here, such as BASE TABLE, falls through to eSQLTable.
    uint32_t uType = IsSystemSchema(t[0].s)          ? eSQLSystemTable
                     : t[2].s == "VIEW"              ? eSQLView
                     : t[2].s == "SYSTEM VIEW"       ? eSQLSystemTable
                     : t[2].s == "TEMPORARY"         ? eSQLTempTable
                                                     : eSQLTable;
    // The type is filtered here and not in the statement because it depends on the schema as well.
    // A mask of 0 lets everything through.
    if (uTableType != 0 && !(uTableType & uType)) continue;
    rows.push_back({Null(), Wide(t[0]), Wide(t[1]), Number(uType)});
  }
  return hand(kTableColumns, CountOf(kTableColumns), std::move(rows), ppCur);
}

SQLResult MYSQLMetaData::getColumns(unsigned short *pszTableName, unsigned short *pszColumnName,
                                    uint32_t uColType, SQLCursor **ppCur) {
  (void)uColType;  // every column: MySQL has no row ids or versions to pick out
  if (!ppCur) return fail(ZEL_ERR_NOMEMORY, "No output pointer");
  MYSQL *pHandle;
  if (SQLResult rc = handle(&pHandle)) return rc;
  std::string schema, table, column;
  SQLResult rc = tableConditions(pszTableName, false, &schema, &table);
  // Column names ignore case in MySQL on any server, so the case rule for tables doesn't apply to
  // them.
  if (rc == ZEL_OK) rc = nameCondition("COLUMN_NAME", pszColumnName, true, false, &column);
  if (rc != ZEL_OK) return rc;
  // The rows are read by position below, so the order of this list matters. Counted from 0, the
  // type facts are 4 to 11, nullability, default and EXTRA are 12 to 14, and kResultCharset adds
  // two columns, 15 and 16.
  const std::string sql =
      "SELECT " + Utf8("TABLE_SCHEMA") + ", " + Utf8("TABLE_NAME") + ", " + Utf8("COLUMN_NAME") +
      ", ORDINAL_POSITION, " + Utf8("DATA_TYPE") + ", " + Utf8("COLUMN_TYPE") +
      ", CHARACTER_MAXIMUM_LENGTH, CHARACTER_OCTET_LENGTH, NUMERIC_PRECISION, NUMERIC_SCALE, "
      "DATETIME_PRECISION, " +
      Utf8("COLLATION_NAME") + ", IS_NULLABLE, " + Utf8("COLUMN_DEFAULT") + ", " + Utf8("EXTRA") +
      ", " + kResultCharset + " FROM information_schema.COLUMNS WHERE " + schema + table +
      column + " ORDER BY TABLE_NAME, ORDINAL_POSITION";
  TextRows texts;
  if ((rc = RunQuery(pConn_, pHandle, sql, &texts)) != ZEL_OK) return failFromLibrary(rc, pHandle);
  // This command never runs a statement; it is here for its type mapping. The connection's
  // settings are copied in first so that the mapping works with them.
  MYSQLCommand mapper;
  mapper.iUnicodeConnection = pConn_->iUnicodeConnection;
  mapper.bBinaryAsText = pConn_->settings.iBinaryAsText == 1;
  mapper.bUnsignedAsSigned = pConn_->settings.iUnsignedAsSigned == 1;
  mapper.bTimeAsText = pConn_->settings.iTimeAsText == 1;
  std::vector<std::vector<MetaValue>> rows;
  rows.reserve(texts.size());
  for (const auto &t : texts) {
    const bool bNotNull = t[12].s == "NO";
    const bool bAuto = Contains(t[14].s, "auto_increment");
    // The addresses point into the row t, which lives through this turn of the loop, and Describe
    // uses them at once.
    TypeFacts f{&t[4], &t[5], &t[6], &t[7], &t[8], &t[9], &t[10], &t[11], &t[15], &t[16],
                bNotNull, bAuto};
    Described d = Describe(mapper, f);
    rows.push_back({Null(), Wide(t[0]), Wide(t[1]), Wide(t[2]), Number(t[3].number()),
                    Number(d.uType), Number(d.uSubType), Wide(t[5]), Number(d.iLength),
                    Number(d.iPrecision), Number(d.iScale), Number(bNotNull ? 0 : 1), Wide(t[13]),
                    Number(bAuto ? 1 : 0)});
  }
  return hand(kColumnColumns, CountOf(kColumnColumns), std::move(rows), ppCur);
}

SQLResult MYSQLMetaData::getIndices(unsigned short *pszTableName, uint32_t uIndexType,
                                    SQLCursor **ppCur) {
  if (!ppCur) return fail(ZEL_ERR_NOMEMORY, "No output pointer");
  MYSQL *pHandle;
  if (SQLResult rc = handle(&pHandle)) return rc;
  std::string schema, table;
  SQLResult rc = tableConditions(pszTableName, false, &schema, &table);
  if (rc != ZEL_OK) return rc;
  // INDEX_NAME <> 'PRIMARY' is 0 for the primary key and 1 for the others, so it sorts first.
  // SEQ_IN_INDEX then keeps the columns of an index in their order.
  const std::string sql = "SELECT " + Utf8("TABLE_SCHEMA") + ", " + Utf8("TABLE_NAME") + ", " +
                          Utf8("INDEX_NAME") + ", " + Utf8("COLUMN_NAME") +
                          ", SEQ_IN_INDEX, NON_UNIQUE, " + Utf8("COLLATION") +
                          " FROM information_schema.STATISTICS WHERE " + schema + table +
                          " ORDER BY TABLE_NAME, INDEX_NAME <> 'PRIMARY', INDEX_NAME, "
                          "SEQ_IN_INDEX";
  TextRows texts;
  if ((rc = RunQuery(pConn_, pHandle, sql, &texts)) != ZEL_OK) return failFromLibrary(rc, pHandle);
  std::vector<std::vector<MetaValue>> rows;
  for (const auto &t : texts) {
    // The name is enough to tell, as MySQL always calls the primary key PRIMARY and allows no
    // other index that name.
    const bool bPrimary = t[2].s == "PRIMARY";
    const uint32_t uType = bPrimary               ? kIndexPrimary
                           : t[5].number() == 0 ? kIndexUnique
                                                : uint32_t(eSQLNonUnique);
    // eSQLNonUnique asks for every index, eSQLUnique for the unique ones (the primary key
    // among them), eSQLPrimaryKey for the primary key; no bit at all for every index.
    const bool bWanted = uIndexType == 0 || (uIndexType & eSQLNonUnique) ||
                         ((uIndexType & eSQLUnique) && (uType & eSQLUnique)) ||
                         ((uIndexType & eSQLPrimaryKey) && bPrimary);
    if (!bWanted) continue;
    rows.push_back({Null(), Wide(t[0]), Wide(t[1]), Wide(t[2]), Wide(t[3]),
                    Number(t[4].number()), Number(uType), Wide(t[6])});
  }
  return hand(kIndexColumns, CountOf(kIndexColumns), std::move(rows), ppCur);
}

namespace {

// The routine types a procedure mask asks for, as an SQL list; 0 asks for both.
const char *RoutineTypes(uint32_t uProcType) {
  const bool bProcedures = uProcType == 0 || (uProcType & eSQLProcedure);
  const bool bFunctions = uProcType == 0 || (uProcType & eSQLFunction);
  return bProcedures && bFunctions ? "('PROCEDURE','FUNCTION')"
         : bProcedures             ? "('PROCEDURE')"
         : bFunctions              ? "('FUNCTION')"
                                   : "(NULL)";
}

// Two answers are enough because both callers limit ROUTINE_TYPE to PROCEDURE and FUNCTION in
// their statements.
int32_t RoutineType(const Text &t) { return t.s == "FUNCTION" ? eSQLFunction : eSQLProcedure; }

}  // namespace

SQLResult MYSQLMetaData::getProcedures(unsigned short *pszProcName, uint32_t uProcType,
                                       SQLCursor **ppCur) {
  if (!ppCur) return fail(ZEL_ERR_NOMEMORY, "No output pointer");
  MYSQL *pHandle;
  if (SQLResult rc = handle(&pHandle)) return rc;
  std::string schema, parameterSchema, name;
  SQLResult rc = schemaCondition("r.ROUTINE_SCHEMA", &schema);
  // The schema is asked for twice, under the two column names, because the parameters' condition
  // belongs in the ON clause. In the WHERE clause it would drop the routines that have no
  // parameters.
  if (rc == ZEL_OK) rc = schemaCondition("p.SPECIFIC_SCHEMA", &parameterSchema);
  if (rc == ZEL_OK) rc = nameCondition("r.ROUTINE_NAME", pszProcName, true, false, &name);
  if (rc != ZEL_OK) return rc;
  const char *pszTypes = RoutineTypes(uProcType);
  // An INOUT parameter counts on both sides: (IN a, INOUT b, OUT c) gives 2 and 2. A function's
  // return value has a NULL mode and counts on neither. COALESCE turns the NULL sum of a routine
  // without parameters into 0, and joining on the type keeps a function and a procedure of the
  // same name apart.
  const std::string sql =
      "SELECT " + Utf8("r.ROUTINE_SCHEMA") + ", " + Utf8("r.ROUTINE_NAME") +
      ", r.ROUTINE_TYPE, COALESCE(SUM(p.PARAMETER_MODE IN ('IN','INOUT')), 0), "
      "COALESCE(SUM(p.PARAMETER_MODE IN ('OUT','INOUT')), 0) FROM information_schema.ROUTINES r "
      "LEFT JOIN information_schema.PARAMETERS p ON " +
      parameterSchema +
      " AND p.SPECIFIC_NAME = r.SPECIFIC_NAME AND p.ROUTINE_TYPE = r.ROUTINE_TYPE WHERE " +
      schema + name + " AND r.ROUTINE_TYPE IN " + pszTypes +
      " GROUP BY r.ROUTINE_SCHEMA, r.ROUTINE_NAME, r.ROUTINE_TYPE ORDER BY r.ROUTINE_NAME, "
      "r.ROUTINE_TYPE DESC";
  TextRows texts;
  if ((rc = RunQuery(pConn_, pHandle, sql, &texts)) != ZEL_OK) return failFromLibrary(rc, pHandle);
  std::vector<std::vector<MetaValue>> rows;
  for (const auto &t : texts)
    rows.push_back({Null(), Wide(t[0]), Wide(t[1]), Number(RoutineType(t[2])),
                    Number(t[3].number()), Number(t[4].number())});
  return hand(kProcedureColumns, CountOf(kProcedureColumns), std::move(rows), ppCur);
}

SQLResult MYSQLMetaData::getProcedureParams(unsigned short *pszProcName,
                                            unsigned short *pszParamName, SQLCursor **ppCur) {
  if (!ppCur) return fail(ZEL_ERR_NOMEMORY, "No output pointer");
  MYSQL *pHandle;
  if (SQLResult rc = handle(&pHandle)) return rc;
  std::string schema, procedure, parameter;
  SQLResult rc = schemaCondition("SPECIFIC_SCHEMA", &schema);
  if (rc == ZEL_OK) rc = nameCondition("SPECIFIC_NAME", pszProcName, false, false, &procedure);
  // A non-empty filter, even "%", also leaves out a function's return value, because its
  // PARAMETER_NAME is NULL and matches nothing.
  if (rc == ZEL_OK) rc = nameCondition("PARAMETER_NAME", pszParamName, true, false, &parameter);
  if (rc != ZEL_OK) return rc;
  // Read by position below: the mode is 5, the type facts are 6 to 13 and the result character set
  // is 14 and 15. A return value has ORDINAL_POSITION 0 and so comes before the parameters of its
  // function.
  const std::string sql =
      "SELECT " + Utf8("SPECIFIC_SCHEMA") + ", " + Utf8("SPECIFIC_NAME") + ", ROUTINE_TYPE, " +
      Utf8("PARAMETER_NAME") + ", ORDINAL_POSITION, PARAMETER_MODE, " + Utf8("DATA_TYPE") + ", " +
      Utf8("DTD_IDENTIFIER") +
      ", CHARACTER_MAXIMUM_LENGTH, CHARACTER_OCTET_LENGTH, NUMERIC_PRECISION, NUMERIC_SCALE, "
      "DATETIME_PRECISION, " +
      Utf8("COLLATION_NAME") + ", " + kResultCharset +
      " FROM information_schema.PARAMETERS WHERE " + schema + procedure + parameter +
      " AND ROUTINE_TYPE IN ('PROCEDURE','FUNCTION') ORDER BY SPECIFIC_NAME, ROUTINE_TYPE DESC, "
      "ORDINAL_POSITION";
  TextRows texts;
  if ((rc = RunQuery(pConn_, pHandle, sql, &texts)) != ZEL_OK) return failFromLibrary(rc, pHandle);
  MYSQLCommand mapper;
  mapper.iUnicodeConnection = pConn_->iUnicodeConnection;
  mapper.bBinaryAsText = pConn_->settings.iBinaryAsText == 1;
  mapper.bUnsignedAsSigned = pConn_->settings.iUnsignedAsSigned == 1;
  mapper.bTimeAsText = pConn_->settings.iTimeAsText == 1;
  std::vector<std::vector<MetaValue>> rows;
  for (const auto &t : texts) {
    // Parameters have neither a NOT NULL nor an auto-increment attribute to report, hence the two
    // false values.
    TypeFacts f{&t[6], &t[7], &t[8], &t[9], &t[10], &t[11], &t[12], &t[13], &t[14], &t[15],
                false, false};
    Described d = Describe(mapper, f);
    const std::string &mode = t[5].s;
    // NULL is tested first, as its text is empty and would otherwise fall through to paramIN. A
    // NULL mode marks the return value of a function.
    const int32_t iMode = t[5].bNull        ? paramRET
                          : mode == "OUT"   ? paramOUT
                          : mode == "INOUT" ? paramINOUT
                                            : paramIN;
    rows.push_back({Null(), Wide(t[0]), Wide(t[1]), Number(RoutineType(t[2])), Wide(t[3]),
                    Number(t[4].number()), Number(iMode), Number(d.uType), Number(d.uSubType),
                    Wide(t[7]), Number(d.iLength), Number(d.iPrecision), Number(d.iScale),
                    Number(1)});
  }
  return hand(kParamColumns, CountOf(kParamColumns), std::move(rows), ppCur);
}

// Gives names only, in one column for any kind of object. Databases and users are listed without
// regard to the chosen schema; tables, views and procedures are limited to it.
SQLResult MYSQLMetaData::getObjectList(eSQLObjectType eObjType, SQLCursor **ppCur) {
  if (!ppCur) return fail(ZEL_ERR_NOMEMORY, "No output pointer");
  std::string sql;
  MYSQL *pHandle;
  if (SQLResult rc = handle(&pHandle)) return rc;
  std::string schema;
  switch (eObjType) {
    case eObjTypeDatabase:
      sql = "SELECT " + Utf8("SCHEMA_NAME") +
            " FROM information_schema.SCHEMATA ORDER BY SCHEMA_NAME";
      break;
    case eObjTypeTable:
    case eObjTypeView: {
      // May run the case rule's query, so it comes before the list's own statement. That holds for
      // the procedures below too.
      if (SQLResult rc = schemaCondition("TABLE_SCHEMA", &schema)) return rc;
      sql = "SELECT " + Utf8("TABLE_NAME") + " FROM information_schema.TABLES WHERE " + schema +
            (eObjType == eObjTypeView ? " AND TABLE_TYPE = 'VIEW'" : " AND TABLE_TYPE <> 'VIEW'") +
            " ORDER BY TABLE_NAME";
      break;
    }
    case eObjTypeProcedure:
      if (SQLResult rc = schemaCondition("ROUTINE_SCHEMA", &schema)) return rc;
      // DISTINCT because a procedure and a function may share a name, which would otherwise be
      // listed twice. ORDER BY 1 sorts by the selected expression and thus by bytes.
      sql = "SELECT DISTINCT " + Utf8("ROUTINE_NAME") +
            " FROM information_schema.ROUTINES WHERE " + schema +
            " AND ROUTINE_TYPE IN ('PROCEDURE','FUNCTION') ORDER BY 1";
      break;
    case eObjTypeUser:
      // Only the accounts the login may see: its own, or all with the privilege to read them.
      sql = "SELECT DISTINCT " + Utf8("GRANTEE") +
            " FROM information_schema.USER_PRIVILEGES ORDER BY 1";
      break;
    default:
      return fail(ZEL_ERR_NOTSUPPORTED, "MySQL has no objects of this type to list");
  }
  TextRows texts;
  if (SQLResult rc = RunQuery(pConn_, pHandle, sql, &texts)) return failFromLibrary(rc, pHandle);
  std::vector<std::vector<MetaValue>> rows;
  for (const auto &t : texts) rows.push_back({Wide(t[0])});
  return hand(kObjectColumns, CountOf(kObjectColumns), std::move(rows), ppCur);
}
