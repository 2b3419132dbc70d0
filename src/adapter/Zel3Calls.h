// Small steps every adapter object takes over the driver object interface: column and parameter
// numbers, the error-message rule and text copies. Depends on the framework (ZELCommon.h), the
// text utilities and zel/sqldriver.h.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ZELCommon.h"
#include "wideutils.h"
#include "zel/sqldriver.h"

namespace zel3 {

inline const unsigned short* W(const char16_t* text) {
  return reinterpret_cast<const unsigned short*>(text);
}

// The driver numbers columns and parameters from 1 in 16 bits. An ordinal outside that range
// becomes 0, which the driver refuses with ZEL_ERR_OUTOFRANGE, instead of wrapping onto a real one.
inline unsigned short column(int32_t ordinal) {
  return ordinal >= 0 && ordinal < 0xFFFF ? static_cast<unsigned short>(ordinal + 1) : 0;
}

inline int64_t clampNonNegative(int64_t value) { return value < 0 ? 0 : value; }

// A code the adapter makes itself is held by its own record, with an empty text, so that the
// message protocol never hands out the driver's text of some earlier, unrelated failure.
inline ZELResult own(ZELError& error, ZELResult code) { return error.setError(code, nullptr); }

// The shared error-message rule (see Zel3Adapter.h).
template <typename Wrapped>
inline ZELResult messageLength(ZELError& own, Wrapped* wrapped, ZELResult code, int32_t* length) {
  if (own.getErrorMessageLength(code, length) == code) return ZEL_OK;
  *length = 0;
  if (wrapped == nullptr) return ZEL_OK;
  unsigned short len16 = 0;
  ZELResult rc = wrapped->getErrorMessageLen(&len16);
  *length = len16;
  return rc;
}

template <typename Wrapped>
inline ZELResult message(ZELError& own, Wrapped* wrapped, ZELResult code, unsigned short* text) {
  if (own.getErrorMessage(code, text) == code) return ZEL_OK;
  if (wrapped == nullptr) return ZEL_OK;
  return wrapped->getErrorMessage(text);
}

// Copies at most maxLength units of source and a terminator.
inline void copyCut(unsigned short* dest, const unsigned short* source, int32_t maxLength) {
  if (dest == nullptr) return;
  int32_t n = source ? std::min(WCHARLen(source), std::max(maxLength, 0)) : 0;
  if (n > 0) std::memcpy(dest, source, static_cast<size_t>(n) * sizeof(unsigned short));
  dest[n] = 0;
}

// A vendor property through a driver object's getOption: the name goes in the buffer, the value
// comes back in it. A driver may write its whole value whatever the bound (the longest MySQL one
// has 98 units), so the work buffer is never smaller than that; the host gets at most maxLength
// units. ask(buffer, bound, &length) makes the driver's call.
template <typename Ask>
inline ZELResult vendorProperty(ZELError& error, const unsigned short* name, unsigned short* value,
                                int32_t maxLength, Ask ask) {
  constexpr int32_t kLongestDriverValue = 255;
  int32_t nameLength = WCHARLen(name);
  int32_t units = std::max({nameLength, std::min(maxLength, 32767), kLongestDriverValue}) + 1;
  auto* buffer = static_cast<unsigned short*>(std::calloc(units, sizeof(unsigned short)));
  if (buffer == nullptr) return own(error, ZEL_ERR_NOMEMORY);
  if (nameLength > 0) std::memcpy(buffer, name, nameLength * sizeof(unsigned short));
  short length = 0;
  // The bound is 16 bits wide: a larger room is the largest bound, not its wrapped low half.
  ZELResult rc = ask(reinterpret_cast<pLONGP>(buffer), static_cast<short>(std::min(maxLength, 32767)),
                     &length);
  buffer[units - 1] = 0;
  copyCut(value, buffer, maxLength);
  std::free(buffer);
  return rc;
}

}  // namespace zel3
