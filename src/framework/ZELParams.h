// The small base of driver-side parameter records: an owned value buffer that grows on demand.
// Depends on nothing but <cstdint>, so the driver layers can use it without the framework.
#pragma once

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
