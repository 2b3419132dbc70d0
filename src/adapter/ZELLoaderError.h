// The loader's message: why the last ZELLoader_GetDriver of this thread failed, kept per thread
// because the loader has no handle to hold it. Read through ZELBase_GetErrorMessageLength and
// ZELBase_GetErrorMessage with a null handle. Depends on util only.
#ifndef ZEL_ADAPTER_ZELLOADERERROR_H
#define ZEL_ADAPTER_ZELLOADERERROR_H

#include <stdint.h>

#include <string>

#include "zel/zeltypes.h"

// Keeps code and the UTF-8 message for this thread (code 0 clears) and returns code.
ZELResult SetLoaderError(ZELResult code, const std::string& message);
// As ZELError: code is the pending one: *length = its length in UTF-16 units, result code;
// otherwise *length = 0, result 0.
ZELResult GetLoaderErrorMessageLength(ZELResult code, int32_t* length);
// code is the pending one: copies the message and a terminator, clears it, returns code;
// otherwise writes an empty text and returns 0.
ZELResult GetLoaderErrorMessage(ZELResult code, unsigned short* message);

#endif
