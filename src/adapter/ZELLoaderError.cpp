// The loader's per-thread message record.
#include "ZELLoaderError.h"

#include <cstdlib>

#include "wideutils.h"

namespace {

// Longer messages are cut. Plain data only: a thread-local with a destructor would keep the
// library from unloading (dlclose).
constexpr int32_t kMaxUnits = 2047;

struct LoaderError {
  ZELResult code;
  int32_t length;
  unsigned short text[kMaxUnits];  // no terminator
};

thread_local LoaderError tlsError;

}  // namespace

ZELResult SetLoaderError(ZELResult code, const std::string& message) {
  tlsError.code = code;
  tlsError.length = 0;
  if (code == 0) return code;
  unsigned short* wide = PUTF8ToPWChar(message.c_str());
  if (wide != nullptr) {
    int32_t n = WCHARLen(wide);
    if (n > kMaxUnits) n = kMaxUnits;
    for (int32_t i = 0; i < n; ++i) tlsError.text[i] = wide[i];
    tlsError.length = n;
  }
  std::free(wide);
  return code;
}

ZELResult GetLoaderErrorMessageLength(ZELResult code, int32_t* length) {
  bool pending = code != 0 && code == tlsError.code;
  if (length != nullptr) *length = pending ? tlsError.length : 0;
  return pending ? code : 0;
}

ZELResult GetLoaderErrorMessage(ZELResult code, unsigned short* message) {
  if (code == 0 || code != tlsError.code) {
    if (message != nullptr) message[0] = 0;
    return 0;
  }
  if (message != nullptr) {
    for (int32_t i = 0; i < tlsError.length; ++i) message[i] = tlsError.text[i];
    message[tlsError.length] = 0;
  }
  tlsError.code = 0;
  return code;
}
