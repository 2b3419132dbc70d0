// Parameters of the MySQL command: binding values as SQL literal text, the statement text with
// its markers replaced, stored-procedure calls over user variables, and the command options.
// Placeholder bodies until the parameter code lands: everything answers 5 (not supported),
// except what plain execution needs.
#include "mysqlobj.h"

SQLResult MYSQLCommand::setOption(eSQLCommandOption eCommOption, LONGP lValue) {
  (void)eCommOption;
  (void)lValue;
  return ZEL_ERR_NOTSUPPORTED;
}

SQLResult MYSQLCommand::getOption(eSQLCommandOption eCommOption, pLONGP plValue, short iMaxLen,
                                  short *piLen) {
  (void)eCommOption;
  (void)plValue;
  (void)iMaxLen;
  (void)piLen;
  return ZEL_ERR_NOTSUPPORTED;
}

SQLResult MYSQLCommand::setParameter(unsigned short uParamNumber, unsigned short uChildPos,
                                     STMTParamType ePType, unsigned short uLogType,
                                     unsigned short uSubType, int32_t lPrecision, int32_t lScale,
                                     uint32_t ulLength, void *pBuffer, BOOL bIsNull) {
  (void)uParamNumber;
  (void)uChildPos;
  (void)ePType;
  (void)uLogType;
  (void)uSubType;
  (void)lPrecision;
  (void)lScale;
  (void)ulLength;
  (void)pBuffer;
  (void)bIsNull;
  return ZEL_ERR_NOTSUPPORTED;
}

SQLResult MYSQLCommand::getParameter(unsigned short uParameterNumber, unsigned short uChildPos,
                                     void *pData, uint32_t ulLength, int32_t *piInd) {
  (void)uParameterNumber;
  (void)uChildPos;
  (void)pData;
  (void)ulLength;
  (void)piInd;
  return ZEL_ERR_NOTSUPPORTED;
}

// No records are made yet; the count alone lets execute refuse an unbound statement.
SQLResult MYSQLCommand::describeParameters() {
  uBoundParams = 0;
  return ZEL_OK;
}

SQLResult MYSQLCommand::getParamsLength(uint32_t *pulLength) {
  (void)pulLength;
  return ZEL_ERR_NOTSUPPORTED;
}

SQLResult MYSQLCommand::getParamQuery(char **ppParamSQL, uint32_t *plLen) {
  (void)ppParamSQL;
  (void)plLen;
  return ZEL_ERR_NOTSUPPORTED;
}

#define ZEL_PUT_STUB(name)                                                         \
  SQLResult MYSQLCommand::name(Parameter *pParam, void *pData, uint32_t ulLength) { \
    (void)pParam;                                                                  \
    (void)pData;                                                                   \
    (void)ulLength;                                                                \
    return ZEL_ERR_NOTSUPPORTED;                                                   \
  }
ZEL_PUT_STUB(putString)
ZEL_PUT_STUB(putWideString)
ZEL_PUT_STUB(putInt8)
ZEL_PUT_STUB(putShort)
ZEL_PUT_STUB(putLong)
ZEL_PUT_STUB(putInt64)
ZEL_PUT_STUB(putSingle)
ZEL_PUT_STUB(putDouble)
ZEL_PUT_STUB(putTimeStamp)
ZEL_PUT_STUB(putTime)
ZEL_PUT_STUB(putDate)
ZEL_PUT_STUB(putBcd)
ZEL_PUT_STUB(putBlob)
#undef ZEL_PUT_STUB

SQLResult MYSQLCommand::getProcQuery(char **ppParamSQL, uint32_t *plLen) {
  (void)ppParamSQL;
  (void)plLen;
  return ZEL_ERR_NOTSUPPORTED;
}

SQLResult MYSQLCommand::getParamProc(char **ppParamSQL1, char **ppParamSQL2, char **ppParamSQL3) {
  (void)ppParamSQL1;
  (void)ppParamSQL2;
  (void)ppParamSQL3;
  return ZEL_ERR_NOTSUPPORTED;
}

SQLResult MYSQLCommand::execProcedure(MYSQL *pHandle, BOOL *pbReadBack) {
  (void)pHandle;
  *pbReadBack = 0;
  return ZEL_ERR_NOTSUPPORTED;
}

void MYSQLCommand::clearParamMarks() {}

void MYSQLCommand::freeParamList() { pParamList = nullptr; }

SQLResult BcdToString(FMTBcd *pBcd, char *pDest, short iUnits1, short iUnits2) {
  (void)pBcd;
  (void)pDest;
  (void)iUnits1;
  (void)iUnits2;
  return ZEL_ERR_NOTSUPPORTED;
}
