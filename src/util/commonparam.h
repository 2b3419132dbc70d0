// The small base of driver-side parameter records: an owned value buffer that grows on demand.
// Depends on nothing but <cstdint>, so the framework and the MySQL layer both build on it.
#ifndef ZEL_UTIL_COMMONPARAM_H
#define ZEL_UTIL_COMMONPARAM_H

#include <cstdint>

class CommonParameter {
 public:
  CommonParameter() = default;
  virtual ~CommonParameter();
  CommonParameter(const CommonParameter&) = delete;
  CommonParameter& operator=(const CommonParameter&) = delete;

  // Keeps the buffer when it holds at least size bytes; otherwise replaces it by one of exactly
  // size bytes (contents undefined). Returns pData, null when the allocation failed.
  unsigned char* allocateData(uint32_t size);

  unsigned char* pData = nullptr;  // owned, malloc'd
  uint32_t dataLength = 0;         // bytes of pData
};

#endif
