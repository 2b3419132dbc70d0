// The MySQL cursor on the text protocol: the current row's value texts converted into the
// caller's numeric and temporal types. Depends on myrowcursor.h.
#ifndef ZEL_MYSQL_MYCURSOR_H
#define ZEL_MYSQL_MYCURSOR_H

#include <stdint.h>

#include "myrowcursor.h"

// The cursor of a MYSQLCommand's result; the descriptions and the byte and text getters are
// the shared row cursor's.
class MYSQLCursor final : public MYSQLRowCursor {
 public:
  MYSQLCursor(MYSQLCommand *pCommand, int16_t iUnicode);

  uint32_t Release() override;
  SQLResult next() override;
  SQLResult getShort(unsigned short uColumnNumber, short *pData, BOOL *pbIsNull) override;
  SQLResult getLong(unsigned short uColumnNumber, int32_t *pData, BOOL *pbIsNull) override;
  SQLResult getInt64(unsigned short uColumnNumber, int64_t *pData, BOOL *pbIsNull) override;
  SQLResult getDouble(unsigned short uColumnNumber, double *pData, BOOL *pbIsNull) override;
  SQLResult getBcd(unsigned short uColumnNumber, FMTBcd *pData, BOOL *pbIsNull) override;
  SQLResult getTimeStamp(unsigned short uColumnNumber, SQLLTIMESTAMP *pData,
                         BOOL *pbIsNull) override;
  SQLResult getTime(unsigned short uColumnNumber, int32_t *pData, BOOL *pbIsNull) override;
  SQLResult getDate(unsigned short uColumnNumber, int32_t *pData, BOOL *pbIsNull) override;
  SQLResult getInt8(unsigned short uColumnNumber, signed char *pData, BOOL *pbIsNull) override;

 private:
  // The numeric getters over readValue: the text converted in place by parse(text, length).
  template <typename T, typename Parse>
  SQLResult readNumber(unsigned short uColumnNumber, uint64_t uAccepted, T *pData, BOOL *pbIsNull,
                       Parse parse);
  // The integer getters: the text read exactly, 6 for a value outside T.
  template <typename T>
  SQLResult readIntegerText(unsigned short uColumnNumber, uint64_t uAccepted, T *pData,
                            BOOL *pbIsNull);
};

#endif
