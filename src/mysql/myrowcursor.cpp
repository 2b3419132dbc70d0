// What both cursors share: column descriptions from the command's Column records, and the
// values that come as bytes or text on both protocols, read in place, bounded by each value's
// byte length. Reading a value allocates nothing.
#include "myrowcursor.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include "mylib.h"
#include "myvalue.h"

// ---- Cursor -------------------------------------------------------------------------------

MYSQLRowCursor::MYSQLRowCursor(MYSQLCommand *pCommand, int16_t iUnicode)
    : pComm(pCommand), pCreator(pCommand), iRefCount(0), iUnicodeConnection(iUnicode) {
  pNextCursor = pCommand->pCursors;
  if (pNextCursor) pNextCursor->pPrevCursor = this;
  pCommand->pCursors = this;
}

MYSQLRowCursor::~MYSQLRowCursor() {
  if (pOwnCreator) {
    delete pOwnCreator;
    return;
  }
  if (pPrevCursor)
    pPrevCursor->pNextCursor = pNextCursor;
  else
    pCreator->pCursors = pNextCursor;
  if (pNextCursor) pNextCursor->pPrevCursor = pPrevCursor;
}

void MYSQLRowCursor::orphan() {
  detach();
  pPrevCursor = pNextCursor = nullptr;
  // Without memory for one, the messages go to a command no cursor reads rows of.
  static MYSQLCommand gone;
  pOwnCreator = new (std::nothrow) MYSQLCommand();
  pCreator = pOwnCreator ? pOwnCreator : &gone;
}

SQLResult MYSQLRowCursor::QueryInterface(const GUID &riid, void **ppv) {
  (void)riid;
  (void)ppv;
  return ZEL_OK;
}

uint32_t MYSQLRowCursor::AddRef() { return static_cast<uint32_t>(++iRefCount); }

namespace {

// The rows of a result cut off: every fetch fails.
class CutResultRows final : public ResultRows {
 public:
  bool available() const override { return true; }
  void take(MYSQLCommand &, MYSQL *) const override {}
  SQLResult fetch(MYSQLCommand &) const override { return ZEL_ERR_CONNECTFAILED; }
  void free(MYSQLCommand &) const override {}
  void discard(MYSQL *) const override {}
  void abandon(MYSQLCommand &) const override {}
};

MYSQLCommand *CutCommand() {
  static const CutResultRows rows;
  static MYSQLCommand cut;
  cut.pRows = &rows;
  return &cut;
}

}  // namespace

void MYSQLRowCursor::detach(bool bCut) {
  // Never written after they are made (the cursor asks its creator for error texts), so they
  // serve every thread; they hold no result, no columns and no connection.
  static MYSQLCommand empty;
  static MYSQLCommand *const pCut = CutCommand();
  pComm = bCut ? pCut : &empty;
}

SQLResult MYSQLRowCursor::getErrorMessage(unsigned short *pszErrorMessage) {
  return pCreator->getErrorMessage(pszErrorMessage);
}

SQLResult MYSQLRowCursor::getErrorMessageLen(unsigned short *puErrorLen) {
  return pCreator->getErrorMessageLen(puErrorLen);
}

// ---- Column descriptions ------------------------------------------------------------------

namespace {

const char kMsgBadColumn[] = "The column number is out of range";
const char kMsgWrongType[] = "The column's type cannot be read this way";
const char kMsgNoRow[] = "There is no current row";
const char kMsgBytesAsText[] =
    "The column holds bytes, which a text getter would cut: read it with GetBytes (getBytes), "
    "or connect with BinaryAsText=1 to have BINARY and VARBINARY described and read as text";
const char kMsgNoOutput[] = "An output pointer is missing";
const char kMsgNotSupported[] = "The driver does not support this call";

// The description of a column; a bad number leaves its message with the command whose texts
// the cursor shows.
SQLResult ColumnOf(MYSQLCommand *pComm, MYSQLCommand *pCreator, unsigned short uColumnNumber,
                   Column **ppCol) {
  SQLResult iRc = pComm->getColumn(uColumnNumber, ppCol);
  if (iRc != ZEL_OK) pCreator->pszOwnError = kMsgBadColumn;
  return iRc;
}

// Every one-value description: the output pointer first, then the column number.
template <typename T, typename Read>
SQLResult Describe(MYSQLCommand *pComm, MYSQLCommand *pCreator, unsigned short uColumnNumber,
                   T *pOut, Read read) {
  if (!pOut) {
    pCreator->pszOwnError = kMsgNoOutput;
    return ZEL_ERR_NOMEMORY;
  }
  Column *pCol;
  SQLResult iRc = ColumnOf(pComm, pCreator, uColumnNumber, &pCol);
  if (iRc != ZEL_OK) return iRc;
  *pOut = read(*pCol);
  return ZEL_OK;
}

}  // namespace

__attribute__((noinline, cold)) SQLResult MYSQLRowCursor::refuse(SQLResult iRc) {
  pCreator->pszOwnError = iRc == ZEL_ERR_NOMEMORY ? kMsgNoOutput : kMsgNotSupported;
  return iRc;
}

SQLResult MYSQLRowCursor::getColumnCount(unsigned short *puColumns) {
  if (!puColumns) return refuse(ZEL_ERR_NOMEMORY);
  return pComm->numResultColumns(puColumns);
}

SQLResult MYSQLRowCursor::getColumnNameLength(unsigned short uColumnNumber, unsigned short *uLen) {
  if (!uLen) return refuse(ZEL_ERR_NOMEMORY);
  Column *pCol;
  SQLResult iRc = ColumnOf(pComm, pCreator, uColumnNumber, &pCol);
  if (iRc != ZEL_OK) return iRc;
  const int32_t iUnits = MultiByteToWideChar(iUnicodeConnection ? CP_UTF8 : CP_ACP, 0,
                                             pCol->pszColName, -1, nullptr, 0);
  *uLen = static_cast<unsigned short>(iUnits > 0 ? iUnits : 1);
  return ZEL_OK;
}

SQLResult MYSQLRowCursor::getColumnName(unsigned short uColumnNumber, unsigned short *pColumnName) {
  if (!pColumnName) return refuse(ZEL_ERR_NOMEMORY);
  Column *pCol;
  SQLResult iRc = ColumnOf(pComm, pCreator, uColumnNumber, &pCol);
  if (iRc != ZEL_OK) return iRc;
  const uint32_t uCodePage = iUnicodeConnection ? CP_UTF8 : CP_ACP;
  // The caller's buffer holds the length getColumnNameLength reported.
  const int32_t iUnits = MultiByteToWideChar(uCodePage, 0, pCol->pszColName, -1, nullptr, 0);
  if (iUnits <= 0 ||
      MultiByteToWideChar(uCodePage, 0, pCol->pszColName, -1, pColumnName, iUnits) == 0)
    pColumnName[0] = 0;
  return ZEL_OK;
}

SQLResult MYSQLRowCursor::getColumnType(unsigned short uColumnNumber, unsigned short *puType,
                                     unsigned short *puSubType) {
  if (!puType || !puSubType) return refuse(ZEL_ERR_NOMEMORY);
  Column *pCol;
  SQLResult iRc = ColumnOf(pComm, pCreator, uColumnNumber, &pCol);
  if (iRc != ZEL_OK) return iRc;
  *puType = pCol->uLogType;
  *puSubType = pCol->uLogSubType;
  return ZEL_OK;
}

SQLResult MYSQLRowCursor::getColumnLength(unsigned short uColumnNumber, uint32_t *pulLength) {
  return Describe(pComm, pCreator, uColumnNumber, pulLength,
                  [](const Column &c) { return c.uLogLength; });
}

SQLResult MYSQLRowCursor::getColumnPrecision(unsigned short uColumnNumber, short *piPrecision) {
  return Describe(pComm, pCreator, uColumnNumber, piPrecision,
                  [](const Column &c) { return c.iLogPrecision; });
}

SQLResult MYSQLRowCursor::getColumnScale(unsigned short uColumnNumber, short *piScale) {
  return Describe(pComm, pCreator, uColumnNumber, piScale,
                  [](const Column &c) { return c.iLogScale; });
}

SQLResult MYSQLRowCursor::isNullable(unsigned short uColumnNumber, BOOL *pbNullable) {
  // A NOT NULL TIMESTAMP still takes NULL: the server stores the current time instead.
  return Describe(pComm, pCreator, uColumnNumber, pbNullable, [](const Column &c) -> BOOL {
    return !(c.uFlags & NOT_NULL_FLAG) || c.uPhyType == MYSQL_TYPE_TIMESTAMP;
  });
}

SQLResult MYSQLRowCursor::isAutoIncrement(unsigned short uColumnNumber, BOOL *pbAutoIncr) {
  return Describe(pComm, pCreator, uColumnNumber, pbAutoIncr,
                  [](const Column &c) -> BOOL { return (c.uFlags & AUTO_INCREMENT_FLAG) != 0; });
}

SQLResult MYSQLRowCursor::isReadOnly(unsigned short uColumnNumber, BOOL *pbReadOnly) {
  return Describe(pComm, pCreator, uColumnNumber, pbReadOnly,
                  [](const Column &) -> BOOL { return 0; });
}

SQLResult MYSQLRowCursor::isSearchable(unsigned short uColumnNumber, BOOL *pbSearchable) {
  return Describe(pComm, pCreator, uColumnNumber, pbSearchable,
                  [](const Column &c) -> BOOL { return c.uPhyType != MYSQL_TYPE_BLOB; });
}

SQLResult MYSQLRowCursor::isBlobSizeExact(unsigned short uColumnNumber, BOOL *pbBlobSizeExact) {
  (void)uColumnNumber;
  if (!pbBlobSizeExact) return refuse(ZEL_ERR_NOMEMORY);
  *pbBlobSizeExact = 1;
  return ZEL_OK;
}

// ---- Values -------------------------------------------------------------------------------

SQLResult ValueRefusal(const MYSQLCommand *pCommand, MYSQLCommand *pCreator, unsigned uIndex,
                       uint64_t uAccepted, SQLResult iWrongType) {
  if (uIndex >= pCommand->uColumns || !pCommand->pCols) {
    pCreator->pszOwnError = kMsgBadColumn;
    return ZEL_ERR_OUTOFRANGE;
  }
  const Column &col = pCommand->pCols[uIndex];
  if (!(uAccepted & col.uTypeBits)) {
    pCreator->pszOwnError = kMsgWrongType;
    return iWrongType;
  }
  pCreator->pszOwnError = kMsgNoRow;
  return ZEL_ERR_INVALIDHNDL;  // no current row, or no lengths for it
}


SQLResult ValueOutsideGetter(MYSQLCommand *pCreator, const char *pText, size_t uLen,
                             int64_t iLow, int64_t iHigh) {
  snprintf(pCreator->szValueError, sizeof pCreator->szValueError,
           "The value %.*s is outside %lld to %lld, the range of this getter; the column's "
           "own type holds it",
           static_cast<int>(uLen < 40 ? uLen : 40), pText, static_cast<long long>(iLow),
           static_cast<long long>(iHigh));
  pCreator->pszOwnError = pCreator->szValueError;
  return ZEL_ERR_INVALIDTIME;
}

SQLResult TimeOutsideDay(MYSQLCommand *pCreator, const char *pText, size_t uLen) {
  // 0x96 is the en dash of the ANSI code page the message is read in.
  snprintf(pCreator->szValueError, sizeof pCreator->szValueError,
           "TIME value %.*s is outside 00:00:00\x96" "23:59:59.999; read it as text with "
           "TimeAsText=1",
           static_cast<int>(uLen < 40 ? uLen : 40), pText);
  pCreator->pszOwnError = pCreator->szValueError;
  return ZEL_ERR_INVALIDTIME;
}

SQLResult MYSQLRowCursor::getString(unsigned short uColumnNumber, char *pData, BOOL *pbIsNull) {
  const SQLResult iRc = readValue(
      uColumnNumber, TypeBit(ltSTRING), ZEL_ERR_INVALIDXLATION, pData, pbIsNull, false,
      [pData](const Column &col, const char *pText, unsigned long uLen) {
        // The caller's buffer holds uLogLength bytes.
        CopyNarrowText(pText, uLen, col.uLogLength ? col.uLogLength - 1 : 0, pData);
        return ZEL_OK;
      });
  // Byte columns come by the refusal branch, which leaves the text columns' path as it was.
  if (Unlikely(iRc == ZEL_ERR_INVALIDXLATION))
    return bytesAsText(uColumnNumber, pData, false, pbIsNull);
  return iRc;
}

SQLResult MYSQLRowCursor::getWideString(unsigned short uColumnNumber, unsigned short *pData,
                                     BOOL *pbIsNull) {
  const SQLResult iRc = readValue(
      uColumnNumber, TypeBit(ltWIDESTRING), ZEL_ERR_INVALIDXLATION, pData, pbIsNull, false,
      [pData](const Column &col, const char *pText, unsigned long uLen) {
        // The caller's buffer holds uLogLength bytes: field length + 1 units. A UTF-8 byte
        // never makes more than one unit, so a value within its field length always fits.
        return CopyWideText(pText, uLen, col.uLogLength / 2 ? col.uLogLength / 2 - 1 : 0, pData);
      });
  if (Unlikely(iRc == ZEL_ERR_INVALIDXLATION))
    return bytesAsText(uColumnNumber, pData, true, pbIsNull);
  return iRc;
}

SQLResult MYSQLRowCursor::bytesAsText(unsigned short uColumnNumber, void *pData, bool bWide,
                                   BOOL *pbIsNull) {
  (void)pData;
  (void)bWide;
  (void)pbIsNull;
  Column *pCol;
  if (pComm->getColumn(uColumnNumber, &pCol) != ZEL_OK) return ZEL_ERR_OUTOFRANGE;
  const bool bBinaryString =
      (pCol->uLogType == ltBYTES || pCol->uLogType == ltVARBYTES) &&
      (pCol->uPhyType == MYSQL_TYPE_STRING || pCol->uPhyType == MYSQL_TYPE_VAR_STRING);
  // As text, bytes were cut at their first zero byte and where the buffer the description
  // sizes ends: the value is refused whole instead of read in part.
  if (bBinaryString) pCreator->pszOwnError = kMsgBytesAsText;
  return ZEL_ERR_INVALIDXLATION;
}

SQLResult MYSQLRowCursor::getBytes(unsigned short uColumnNumber, unsigned char *pData,
                                BOOL *pbIsNull) {
  return readValue(
      uColumnNumber, TypeBit(ltVARBYTES) | TypeBit(ltBYTES), ZEL_ERR_INVALIDXLATION, pData,
      pbIsNull, false, [pData](const Column &col, const char *pText, unsigned long uLen) {
        if (col.uLogType == ltBYTES) {
          // Exactly uLogLength bytes, a shorter value padded with zeros as the server pads
          // BINARY.
          const size_t uCopy = uLen < col.uLogLength ? size_t(uLen) : col.uLogLength;
          memcpy(pData, pText, uCopy);
          memset(pData + uCopy, 0, col.uLogLength - uCopy);
          return ZEL_OK;
        }
        // The caller's buffer holds uLogLength bytes: the 16-bit length, then the bytes.
        size_t n = col.uLogLength > 2 ? col.uLogLength - 2 : 0;
        if (uLen < n) n = uLen;
        if (n > 0xFFFF) n = 0xFFFF;
        pData[0] = static_cast<unsigned char>(n & 0xFF);
        pData[1] = static_cast<unsigned char>(n >> 8);
        memcpy(pData + 2, pText, n);
        return ZEL_OK;
      });
}

SQLResult MYSQLRowCursor::getBlobSize(unsigned short uColumnNumber, uint32_t *pulLength,
                                   BOOL *pbIsNull) {
  return readValue(uColumnNumber, TypeBit(ltBLOB), ZEL_ERR_INVALIDTYPE, pulLength, pbIsNull,
                   false, [pulLength](const Column &, const char *, unsigned long uLen) {
                     *pulLength = static_cast<uint32_t>(uLen);
                     return ZEL_OK;
                   });
}

SQLResult MYSQLRowCursor::getBlob(unsigned short uColumnNumber, void *pData, BOOL *pbIsNull,
                               uint32_t ulLength) {
  // A null buffer is accepted: the value is then only looked at.
  char cNoBuffer = 0;
  return readValue(uColumnNumber, TypeBit(ltBLOB), ZEL_ERR_INVALIDXLATION, &cNoBuffer, pbIsNull,
                   false, [pData, ulLength](const Column &, const char *pText, unsigned long uLen) {
                     // Always from the first byte: a blob is read whole, in one call.
                     if (pData) memcpy(pData, pText, ulLength < uLen ? ulLength : uLen);
                     return ZEL_OK;
                   });
}

SQLResult MYSQLRowCursor::getTimeStampOffset(unsigned short uColumnNumber,
                                          SQLLTIMESTAMPOFFSET *pData, BOOL *pbIsNull) {
  (void)uColumnNumber;
  (void)pData;
  (void)pbIsNull;
  return refuse(ZEL_ERR_NOTSUPPORTED);
}

SQLResult MYSQLRowCursor::getByte(unsigned short uColumnNumber, unsigned char *pData,
                               BOOL *pbIsNull) {
  (void)uColumnNumber;
  (void)pData;
  (void)pbIsNull;
  return refuse(ZEL_ERR_NOTSUPPORTED);
}

SQLResult MYSQLRowCursor::getSingle(unsigned short uColumnNumber, float *pData, BOOL *pbIsNull) {
  return readValue(uColumnNumber, TypeBit(ltSINGLE), ZEL_ERR_INVALIDXLATION, pData, pbIsNull,
                   false, [pData](const Column &, const char *pText, unsigned long uLen) {
                     *pData = static_cast<float>(ParseDouble(pText, uLen));
                     return ZEL_OK;
                   });
}

SQLResult MYSQLRowCursor::readBcdText(unsigned short uColumnNumber, FMTBcd *pData,
                                      BOOL *pbIsNull) {
  return readValue(uColumnNumber, TypeBit(ltBCD), ZEL_ERR_INVALIDXLATION, pData, pbIsNull, false,
                   [pData](const Column &, const char *pText, unsigned long uLen) {
                     return ParseBcd(pText, uLen, pData);
                   });
}
