// Small helpers the fuzz targets share: taking steering bytes off the front of an input and
// copying the rest into a buffer of exactly its size, so a read past the bound is a sanitizer
// report. Depends on the C++ library only.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <cstring>
#include <vector>

namespace fuzzinput {

struct Input {
  const uint8_t *data;
  size_t size;
  // The next byte, 0 once the input is used up.
  uint8_t Byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  // Up to n bytes, or up to the first byte sep (which is dropped).
  std::vector<char> Until(uint8_t sep) {
    const void *end = std::memchr(data, sep, size);
    size_t n = end ? static_cast<size_t>(static_cast<const uint8_t *>(end) - data) : size;
    std::vector<char> part(data, data + n);
    data += n + (end ? 1 : 0);
    size -= n + (end ? 1 : 0);
    return part;
  }
};

// Bytes as UTF-16 units, two bytes each (low first), with a terminator; a 0 unit ends the text.
inline std::vector<unsigned short> Wide(const uint8_t *data, size_t size) {
  std::vector<unsigned short> text;
  for (size_t i = 0; i + 1 < size; i += 2) {
    unsigned short unit = static_cast<unsigned short>(data[i] | (data[i + 1] << 8));
    if (unit == 0) break;
    text.push_back(unit);
  }
  text.push_back(0);
  return text;
}

}  // namespace fuzzinput
