// The flat command's batches, over the driver command's eCommBlockWrite: the driver keeps the
// parameter sets, the adapter only counts them and points the parameter row at the set it fills.
#include "Zel3Adapter.h"

namespace {

// The driver names a set with the 16-bit child position.
constexpr int32_t kMaxSets = 65536;

const unsigned short* Text(const char16_t* text) {
  return reinterpret_cast<const unsigned short*>(text);
}

}  // namespace

ZELResult ZEL3Command::addBatch() {
  if (batchSets >= kMaxSets)
    return error.setError(ZEL_ERR_INVALIDPARAM,
                          Text(u"A batch holds at most 65536 parameter sets: execute it first"));
  // One set more than those kept: the new one starts as a copy of the current values, which
  // become the kept set batchSets.
  ZELResult rc = command->setOption(eCommBlockWrite, batchSets + 2);
  if (rc != ZEL_OK) return rc;
  ++batchSets;
  return ZEL_OK;
}

ZELResult ZEL3Command::executeBatch(int64_t* rowsAffected, int64_t* setsDone) {
  if (rowsAffected != nullptr) *rowsAffected = 0;
  if (setsDone != nullptr) *setsDone = 0;
  if (batchSets == 0) return ZEL_OK;
  const int32_t sets = batchSets;
  batchSets = 0;
  if (parameterRow != nullptr) {
    ZELResult rc = parameterRow->clearOutParameters();
    if (rc != ZEL_OK) {
      command->setOption(eCommBlockWrite, 0);
      return rc;
    }
  }
  // The set being filled was never added: only the kept ones run.
  ZELResult rc = command->setOption(eCommBlockWrite, sets);
  SQLCursor* cursor = nullptr;
  if (rc == ZEL_OK) rc = command->execute(&cursor);
  if (cursor != nullptr) cursor->Release();
  int32_t rows = 0;
  if (command->getRowsAffected(&rows) == ZEL_OK && rowsAffected != nullptr && rows > 0)
    *rowsAffected = rows;
  LONGP done = rc == ZEL_OK ? sets : 0;
  short len = 0;
  if (sets > 1 && command->getOption(eCommBlockWrite, &done, sizeof done, &len) != ZEL_OK)
    done = rc == ZEL_OK ? sets : 0;
  if (setsDone != nullptr) *setsDone = done;
  // Back to single executions; a failure keeps its message, the reset leaves it alone.
  command->setOption(eCommBlockWrite, 0);
  return rc;
}

ZELResult ZEL3Command::clearBatch() {
  batchSets = 0;
  return command->setOption(eCommBlockWrite, 0);
}
