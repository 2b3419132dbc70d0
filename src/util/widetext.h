// Compile-time UTF-16 copies of ASCII literals, for wide name constants that other static
// initialisers may read. Header only; depends on nothing.
#ifndef ZEL_UTIL_WIDETEXT_H
#define ZEL_UTIL_WIDETEXT_H

#include <stddef.h>

template <size_t N>
struct WideText {
  unsigned short units[N];
};

// UTF-16 copy of an ASCII literal, terminator included.
template <size_t N>
constexpr WideText<N> wide(const char (&text)[N]) {
  WideText<N> result{};
  for (size_t i = 0; i < N; ++i) result.units[i] = static_cast<unsigned char>(text[i]);
  return result;
}

#endif
