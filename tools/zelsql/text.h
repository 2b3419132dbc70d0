// Text forms zelsql moves between: UTF-8 on the terminal and in files, UTF-16 and Windows-1252
// on the flat interface. Depends on the C++ library only.
#pragma once

#include <string>

namespace zelsql {

using Wide = std::basic_string<unsigned short>;

// UTF-8 to UTF-16; an ill-formed byte becomes U+FFFD.
Wide Utf8ToUtf16(const std::string& text);
// UTF-16 (zero-terminated, or the first length units) to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const unsigned short* text);
std::string Utf16ToUtf8(const unsigned short* text, size_t length);
// Windows-1252, what an ANSI connection hands out, to UTF-8 and back ('?' for what it lacks).
std::string AnsiToUtf8(const std::string& text);
std::string Utf8ToAnsi(const std::string& text);
// Terminal cells of UTF-8 text, for column widths: two for East Asian wide and fullwidth
// characters and emoji, none for combining marks and zero-width characters, one otherwise.
size_t DisplayWidth(const std::string& text);
// The text with each ill-formed UTF-8 sequence replaced by U+FFFD.
std::string WellFormedUtf8(const std::string& text);
// Bytes as base64 (RFC 4648, with padding).
std::string Base64(const std::string& bytes);

}  // namespace zelsql
