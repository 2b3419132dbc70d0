// The checks every value getter makes before it converts a value, shared by the text cursor
// (mycursor.cpp) and the binary one (mystmt.cpp): both read the command's current row through
// MySQLRow and pDataLength. Depends on mysqlobj.h only.
#ifndef ZEL_MYSQL_MYVALUE_H
#define ZEL_MYSQL_MYVALUE_H

#include "mysqlobj.h"

// Failures, SQL NULL and bad arguments are the rare paths of a getter: laid out off the straight
// line that reading a value takes.
inline bool Unlikely(bool b) { return __builtin_expect(b, 0); }

inline uint64_t TypeBit(unsigned uType) { return uType < 64 ? uint64_t(1) << uType : 0; }

// Why a value cannot be read, in the order the getters test it: the column, its type, the
// current row. Off the straight line, so that a getter's own path needs no result code of its
// own until it stores the value. The reason is left as the creator's message, which the cursor
// shows.
__attribute__((noinline, cold)) SQLResult ValueRefusal(const MYSQLCommand *pCommand,
                                                       MYSQLCommand *pCreator, unsigned uIndex,
                                                       uint64_t uAccepted, SQLResult iWrongType);

// The steps every getter shares: the column, its type, the current row, and the null test.
// A null value sets the flag and leaves *ppText null. Each field of the command is read once
// and every failure leaves by the same branch: this runs for every value read.
inline SQLResult MYSQLCursor::valueText(unsigned short uColumnNumber, uint64_t uAccepted,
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
               !(uAccepted & TypeBit(pCols[uIndex].uLogType)) || !row || !pLengths)) {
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

#endif
