// The MySQL connection's metadata object: tables, columns, indexes, routines and their
// parameters, and object lists, each read with one query of information_schema into a cursor
// held in memory. Depends on myconn.h, mycomm.h (the column mapping), myerror.h, mylib.h and
// util.
#ifndef ZEL_MYSQL_MYMETA_H
#define ZEL_MYSQL_MYMETA_H

#include <stdint.h>

#include <string>
#include <vector>

#include "mycomm.h"
#include "myconn.h"
#include "myerror.h"
#include "mylib.h"
#include "zel/sqldriver.h"

// One value of a metadata row: a text (UTF-16) or a 32-bit number, or NULL.
struct MetaValue {
  bool bNull = true;
  std::u16string text;
  int32_t iNumber = 0;
};

// One result column of a metadata cursor.
struct MetaColumn {
  const char *pszName;
  uint16_t uLogType;  // ltWIDESTRING or ltINT32
};

// A cursor over rows built in memory. Texts are described as wide strings as long as the
// longest value (at least 64 units), so a host's buffer made from the description holds every
// value; numbers as 32-bit integers.
class MYSQLMetaCursor final : public SQL5Cursor {
 public:
  MYSQLMetaCursor(const MetaColumn *pColumns, unsigned short uColumns,
                  std::vector<std::vector<MetaValue>> rows);

  SQLResult QueryInterface(const GUID &riid, void **ppv) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  SQLResult getErrorMessage(unsigned short *pszErrorMessage) override;
  SQLResult getErrorMessageLen(unsigned short *puErrorLen) override;
  SQLResult getColumnCount(unsigned short *puColumns) override;
  SQLResult getColumnNameLength(unsigned short uColumnNumber, unsigned short *uLen) override;
  SQLResult getColumnName(unsigned short uColumnNumber, unsigned short *pColumnName) override;
  SQLResult getColumnType(unsigned short uColumnNumber, unsigned short *puType,
                          unsigned short *puSubType) override;
  SQLResult getColumnLength(unsigned short uColumnNumber, uint32_t *pulLength) override;
  SQLResult getColumnPrecision(unsigned short uColumnNumber, short *piPrecision) override;
  SQLResult getColumnScale(unsigned short uColumnNumber, short *piScale) override;
  SQLResult isNullable(unsigned short uColumnNumber, BOOL *pbNullable) override;
  SQLResult isAutoIncrement(unsigned short uColumnNumber, BOOL *pbAutoIncr) override;
  SQLResult isReadOnly(unsigned short uColumnNumber, BOOL *pbReadOnly) override;
  SQLResult isSearchable(unsigned short uColumnNumber, BOOL *pbSearchable) override;
  SQLResult next() override;
  // Texts in the connection's narrow form (UTF-8 or ANSI, a character ANSI lacks as "?").
  SQLResult getString(unsigned short uColumnNumber, char *pData, BOOL *pbIsNull) override;
  SQLResult getWideString(unsigned short uColumnNumber, unsigned short *pData,
                          BOOL *pbIsNull) override;
  SQLResult getShort(unsigned short uColumnNumber, short *pData, BOOL *pbIsNull) override;
  SQLResult getLong(unsigned short uColumnNumber, int32_t *pData, BOOL *pbIsNull) override;
  SQLResult getInt64(unsigned short uColumnNumber, int64_t *pData, BOOL *pbIsNull) override;
  SQLResult getTimeStampOffset(unsigned short uColumnNumber, SQLLTIMESTAMPOFFSET *pData,
                               BOOL *pbIsNull) override;
  SQLResult getByte(unsigned short uColumnNumber, unsigned char *pData, BOOL *pbIsNull) override;
  SQLResult getInt8(unsigned short uColumnNumber, signed char *pData, BOOL *pbIsNull) override;
  SQLResult getSingle(unsigned short uColumnNumber, float *pData, BOOL *pbIsNull) override;

  int16_t iUnicodeConnection = 1;  // narrow texts of getString: 0 ANSI, else UTF-8

 private:
  ~MYSQLMetaCursor() = default;
  // The value at uColumnNumber of the current row, of type uType; a refusal sets the message.
  SQLResult value(unsigned short uColumnNumber, uint16_t uType, const MetaValue **ppValue);
  SQLResult column(unsigned short uColumnNumber, unsigned *puIndex);
  // A one-value description: the output pointer, the column, then *pOut = read(index).
  template <typename T, typename Read>
  SQLResult describe(unsigned short uColumnNumber, T *pOut, Read read);
  // The integer getters: the output pointers, then the value of a number column.
  template <typename T>
  SQLResult readNumber(unsigned short uColumnNumber, T *pData, BOOL *pbIsNull);
  SQLResult refuse(SQLResult iRc, const char *pszWhy);

  const MetaColumn *pColumns_;
  unsigned short uColumns_;
  std::vector<std::vector<MetaValue>> rows_;
  std::vector<uint32_t> units_;  // the longest value of each text column (at least 64), in units
  size_t uRow_ = 0;              // 1 + the current row; 0 before the first next
  int32_t iRefCount_ = 0;
  const char *pszError_ = nullptr;
};

// The metadata object of one connection. Holds a reference on the connection, so it may be
// released in any order; once the connection is closed its requests answer 4. Every request is
// one query (the first one also reads lower_case_table_names once), sent while no streamed
// result holds the connection. Names are sent as hexadecimal literals: nothing of a name or
// pattern reaches the statement as SQL.
class MYSQLMetaData final : public SQLMetaData {
 public:
  explicit MYSQLMetaData(MYSQLConnection *pConnection);

  SQLResult QueryInterface(const GUID &riid, void **ppv) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  SQLResult setOption(eSQLMetaDataOption eMetaOption, LONGP lValue) override;
  SQLResult getOption(eSQLMetaDataOption eMetaOption, pLONGP plValue, short iMaxLen,
                      short *piLen) override;
  SQLResult getObjectList(eSQLObjectType eObjType, SQLCursor **ppCur) override;
  SQLResult getTables(unsigned short *pszTableName, uint32_t uTableType,
                      SQLCursor **ppCur) override;
  SQLResult getProcedures(unsigned short *pszProcName, uint32_t uProcType,
                          SQLCursor **ppCur) override;
  SQLResult getColumns(unsigned short *pszTableName, unsigned short *pszColumnName,
                       uint32_t uColType, SQLCursor **ppCur) override;
  SQLResult getProcedureParams(unsigned short *pszProcName, unsigned short *pszParamName,
                               SQLCursor **ppCur) override;
  SQLResult getIndices(unsigned short *pszTableName, uint32_t uIndexType,
                       SQLCursor **ppCur) override;
  SQLResult getErrorMessage(unsigned short *pszErrorMessage) override;
  SQLResult getErrorMessageLen(unsigned short *puErrorLen) override;

 private:
  ~MYSQLMetaData();

  // The handle when a statement may be sent now: 4 without one, 5 while a streamed result of a
  // command holds the connection.
  SQLResult handle(MYSQL **ppHandle);
  // lower_case_table_names, read once: 0 compares schema and table names case-sensitively.
  SQLResult caseRule(int *piRule);
  // "col = literal" or "col LIKE pattern" for a name filter; an empty or null filter gives an
  // empty condition. 9 for a name that is no valid UTF-16.
  SQLResult nameCondition(const char *pszColumn, const unsigned short *pwzName, bool bPattern,
                          bool bCaseSensitive, std::string *pCondition);
  // The condition on the schema column: the set schema, or the current database.
  SQLResult schemaCondition(const char *pszColumn, std::string *pCondition);
  // The conditions of a request on tables: the schema's, and the table name's (a pattern when
  // bPattern), compared as the server's case rule for table names says.
  SQLResult tableConditions(const unsigned short *pwzTable, bool bPattern, std::string *pSchema,
                            std::string *pTable);
  SQLResult hand(const MetaColumn *pColumns, unsigned short uColumns,
                 std::vector<std::vector<MetaValue>> rows, SQLCursor **ppCur);
  SQLResult fail(SQLResult iRc, const char *pszWhy);
  SQLResult failFromLibrary(SQLResult iRc, MYSQL *pHandle);
  // One text of the server (DATABASE(), VERSION()) into a wide option buffer.
  SQLResult textOption(const char *pszSql, unsigned short *pwzBuffer, short iMaxLen,
                       short *piLen);

  MYSQLConnection *pConn_;
  int32_t iRefCount_ = 0;
  std::u16string schema_;  // empty: the connection's current database
  int iCaseRule_ = -1;     // lower_case_table_names once read
  std::u16string error_;
};

#endif
