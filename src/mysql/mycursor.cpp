// The MySQL cursor on the text protocol: the current row's value texts converted into the
// caller's numeric and temporal types with the value layer's conversions (myvalue.h), in place.
#include "mycursor.h"

#include <limits>

#include "mylib.h"
#include "myvalue.h"

// Reads columns of the current row from their text into the caller's integer, double, BCD,
// timestamp, time or date. A getter names the column types it accepts and hands the shared
// readValue a conversion that writes straight into the caller's buffer; getBcd goes through
// readBcdText instead. Integers pass through readIntegerText, which checks the target's range, and
// doubles through readNumber. The rows come from the command: next() only forwards to its fetch.
// The last Release also ends the command's result, provided this cursor is still the one
// registered there.
MYSQLCursor::MYSQLCursor(MYSQLCommand *pCommand, int16_t iUnicode)
    : MYSQLRowCursor(pCommand, iUnicode) {}

uint32_t MYSQLCursor::Release() {
  if (--iRefCount != 0) return static_cast<uint32_t>(iRefCount);
  // A cursor whose result was replaced would close its successor's result and bindings.
  if (pCreator->pResultCursor == this) pCreator->releaseCursorResult();
  // The result is released above while the object still exists. After this no member may be read,
  // hence the constant 0 below.
  delete this;
  return 0;
}

SQLResult MYSQLCursor::next() { return pComm->fetch(); }

// One body serves signed char, short, int32_t and int64_t because the bounds come from T. For
// short they are -32768 and 32767: the text "32767" is stored, while "32768" goes to
// ValueOutsideGetter and the assignment to *pData is not reached.
template <typename T>
inline SQLResult MYSQLCursor::readIntegerText(unsigned short uColumnNumber, uint64_t uAccepted,
                                              T *pData, BOOL *pbIsNull) {
  return readValue(uColumnNumber, uAccepted, ZEL_ERR_INVALIDXLATION, pData, pbIsNull, false,
                   [this, pData](const Column &, const char *pText, unsigned long uLen) {
                     // The bounds are held in 64 signed bits, so T must fit into int64_t; the
                     // maximum of an unsigned 64-bit type would turn into -1 here.
                     constexpr int64_t iLow = std::numeric_limits<T>::min();
                     constexpr int64_t iHigh = std::numeric_limits<T>::max();
                     int64_t iValue;
                     // Never wrapped: 255 of an unsigned column is no -1 of a signed getter.
                     if (Unlikely(!ParseIntegerWithin(pText, uLen, iLow, iHigh, &iValue)))
                       return ValueOutsideGetter(pCreator, pText, uLen, iLow, iHigh);
                     *pData = static_cast<T>(iValue);
                     // The lambda declares no return type, so its returns must agree on one; the
                     // explicit SQLResult sees to that.
                     return SQLResult(ZEL_OK);
                   });
}

// The numeric getters: the text converted in place; a NULL leaves *pData as it was.
template <typename T, typename Parse>
inline SQLResult MYSQLCursor::readNumber(unsigned short uColumnNumber, uint64_t uAccepted, T *pData,
                                         BOOL *pbIsNull, Parse parse) {
  // parse has no way to report a failure: whatever it returns is stored and the getter answers
  // ZEL_OK. A conversion that can refuse its text needs its own lambda over readValue, as getTime
  // has.
  return readValue(uColumnNumber, uAccepted, ZEL_ERR_INVALIDXLATION, pData, pbIsNull, false,
                   [pData, parse](const Column &, const char *pText, unsigned long uLen) {
                     *pData = parse(pText, uLen);
                     return ZEL_OK;
                   });
}

SQLResult MYSQLCursor::getShort(unsigned short uColumnNumber, short *pData, BOOL *pbIsNull) {
  // Wider than the other integer getters: BOOL and INT8 columns are accepted too, while getLong
  // and getInt64 take just their own type.
  return readIntegerText(uColumnNumber, TypeBit(ltINT16) | TypeBit(ltBOOL) | TypeBit(ltINT8),
                         pData, pbIsNull);
}

SQLResult MYSQLCursor::getLong(unsigned short uColumnNumber, int32_t *pData, BOOL *pbIsNull) {
  return readIntegerText(uColumnNumber, TypeBit(ltINT32), pData, pbIsNull);
}

SQLResult MYSQLCursor::getInt64(unsigned short uColumnNumber, int64_t *pData, BOOL *pbIsNull) {
  return readIntegerText(uColumnNumber, TypeBit(ltINT64), pData, pbIsNull);
}

SQLResult MYSQLCursor::getDouble(unsigned short uColumnNumber, double *pData, BOOL *pbIsNull) {
  return readNumber(uColumnNumber, TypeBit(ltDOUBLE), pData, pbIsNull,
                    [](const char *pText, unsigned long uLen) { return ParseDouble(pText, uLen); });
}

SQLResult MYSQLCursor::getBcd(unsigned short uColumnNumber, FMTBcd *pData, BOOL *pbIsNull) {
  return readBcdText(uColumnNumber, pData, pbIsNull);
}

SQLResult MYSQLCursor::getTimeStamp(unsigned short uColumnNumber, SQLLTIMESTAMP *pData,
                                    BOOL *pbIsNull) {
  // Cleared before the read, so that a text without a fraction does not keep the milliseconds of
  // an earlier row in a reused buffer. This runs ahead of readValue, so the pointers are tested
  // here.
  if (pData && pbIsNull) pData->fraction = 0;
  return readValue(uColumnNumber, TypeBit(ltTIMESTAMP), ZEL_ERR_INVALIDXLATION, pData, pbIsNull,
                   false, [this, pData](const Column &col, const char *pText, unsigned long uLen) {
                     // Date and time fill indexes 0 to 18, the point is at 19 and the digits start
                     // at 20. A length above 20 therefore means at least one digit; a text with
                     // six of them has 26 characters. A failed parse skips the fraction and its
                     // code is returned.
                     const SQLResult iRc =
                         ParseTimeStamp(pText, uLen, pData, static_cast<short>(col.uLength));
                     // The milliseconds of "yyyy-mm-dd hh:mm:ss.ffffff", as TIME values carry
                     // them.
                     if (iRc == ZEL_OK && pCreator->bTimestampFraction && uLen > 20 &&
                         pText[19] == '.')
                       pData->fraction = static_cast<uint32_t>(FractionMillis(pText + 20,
                                                                              pText + uLen));
                     return iRc;
                   });
}

SQLResult MYSQLCursor::getTime(unsigned short uColumnNumber, int32_t *pData, BOOL *pbIsNull) {
  return readValue(uColumnNumber, TypeBit(ltTIME), ZEL_ERR_INVALIDXLATION, pData, pbIsNull, true,
                   [this, pData](const Column &, const char *pText,
                                 unsigned long uLen) -> SQLResult {
                     // A MySQL TIME may run to 838:59:59, so a valid column value can lie beyond
                     // one day. That one code is handed to TimeOutsideDay together with the
                     // original text; other codes pass through unchanged.
                     const SQLResult iRc = ParseTime(pText, uLen, pData);
                     if (Unlikely(iRc == ZEL_ERR_INVALIDTIME))
                       return TimeOutsideDay(pCreator, pText, uLen);
                     return iRc;
                   });
}

SQLResult MYSQLCursor::getDate(unsigned short uColumnNumber, int32_t *pData, BOOL *pbIsNull) {
  return readValue(uColumnNumber, TypeBit(ltDATE), ZEL_ERR_INVALIDXLATION, pData, pbIsNull, true,
                   [pData](const Column &, const char *pText, unsigned long uLen) {
                     *pData = ParseDate(pText, uLen);
                     return ZEL_OK;
                   });
}

SQLResult MYSQLCursor::getInt8(unsigned short uColumnNumber, signed char *pData, BOOL *pbIsNull) {
  return readIntegerText(uColumnNumber, TypeBit(ltINT8), pData, pbIsNull);
}
