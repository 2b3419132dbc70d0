// Small helpers shared by the framework tests: UTF-16 literals as the interfaces' unsigned short
// texts, and back to std::u16string for comparisons.
#pragma once

#include <string>

inline unsigned short* W(const char16_t* text) {
  return reinterpret_cast<unsigned short*>(const_cast<char16_t*>(text));
}

inline std::u16string S(const unsigned short* text) {
  return text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : std::u16string();
}
