// Body of CommonParameter (commonparam.h).
#include "commonparam.h"

#include <stdlib.h>

CommonParameter::~CommonParameter() { free(pData); }

unsigned char* CommonParameter::allocateData(uint32_t newSize) {
  if (pData && dataLength >= newSize) return pData;
  free(pData);
  // malloc(0) may return null, so a size of 0 asks for one byte and null keeps meaning failure.
  pData = static_cast<unsigned char*>(malloc(newSize ? newSize : 1));
  dataLength = pData ? newSize : 0;
  return pData;
}
