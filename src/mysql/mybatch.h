// Batches of the MySQL command: the parameter sets beyond the command's own, and the run of all
// of them in as few round trips as the statement and the server allow (many sets in one chunk,
// else one execution per set). Depends on mycomm.h and myparam.h.
#ifndef ZEL_MYSQL_MYBATCH_H
#define ZEL_MYSQL_MYBATCH_H

#include <stdint.h>

#include "mycomm.h"
#include "myparam.h"

// The sets of a batch: set 0 is the command's own parameter list, the others live here. A count
// of 1 or less is no batch at all.
class ParameterSets {
 public:
  ParameterSets() = default;
  ~ParameterSets();
  ParameterSets(const ParameterSets &) = delete;
  ParameterSets &operator=(const ParameterSets &) = delete;

  // uSets sets of uParams records; sets added copy the last set there was (set 0 is pFirst with
  // uFirstBound parameters set); sets beyond uSets go. 2 with the sets as they were.
  SQLResult resize(uint32_t uSets, const Parameter *pFirst, unsigned short uFirstBound,
                   unsigned short uParams);
  uint32_t count() const { return uSets_; }
  // Set uSet, from 1.
  Parameter *list(uint32_t uSet) { return ppLists_[uSet - 1]; }
  void replaceList(uint32_t uSet, Parameter *pList);
  unsigned short &bound(uint32_t uSet) { return puBound_[uSet - 1]; }
  // setParameter into set uSet (from 1); 8 for a set beyond the count.
  SQLResult setIn(MYSQLCommand &cmd, uint32_t uSet, unsigned short uParamNumber,
                  STMTParamType ePType, unsigned short uLogType, unsigned short uSubType,
                  int32_t lPrecision, int32_t lScale, uint32_t ulLength, void *pBuffer,
                  BOOL bIsNull);

  // What the last execution did: sets applied in full, rows changed in all, and the message of
  // the set that failed (wide, malloc'ed; null when none failed).
  uint32_t uDone = 0;
  int64_t iRows = -1;
  unsigned short *pwzMessage = nullptr;
  void setMessage(unsigned short *pwz);

 private:
  void freeFrom(uint32_t uSets);
  uint32_t uSets_ = 0;
  unsigned short uParams_ = 0;
  Parameter **ppLists_ = nullptr;  // uSets_ - 1 lists of uParams_ records
  unsigned short *puBound_ = nullptr;
};

// Set uSet in the command's own place for the length of one execution.
class SetInPlace {
 public:
  SetInPlace(MYSQLCommand &cmd, uint32_t uSet) : cmd_(cmd), uSet_(uSet) { swap(); }
  ~SetInPlace() { swap(); }
  SetInPlace(const SetInPlace &) = delete;
  SetInPlace &operator=(const SetInPlace &) = delete;

 private:
  void swap();
  MYSQLCommand &cmd_;
  uint32_t uSet_;
};

// How the sets of one batch travel: a chunk of many sets as one statement (a multi-row text, or
// one bulk execution), or one set at a time.
class BatchWay {
 public:
  // Whether chunk can be called at all; one set at a time otherwise.
  virtual bool chunked() = 0;
  // Sends as many sets from uFirst on as fit one statement (at least one), *puCount of them, and
  // adds the rows changed to *piRows; the command's failure (its message as it shows it) when
  // the statement failed.
  virtual SQLResult chunk(uint32_t uFirst, uint32_t *puCount, int64_t *piRows) = 0;
  // Executes set uSet alone, adding its rows to *piRows.
  virtual SQLResult single(uint32_t uSet, int64_t *piRows) = 0;
  // The failed chunk's message when the command does not hold it (malloc'ed); null otherwise.
  virtual unsigned short *chunkMessage() { return nullptr; }

 protected:
  ~BatchWay() = default;
};

// Runs every set of the command's batch by the way given. Every set before a failing one is
// applied and none after it (documented in the README with the exception of tables that cannot
// roll back); the failure names the set. The counts are left in the sets.
SQLResult RunBatch(MYSQLCommand &cmd, BatchWay &way);

// The text path's way: INSERT and REPLACE texts whose markers lie in one VALUES row go as
// multi-row statements in chunks under the server's packet limit, anything else once per set.
SQLResult RunTextBatch(MYSQLCommand &cmd);

// Marker of the batch's own message in the command's pszOwnError.
extern const char kMsgBatchFailed[];

#endif
