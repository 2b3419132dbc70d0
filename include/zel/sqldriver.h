// The driver object interface: reference-counted driver, connection, command, metadata and cursor
// objects with fixed tables of operations, their option enumerations and the records that cross
// them. A binary contract between separately built modules; depends only on zel/zeltypes.h.
//
// Contract for every class: operations stay in this order (a derived class appends); an
// operation with a body here is optional and answers 5 (not supported) until replaced. Objects
// handed out through an out-pointer carry one reference owned by the receiver, who calls Release
// once. Texts given to setOption live only for the call: implementations copy what they keep.
#ifndef ZEL_SQLDRIVER_H
#define ZEL_SQLDRIVER_H

#include <stddef.h>
#include <stdint.h>

#include "zel/zeltypes.h"

typedef int32_t BOOL;
typedef BOOL *pBOOL;

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};

enum eSQLDriverOption : int32_t {
  eDrvBlobSize = 0,
  eDrvCallBack = 1,
  eDrvCallBackInfo = 2,
  eDrvReserved3 = 3,  // accepted, no effect
  eDrvVersion = 4,        // get: narrow version text
  eDrvProductVersion = 5  // set: narrow text, the interface version the user speaks ("3.0")
};

enum eSQLConnectOption : int32_t {
  eConnAutoCommit = 0,
  eConnBlockingMode = 1,
  eConnBlobSize = 2,
  eConnRoleName = 3,
  eConnWaitOnLocks = 4,
  eConnCommitRetain = 5,
  eConnTxnIsoLevel = 6,
  eConnNativeHandle = 7,
  eConnServerVersion = 8,
  eConnCallBack = 9,
  eConnHostName = 10,
  eConnDatabaseName = 11,
  eConnCallBackInfo = 12,
  eConnObjectMode = 13,
  eConnMaxActiveComm = 14,
  eConnServerCharSet = 15,
  eConnSQLDialect = 16,
  eConnRollbackRetain = 17,
  eConnObjectQuoteChar = 18,
  eConnConnectionName = 19,
  eConnOSAuthentication = 20,
  eConnSupportsTransaction = 21,
  eConnMultipleTransaction = 22,
  eConnServerPort = 23,
  eConnOnLine = 24,
  eConnTrimChar = 25,
  eConnQualifiedName = 26,
  eConnCatalogName = 27,
  eConnSchemaName = 28,
  eConnObjectName = 29,
  eConnQuotedObjectName = 30,
  eConnCustomInfo = 31,
  eConnTimeOut = 32,
  eConnConnectionString = 33,
  eConnTDSPacketSize = 34,
  eConnClientHostName = 35,
  eConnClientAppName = 36,
  eConnCompressed = 37,
  eConnEncrypted = 38,
  eConnPrepareSQL = 39,
  eConnDecimalSeparator = 40,
  eConnUnicodeEnabled = 41,
  eConnGetVendorProperty = 42,
  eConnDelimIdent = 43,
  eConnQuotedObjects = 44,
  eConnSupportsParameterMetaData = 45,
  eConnMARS = 46,
  eConnAccessMode = 47,
  eConnConnectionDead = 48,
  eConnMetadataID = 49,
  eConnDBHostName = 50,
  eConnEncryptKey = 51
};

enum eSQLCommandOption : int32_t {
  eCommRowsetSize = 0,
  eCommBlobSize = 1,
  eCommBlockRead = 2,
  eCommBlockWrite = 3,
  eCommParamCount = 4,
  eCommNativeHandle = 5,
  eCommCursorName = 6,
  eCommStoredProc = 7,
  eCommSQLDialect = 8,
  eCommTransactionID = 9,
  eCommPackageName = 10,
  eCommTrimChar = 11,
  eCommQualifiedName = 12,
  eCommCatalogName = 13,
  eCommSchemaName = 14,
  eCommObjectName = 15,
  eCommQuotedObjectName = 16,
  eCommPrepareSQL = 17,
  eCommDecimalSeparator = 18,
  // get: wide buffer that holds the property name on entry and the property value on return,
  // as eConnGetVendorProperty of the connection
  eCommGetVendorProperty = 19
};

enum eSQLCursorOption : int32_t {
  eCurObjectAttrName = 0,
  eCurObjectTypeName = 1,  // get: the value buffer is an ObjTypeDesc, iMaxLen 258
  eCurParentFieldID = 2
};

enum eSQLMetaDataOption : int32_t {
  eMetaCatalogName = 0,
  eMetaSchemaName = 1,  // set: wide text, the schema later requests apply to
  eMetaDatabaseName = 2,
  eMetaDatabaseVersion = 3,
  eMetaTransactionIsoLevel = 4,
  eMetaSupportsTransaction = 5,  // get: flag in the 64-bit slot
  eMetaMaxObjectNameLength = 6,
  eMetaMaxColumnsInTable = 7,
  eMetaMaxColumnsInSelect = 8,
  eMetaMaxRowSize = 9,
  eMetaMaxSQLLength = 10,
  eMetaObjectQuoteChar = 11,  // get: wide text, the identifier quote character
  eMetaSQLEscapeChar = 12,
  eMetaProcSupportsCursor = 13,
  eMetaProcSupportsCursors = 14,
  eMetaSupportsTransactions = 15,  // get: flag, nested transactions supported
  eMetaPackageName = 16,           // set: wide text, the package procedure requests apply to
  eMetaDefaultSchemaName = 17      // get: wide text
};

enum eSQLObjectType : int32_t {
  eObjTypeDatabase = 0,
  eObjTypeDataType = 1,
  eObjTypeTable = 2,
  eObjTypeView = 3,
  eObjTypeSynonym = 4,
  eObjTypeProcedure = 5,
  eObjTypeUser = 6,
  eObjTypeRole = 7,
  eObjTypeUDT = 8,
  eObjTypePackage = 9
};

// Bit masks.
enum eSQLTableType : int32_t {
  eSQLTable = 1,
  eSQLView = 2,
  eSQLSystemTable = 4,
  eSQLSynonym = 8,
  eSQLTempTable = 16,
  eSQLLocal = 32
};
enum eSQLIndexType : int32_t { eSQLNonUnique = 1, eSQLUnique = 2, eSQLPrimaryKey = 4 };
enum eSQLProcType : int32_t {
  eSQLProcedure = 1,
  eSQLFunction = 2,
  eSQLPackage = 4,
  eSQLSysProcedure = 8
};

enum eXILType : int32_t {
  xilREADCOMMITTED = 0,
  xilREPEATABLEREAD = 1,
  xilDIRTYREAD = 2,
  xilCUSTOM = 3
};

enum CBType : int32_t { cbTRACE = 1 };

enum CBRType : int32_t {
  cbrUSEDEF = 0,
  cbrCONTINUE = 1,
  cbrABORT = 2,
  cbrCHKINPUT = 3,
  cbrYES = 4,
  cbrNO = 5,
  cbrPARTIALASSIST = 6,
  cbrSKIP = 7,
  cbrRETRY = 8
};

// Bit values.
enum TRACECat : int32_t {
  traceUNKNOWN = 0,
  traceQPREPARE = 1,
  traceQEXECUTE = 2,
  traceERROR = 4,
  traceSTMT = 8,
  traceCONNECT = 16,
  traceTRANSACT = 32,
  traceBLOB = 64,
  traceMISC = 128,
  traceVENDOR = 256,
  traceDATAIN = 512,
  traceDATAOUT = 1024
};

// Trace callback: called with cbTRACE and the address of the connection's TRACEDesc.
typedef CBRType (*pfCallBack)(CBType ecbType, void *pCbInfo);

// Passed by address (as ULONGP) to beginTransaction, commit and rollback; owned by the caller.
struct TransactionDesc {
  uint32_t uTransID;  // nested transactions are numbered 1, 2, 3 ... per connection
  uint32_t uGID;      // always 0
  eXILType eTransIsoLevel;
  uint32_t uCustomIsolation;  // always 0
};

// Value buffer of SQLCursor::getOption(eCurObjectTypeName).
struct ObjTypeDesc {
  uint16_t uColNum;            // set by the caller
  uint16_t szTypeName[128];    // written by the driver, zero-terminated
};

// The record handed to the trace callback; its address is also the address of the message.
struct TRACEDesc {
  uint16_t szTrace[10000];  // up to 9999 UTF-16 units and a terminator; the rest 0
  TRACECat eTraceCat;       // always traceUNKNOWN from the MySQL layer
  int32_t iReserved;        // padding, 0
  LONGP iCBInfo;            // the context given with eConnCallBackInfo, unchanged
  uint16_t uTotalMsgLen;    // always 0 from the MySQL layer
  uint16_t uReserved[3];    // padding, 0
};

static_assert(sizeof(eSQLConnectOption) == 4 && sizeof(CBRType) == 4, "enumerations are 32-bit");
static_assert(sizeof(TransactionDesc) == 16, "TransactionDesc is 16 bytes");
static_assert(offsetof(TransactionDesc, eTransIsoLevel) == 8 &&
                  offsetof(TransactionDesc, uCustomIsolation) == 12,
              "TransactionDesc layout");
static_assert(sizeof(ObjTypeDesc) == 258 && offsetof(ObjTypeDesc, szTypeName) == 2,
              "ObjTypeDesc layout");
static_assert(sizeof(TRACEDesc) == 20024, "TRACEDesc is 20024 bytes");
static_assert(offsetof(TRACEDesc, eTraceCat) == 20000 && offsetof(TRACEDesc, iCBInfo) == 20008 &&
                  offsetof(TRACEDesc, uTotalMsgLen) == 20016,
              "TRACEDesc layout");

class SQLConnection;
class SQLCommand;
class SQLMetaData;
class SQLCursor;

// Option calls: numbers and flags travel by value; texts as the address of a zero-terminated wide
// text (narrow for eDrvProductVersion). getOption writes all 64 bits of a number; for a text,
// plValue is the caller's buffer and iMaxLen its capacity, and a text that does not fit is not
// written partially. Unknown options answer 5.

class SQLDriver {
 public:
  virtual SQLResult QueryInterface(const GUID &riid, void **ppv) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  // Fails with 28 until eDrvProductVersion was set to "3.0".
  virtual SQLResult getSQLConnection(SQLConnection **ppConn) = 0;
  virtual SQLResult setOption(eSQLDriverOption eDrvOption, LONGP lValue) = 0;
  virtual SQLResult getOption(eSQLDriverOption eDrvOption, pLONGP plValue, short iMaxLen,
                              short *piLen) = 0;
};

class SQLConnection {
 public:
  virtual SQLResult QueryInterface(const GUID &riid, void **ppv) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  virtual SQLResult connect() = 0;
  virtual SQLResult connect(unsigned short *pszDbName, unsigned short *pszUserName,
                            unsigned short *pszPassword) = 0;
  virtual SQLResult disconnect() = 0;
  virtual SQLResult getSQLCommand(SQLCommand **ppComm) = 0;
  virtual SQLResult getSQLMetaData(SQLMetaData **ppMeta) = 0;
  virtual SQLResult setOption(eSQLConnectOption eCOption, LONGP lValue) = 0;
  virtual SQLResult getOption(eSQLConnectOption eCOption, pLONGP plValue, short iMaxLen,
                              short *piLen) = 0;
  // ulTransID is the address of the caller's TransactionDesc, the same for all three calls.
  virtual SQLResult beginTransaction(ULONGP ulTransID) { (void)ulTransID; return ZEL_ERR_NOTSUPPORTED; }
  virtual SQLResult commit(ULONGP ulTransID) { (void)ulTransID; return ZEL_ERR_NOTSUPPORTED; }
  virtual SQLResult rollback(ULONGP ulTransID) { (void)ulTransID; return ZEL_ERR_NOTSUPPORTED; }
  virtual SQLResult getErrorMessage(unsigned short *pszErrorMessage) = 0;
  virtual SQLResult getErrorMessageLen(unsigned short *puErrorLen) = 0;
};

class SQLCommand {
 public:
  virtual SQLResult QueryInterface(const GUID &riid, void **ppv) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  virtual SQLResult setOption(eSQLCommandOption eCommOption, LONGP lValue) = 0;
  virtual SQLResult getOption(eSQLCommandOption eCommOption, pLONGP plValue, short iMaxLen,
                              short *piLen) = 0;
  // pBuffer holds the value in the form of its logical type, ulLength bytes; bIsNull sends NULL.
  virtual SQLResult setParameter(unsigned short uParamNumber, unsigned short uChildPos,
                                 STMTParamType ePType, unsigned short uLogType,
                                 unsigned short uSubType, int32_t lPrecision, int32_t lScale,
                                 uint32_t ulLength, void *pBuffer, BOOL bIsNull) = 0;
  // Reads an output parameter after execution into pData (capacity ulLength bytes).
  virtual SQLResult getParameter(unsigned short uParameterNumber, unsigned short uChildPos,
                                 void *pData, uint32_t ulLength, int32_t *piInd) = 0;
  virtual SQLResult prepare(unsigned short *pszSQL, unsigned short uParamCount) = 0;
  // *ppCur may stay null when the statement yields no result set.
  virtual SQLResult execute(SQLCursor **ppCur) = 0;
  virtual SQLResult executeImmediate(unsigned short *pszSQL, SQLCursor **ppCur) = 0;
  virtual SQLResult getNextCursor(SQLCursor **ppCur) { (void)ppCur; return ZEL_ERR_NOTSUPPORTED; }
  virtual SQLResult getRowsAffected(int32_t *plRows) = 0;
  // Ends the current statement and result; the command stays usable.
  virtual SQLResult close() = 0;
  virtual SQLResult getErrorMessage(unsigned short *pszErrorMessage) = 0;
  virtual SQLResult getErrorMessageLen(unsigned short *puErrorLen) = 0;
};

// Column numbers count from 1.
class SQLCursor {
 public:
  virtual SQLResult QueryInterface(const GUID &riid, void **ppv) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  virtual SQLResult setOption(eSQLCursorOption eCurOption, int32_t lValue) {
    (void)eCurOption; (void)lValue; return ZEL_ERR_NOTSUPPORTED;
  }
  virtual SQLResult getOption(eSQLCursorOption eCurOption, pLONGP plValue, short iMaxLen,
                              short *piLen) {
    (void)eCurOption; (void)plValue; (void)iMaxLen; (void)piLen; return ZEL_ERR_NOTSUPPORTED;
  }
  virtual SQLResult getErrorMessage(unsigned short *pszErrorMessage) {
    (void)pszErrorMessage; return ZEL_ERR_NOTSUPPORTED;
  }
  virtual SQLResult getErrorMessageLen(unsigned short *puErrorLen) {
    (void)puErrorLen; return ZEL_ERR_NOTSUPPORTED;
  }
  virtual SQLResult getColumnCount(unsigned short *puColumns) = 0;
  // Length in UTF-16 units, counting the terminator.
  virtual SQLResult getColumnNameLength(unsigned short uColumnNumber, unsigned short *uLen) = 0;
  virtual SQLResult getColumnName(unsigned short uColumnNumber, unsigned short *pColumnName) = 0;
  virtual SQLResult getColumnType(unsigned short uColumnNumber, unsigned short *puType,
                                  unsigned short *puSubType) = 0;
  virtual SQLResult getColumnLength(unsigned short uColumnNumber, uint32_t *pulLength) = 0;
  virtual SQLResult getColumnPrecision(unsigned short uColumnNumber, short *piPrecision) = 0;
  virtual SQLResult getColumnScale(unsigned short uColumnNumber, short *piScale) = 0;
  virtual SQLResult isNullable(unsigned short uColumnNumber, BOOL *pbNullable) = 0;
  virtual SQLResult isAutoIncrement(unsigned short uColumnNumber, BOOL *pbAutoIncr) = 0;
  virtual SQLResult isReadOnly(unsigned short uColumnNumber, BOOL *pbReadOnly) = 0;
  virtual SQLResult isSearchable(unsigned short uColumnNumber, BOOL *pbSearchable) = 0;
  virtual SQLResult isBlobSizeExact(unsigned short uColumnNumber, BOOL *pbBlobSizeExact) {
    (void)uColumnNumber; (void)pbBlobSizeExact; return ZEL_ERR_NOTSUPPORTED;
  }
  virtual SQLResult next() = 0;
  virtual SQLResult getString(unsigned short uColumnNumber, char *pData, BOOL *pbIsNull) {
    (void)uColumnNumber; (void)pData; (void)pbIsNull; return ZEL_ERR_NOTSUPPORTED;
  }
  virtual SQLResult getWideString(unsigned short uColumnNumber, unsigned short *pData,
                                  BOOL *pbIsNull) {
    (void)uColumnNumber; (void)pData; (void)pbIsNull; return ZEL_ERR_NOTSUPPORTED;
  }
  virtual SQLResult getShort(unsigned short uColumnNumber, short *pData, BOOL *pbIsNull) {
    (void)uColumnNumber; (void)pData; (void)pbIsNull; return ZEL_ERR_NOTSUPPORTED;
  }
  virtual SQLResult getLong(unsigned short uColumnNumber, int32_t *pData, BOOL *pbIsNull) {
    (void)uColumnNumber; (void)pData; (void)pbIsNull; return ZEL_ERR_NOTSUPPORTED;
  }
  virtual SQLResult getInt64(unsigned short uColumnNumber, int64_t *pData, BOOL *pbIsNull) {
    (void)uColumnNumber; (void)pData; (void)pbIsNull; return ZEL_ERR_NOTSUPPORTED;
  }
  virtual SQLResult getDouble(unsigned short uColumnNumber, double *pData, BOOL *pbIsNull) {
    (void)uColumnNumber; (void)pData; (void)pbIsNull; return ZEL_ERR_NOTSUPPORTED;
  }
  virtual SQLResult getBcd(unsigned short uColumnNumber, FMTBcd *pData, BOOL *pbIsNull) {
    (void)uColumnNumber; (void)pData; (void)pbIsNull; return ZEL_ERR_NOTSUPPORTED;
  }
  virtual SQLResult getTimeStamp(unsigned short uColumnNumber, SQLLTIMESTAMP *pData,
                                 BOOL *pbIsNull) {
    (void)uColumnNumber; (void)pData; (void)pbIsNull; return ZEL_ERR_NOTSUPPORTED;
  }
  virtual SQLResult getTime(unsigned short uColumnNumber, int32_t *pData, BOOL *pbIsNull) {
    (void)uColumnNumber; (void)pData; (void)pbIsNull; return ZEL_ERR_NOTSUPPORTED;
  }
  virtual SQLResult getDate(unsigned short uColumnNumber, int32_t *pData, BOOL *pbIsNull) {
    (void)uColumnNumber; (void)pData; (void)pbIsNull; return ZEL_ERR_NOTSUPPORTED;
  }
  // Writes at most the column length (for ltVARBYTES the 2-byte prefix and the bytes).
  virtual SQLResult getBytes(unsigned short uColumnNumber, unsigned char *pData, BOOL *pbIsNull) {
    (void)uColumnNumber; (void)pData; (void)pbIsNull; return ZEL_ERR_NOTSUPPORTED;
  }
  virtual SQLResult getBlobSize(unsigned short uColumnNumber, uint32_t *pulLength,
                                BOOL *pbIsNull) {
    (void)uColumnNumber; (void)pulLength; (void)pbIsNull; return ZEL_ERR_NOTSUPPORTED;
  }
  // Copies the value from its start, at most ulLength bytes.
  virtual SQLResult getBlob(unsigned short uColumnNumber, void *pData, BOOL *pbIsNull,
                            uint32_t ulLength) {
    (void)uColumnNumber; (void)pData; (void)pbIsNull; (void)ulLength; return ZEL_ERR_NOTSUPPORTED;
  }
};

// Every cursor handed out is an SQL5Cursor; users call the appended operations without asking.
class SQL5Cursor : public SQLCursor {
 public:
  virtual SQLResult getTimeStampOffset(unsigned short uColumnNumber, SQLLTIMESTAMPOFFSET *pData,
                                       BOOL *pbIsNull) = 0;
  virtual SQLResult getByte(unsigned short uColumnNumber, unsigned char *pData, BOOL *pbIsNull) = 0;
  virtual SQLResult getInt8(unsigned short uColumnNumber, signed char *pData, BOOL *pbIsNull) = 0;
  virtual SQLResult getSingle(unsigned short uColumnNumber, float *pData, BOOL *pbIsNull) = 0;
};

class SQLMetaData {
 public:
  virtual SQLResult QueryInterface(const GUID &riid, void **ppv) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  // The value is pointer-sized: schema and package names travel as the address of wide text.
  virtual SQLResult setOption(eSQLMetaDataOption eMetaOption, LONGP lValue) = 0;
  virtual SQLResult getOption(eSQLMetaDataOption eMetaOption, pLONGP plValue, short iMaxLen,
                              short *piLen) = 0;
  virtual SQLResult getObjectList(eSQLObjectType eObjType, SQLCursor **ppCur) = 0;
  // Names are wide and may be null; masks are of eSQLTableType, eSQLProcType, eSQLIndexType.
  virtual SQLResult getTables(unsigned short *pszTableName, uint32_t uTableType,
                              SQLCursor **ppCur) = 0;
  virtual SQLResult getProcedures(unsigned short *pszProcName, uint32_t uProcType,
                                  SQLCursor **ppCur) = 0;
  virtual SQLResult getColumns(unsigned short *pszTableName, unsigned short *pszColumnName,
                               uint32_t uColType, SQLCursor **ppCur) = 0;
  virtual SQLResult getProcedureParams(unsigned short *pszProcName, unsigned short *pszParamName,
                                       SQLCursor **ppCur) = 0;
  virtual SQLResult getIndices(unsigned short *pszTableName, uint32_t uIndexType,
                               SQLCursor **ppCur) = 0;
  virtual SQLResult getErrorMessage(unsigned short *pszErrorMessage) {
    (void)pszErrorMessage; return ZEL_ERR_NOTSUPPORTED;
  }
  virtual SQLResult getErrorMessageLen(unsigned short *puErrorLen) {
    (void)puErrorLen; return ZEL_ERR_NOTSUPPORTED;
  }
};

// Entry function of a driver library: binds pszVendorLib (the client library's file name) and
// hands out a driver with one reference. A null ppDrvr gives 4; a bind failure its code and a
// null driver.
typedef SQLResult (*TGetSQLDriver)(char *pszVendorLib, char *pszResFile, SQLDriver **ppDrvr);

extern "C" ZEL_EXPORT SQLResult getSQLDriverMYSQL(char *pszVendorLib, char *pszResFile,
                                                  SQLDriver **ppDrvr);

#endif
