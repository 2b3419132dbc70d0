// What both cursors share, the text path's and the binary path's: the column descriptions from
// the command's Column records, the getters whose values come as bytes or text on both
// protocols, the refusals, and the opening every value getter shares. Depends on mycomm.h and
// myvalue.h.
#ifndef ZEL_MYSQL_MYROWCURSOR_H
#define ZEL_MYSQL_MYROWCURSOR_H

#include <stdint.h>

#include "mycomm.h"
#include "myvalue.h"
#include "zel/sqldriver.h"

// Reads the command's current row; keeps no data of its own. The last Release of the cursor of
// the command's current result closes that result; a cursor whose result was released reads an
// empty command from then on (next 10, values 8, no columns). Each protocol's cursor adds
// next, Release and the getters of the values it reads in its own form.
class MYSQLRowCursor : public SQL5Cursor {
 public:
  MYSQLRowCursor(MYSQLCommand *pCommand, int16_t iUnicode);
  virtual ~MYSQLRowCursor();

  SQLResult QueryInterface(const GUID &riid, void **ppv) override;
  uint32_t AddRef() override;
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
  SQLResult isBlobSizeExact(unsigned short uColumnNumber, BOOL *pbBlobSizeExact) override;
  SQLResult getString(unsigned short uColumnNumber, char *pData, BOOL *pbIsNull) override;
  SQLResult getWideString(unsigned short uColumnNumber, unsigned short *pData,
                          BOOL *pbIsNull) override;
  SQLResult getBytes(unsigned short uColumnNumber, unsigned char *pData, BOOL *pbIsNull) override;
  SQLResult getBlobSize(unsigned short uColumnNumber, uint32_t *pulLength,
                        BOOL *pbIsNull) override;
  SQLResult getBlob(unsigned short uColumnNumber, void *pData, BOOL *pbIsNull,
                    uint32_t ulLength) override;
  SQLResult getTimeStampOffset(unsigned short uColumnNumber, SQLLTIMESTAMPOFFSET *pData,
                               BOOL *pbIsNull) override;
  SQLResult getByte(unsigned short uColumnNumber, unsigned char *pData, BOOL *pbIsNull) override;
  // FLOAT comes as the server's text on both protocols.
  SQLResult getSingle(unsigned short uColumnNumber, float *pData, BOOL *pbIsNull) override;

  // The command releases its result: from now on nothing of the command's is read.
  // bCut: the rows ended before their end (the connection closed under a streamed result), and
  // next answers 12 from now on instead of 10.
  void detach(bool bCut = false);

  // Its command goes while the cursor is still held: the cursor reads nothing from now on and
  // keeps its messages in a command of its own.
  void orphan();

  MYSQLCommand *pComm;         // rows and columns are read here: the creator, or an empty one
  MYSQLCommand *pCreator;      // no reference held; its error text stays the cursor's
  // The creator's list of live cursors (MYSQLCommand::pCursors).
  MYSQLRowCursor *pPrevCursor = nullptr, *pNextCursor = nullptr;
  // After orphan: the cursor's own creator, which it frees; null before.
  MYSQLCommand *pOwnCreator = nullptr;
  int32_t iRefCount;           // 0 at creation
  int16_t iUnicodeConnection;  // 0: column names are ANSI text, otherwise UTF-8

 protected:
  SQLResult valueText(unsigned short uColumnNumber, uint64_t uAccepted, SQLResult iWrongType,
                      Column **ppCol, const char **ppText, unsigned long *puLen, BOOL *pbIsNull);
  // A refusal the cursor finds itself (a missing output pointer, a getter this layer does not
  // have): the code, with its reason left as the message the cursor shows.
  SQLResult refuse(SQLResult iRc);
  // getString and getWideString on a byte column: 7, with a message that names GetBytes and
  // BinaryAsText for BINARY and VARBINARY (a text getter never cuts bytes into a text).
  SQLResult bytesAsText(unsigned short uColumnNumber, void *pData, bool bWide, BOOL *pbIsNull);
  // The opening every value getter shares: the output pointers, then valueText. A NULL sets
  // the flag and leaves *pData as it was, or zeroes it where bNullIsZero says so; a value is
  // read(column, value, byte length), which stores it and returns the getter's result.
  template <typename T, typename Read>
  SQLResult readValue(unsigned short uColumnNumber, uint64_t uAccepted, SQLResult iWrongType,
                      T *pData, BOOL *pbIsNull, bool bNullIsZero, Read read);
  // A decimal from its text, which both protocols have for DECIMAL.
  SQLResult readBcdText(unsigned short uColumnNumber, FMTBcd *pData, BOOL *pbIsNull);
};

// Why a value cannot be read, in the order the getters test it: the column, its type, the
// current row. Off the straight line, so that a getter's own path needs no result code of its
// own until it stores the value. The reason is left as the creator's message, which the cursor
// shows.
__attribute__((noinline, cold)) SQLResult ValueRefusal(const MYSQLCommand *pCommand,
                                                       MYSQLCommand *pCreator, unsigned uIndex,
                                                       uint64_t uAccepted, SQLResult iWrongType);

// An integer value beyond the getter's type: 6, and a message naming the value (its text, of
// uLen bytes) and the getter's range, left with the creator.
__attribute__((noinline, cold)) SQLResult ValueOutsideGetter(MYSQLCommand *pCreator,
                                                             const char *pText, size_t uLen,
                                                             int64_t iLow, int64_t iHigh);
// A TIME value that is no time of day: 6, and a message naming its text and TimeAsText.
__attribute__((noinline, cold)) SQLResult TimeOutsideDay(MYSQLCommand *pCreator,
                                                         const char *pText, size_t uLen);

// The steps every getter shares: the column, its type, the current row, and the null test.
// A null value sets the flag and leaves *ppText null. Each field of the command is read once
// and every failure leaves by the same branch: this runs for every value read.
inline SQLResult MYSQLRowCursor::valueText(unsigned short uColumnNumber, uint64_t uAccepted,
                                           SQLResult iWrongType, Column **ppCol,
                                           const char **ppText, unsigned long *puLen,
                                           BOOL *pbIsNull) {
  const MYSQLCommand *const pCommand = pComm;
  Column *const pCols = pCommand->pCols;
  const MYSQL_ROW row = pCommand->MySQLRow;
  const unsigned long *const pLengths = pCommand->pDataLength;
  // Column 0 wraps around to the largest index.
  const unsigned uIndex = unsigned(uColumnNumber) - 1u;
  if (Unlikely(uIndex >= pCommand->uColumns || !pCols ||
               !(uAccepted & pCols[uIndex].uTypeBits) || !row || !pLengths)) {
    const SQLResult iRc = ValueRefusal(pCommand, pCreator, uIndex, uAccepted, iWrongType);
    if (iRc == ZEL_OK) __builtin_unreachable();  // a refusal is never 0
    return iRc;
  }
  const char *pText = row[uIndex];
  *ppText = pText;
  if (Unlikely(!pText)) {
    *pbIsNull = 1;
    return ZEL_OK;
  }
  *pbIsNull = 0;
  *puLen = pLengths[uIndex];
  *ppCol = pCols + uIndex;
  return ZEL_OK;
}

template <typename T, typename Read>
inline SQLResult MYSQLRowCursor::readValue(unsigned short uColumnNumber, uint64_t uAccepted,
                                           SQLResult iWrongType, T *pData, BOOL *pbIsNull,
                                           bool bNullIsZero, Read read) {
  if (Unlikely(!pData || !pbIsNull)) return refuse(ZEL_ERR_NOMEMORY);
  Column *pCol;
  const char *pValue;
  unsigned long uLen;
  const SQLResult iRc =
      valueText(uColumnNumber, uAccepted, iWrongType, &pCol, &pValue, &uLen, pbIsNull);
  if (Unlikely(iRc != ZEL_OK)) return iRc;
  if (Unlikely(!pValue)) {
    if (bNullIsZero) *pData = T();
    return ZEL_OK;
  }
  return read(*pCol, pValue, uLen);
}

#endif
