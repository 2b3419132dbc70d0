// The loader's per-thread message record.
#include "ZELLoaderError.h"

#include <cstdlib>
#include <vector>

#include "wideutils.h"

namespace {

struct LoaderError {
  ZELResult code = 0;
  std::vector<unsigned short> text;  // no terminator
};

thread_local LoaderError tlsError;

}  // namespace

ZELResult SetLoaderError(ZELResult code, const std::string& message) {
  tlsError.code = code;
  tlsError.text.clear();
  if (code == 0) return code;
  unsigned short* wide = PUTF8ToPWChar(message.c_str());
  if (wide != nullptr) tlsError.text.assign(wide, wide + WCHARLen(wide));
  std::free(wide);
  return code;
}

ZELResult GetLoaderErrorMessageLength(ZELResult code, int32_t* length) {
  bool pending = code != 0 && code == tlsError.code;
  if (length != nullptr) *length = pending ? static_cast<int32_t>(tlsError.text.size()) : 0;
  return pending ? code : 0;
}

ZELResult GetLoaderErrorMessage(ZELResult code, unsigned short* message) {
  if (code == 0 || code != tlsError.code) {
    if (message != nullptr) message[0] = 0;
    return 0;
  }
  if (message != nullptr) {
    for (size_t i = 0; i < tlsError.text.size(); ++i) message[i] = tlsError.text[i];
    message[tlsError.text.size()] = 0;
  }
  tlsError.code = 0;
  return code;
}
