// Module loading over dlopen/dlsym, and the Windows-1252 and UTF-8 code-page conversions.
#include "platform.h"

#include <dlfcn.h>
#include <link.h>
#include <limits.h>
#include <string.h>

// ---- modules ----------------------------------------------------------------------------------

HMODULE LoadLibraryA(const char *lpLibFileName) {
  if (lpLibFileName == nullptr || *lpLibFileName == '\0') return nullptr;
  // Windows binds every import at load time; a missing symbol should fail here, not mid-query.
  return dlopen(lpLibFileName, RTLD_NOW | RTLD_LOCAL);
}

namespace {

struct ModuleSearch {
  const char *pszFileName;
  char szPath[PATH_MAX];
  bool bFound;
};

int matchLoadedModule(struct dl_phdr_info *info, size_t, void *data) {
  auto *search = static_cast<ModuleSearch *>(data);
  const char *path = info->dlpi_name;
  if (path == nullptr || *path == '\0') return 0;  // the main program
  const char *slash = strrchr(path, '/');
  const char *base = slash ? slash + 1 : path;
  if (strcmp(base, search->pszFileName) != 0) return 0;
  size_t len = strlen(path);
  if (len >= sizeof search->szPath) return 0;
  memcpy(search->szPath, path, len + 1);
  search->bFound = true;
  return 1;
}

}  // namespace

HMODULE GetModuleHandleA(const char *lpModuleName) {
  if (lpModuleName == nullptr) return dlopen(nullptr, RTLD_LAZY);
  if (*lpModuleName == '\0') return nullptr;
  // RTLD_NOLOAD never loads: it finds a path, a file already mapped, or a bare soname.
  HMODULE h = dlopen(lpModuleName, RTLD_LAZY | RTLD_NOLOAD);
  if (h != nullptr || strchr(lpModuleName, '/') != nullptr) return h;
  // Windows also matches a bare file name against modules loaded from any folder, which
  // RTLD_NOLOAD does not when the name differs from the soname.
  ModuleSearch search;
  search.pszFileName = lpModuleName;
  search.bFound = false;
  dl_iterate_phdr(matchLoadedModule, &search);
  // dlopen is called outside the iteration, which holds the loader's list lock.
  if (!search.bFound) return nullptr;
  return dlopen(search.szPath, RTLD_LAZY | RTLD_NOLOAD);
}

FARPROC GetProcAddress(HMODULE hModule, const char *lpProcName) {
  if (hModule == nullptr || lpProcName == nullptr) return nullptr;
  return reinterpret_cast<FARPROC>(dlsym(hModule, lpProcName));
}

// ---- code pages -------------------------------------------------------------------------------

namespace {

constexpr unsigned short kReplacement = 0xFFFD;

// Windows-1252 bytes 0x80..0x9F; the five bytes the code page leaves undefined map to the C1
// control of the same number, as Windows maps them.
constexpr unsigned short kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Byte of a unit in Windows-1252, or -1 when it has none.
inline int cp1252Byte(unsigned short u) {
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return u;
  switch (u) {
    case 0x0081: case 0x008D: case 0x008F: case 0x0090: case 0x009D: return u;
    case 0x20AC: return 0x80;
    case 0x201A: return 0x82;
    case 0x0192: return 0x83;
    case 0x201E: return 0x84;
    case 0x2026: return 0x85;
    case 0x2020: return 0x86;
    case 0x2021: return 0x87;
    case 0x02C6: return 0x88;
    case 0x2030: return 0x89;
    case 0x0160: return 0x8A;
    case 0x2039: return 0x8B;
    case 0x0152: return 0x8C;
    case 0x017D: return 0x8E;
    case 0x2018: return 0x91;
    case 0x2019: return 0x92;
    case 0x201C: return 0x93;
    case 0x201D: return 0x94;
    case 0x2022: return 0x95;
    case 0x2013: return 0x96;
    case 0x2014: return 0x97;
    case 0x02DC: return 0x98;
    case 0x2122: return 0x99;
    case 0x0161: return 0x9A;
    case 0x203A: return 0x9B;
    case 0x0153: return 0x9C;
    case 0x017E: return 0x9E;
    case 0x0178: return 0x9F;
    default: return -1;
  }
}

inline bool isCodePageAnsi(uint32_t cp) { return cp == CP_ACP || cp == 1252; }

// Output of a conversion: counts only when there is no buffer, fails once the buffer is full.
template <typename T>
struct Sink {
  T *p;
  int32_t cap;
  int32_t n = 0;
  bool put(T v) {
    if (p != nullptr) {
      if (n >= cap) return false;
      p[n] = v;
    } else if (n == INT32_MAX) {
      return false;
    }
    ++n;
    return true;
  }
};

inline bool isCont(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

int32_t MultiByteToWideChar(uint32_t CodePage, uint32_t dwFlags, const char *lpMultiByteStr,
                            int32_t cbMultiByte, unsigned short *lpWideCharStr,
                            int32_t cchWideChar) {
  if (lpMultiByteStr == nullptr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
      (cchWideChar > 0 && lpWideCharStr == nullptr))
    return 0;
  size_t len = cbMultiByte == -1 ? strlen(lpMultiByteStr) + 1 : size_t(cbMultiByte);
  if (len > size_t(INT32_MAX)) return 0;
  const auto *s = reinterpret_cast<const unsigned char *>(lpMultiByteStr);
  const unsigned char *end = s + len;
  Sink<unsigned short> out{cchWideChar == 0 ? nullptr : lpWideCharStr, cchWideChar};
  const bool strict = (dwFlags & MB_ERR_INVALID_CHARS) != 0;

  if (isCodePageAnsi(CodePage)) {
    for (; s < end; ++s) {
      unsigned char b = *s;
      unsigned short u = (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : b;
      if (!out.put(u)) return 0;
    }
    return out.n;
  }
  if (CodePage != CP_UTF8) return 0;

  while (s < end) {
    unsigned char b = *s;
    if (b < 0x80) {
      if (!out.put(b)) return 0;
      ++s;
      continue;
    }
    // Well-formed sequences per the Unicode table; anything else is replaced by one U+FFFD per
    // maximal ill-formed subpart, and the scan resumes at the first byte that did not fit.
    int need;
    unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
    uint32_t cp;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      cp = b & 0x0F;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;  // no encoded surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      cp = b & 0x07;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
      need = 0;
      cp = 0;
    }
    ++s;
    bool ok = need > 0;
    for (int i = 0; ok && i < need; ++i) {
      if (s >= end) {
        ok = false;
        break;
      }
      unsigned char c = *s;
      if (i == 0 ? (c < lo || c > hi) : !isCont(c)) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (c & 0x3F);
      ++s;
    }
    if (!ok) {
      if (strict) return 0;
      if (!out.put(kReplacement)) return 0;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      if (!out.put(static_cast<unsigned short>(0xD800 | (cp >> 10)))) return 0;
      if (!out.put(static_cast<unsigned short>(0xDC00 | (cp & 0x3FF)))) return 0;
    } else if (!out.put(static_cast<unsigned short>(cp))) {
      return 0;
    }
  }
  return out.n;
}

int32_t WideCharToMultiByte(uint32_t CodePage, uint32_t dwFlags, const unsigned short *lpWideCharStr,
                            int32_t cchWideChar, char *lpMultiByteStr, int32_t cbMultiByte,
                            const char *lpDefaultChar, int32_t *lpUsedDefaultChar) {
  if (lpWideCharStr == nullptr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
      (cbMultiByte > 0 && lpMultiByteStr == nullptr))
    return 0;
  size_t len;
  if (cchWideChar == -1) {
    len = 0;
    while (lpWideCharStr[len] != 0) ++len;
    ++len;
  } else {
    len = size_t(cchWideChar);
  }
  if (len > size_t(INT32_MAX)) return 0;
  const unsigned short *w = lpWideCharStr;
  const unsigned short *end = w + len;
  Sink<char> out{cbMultiByte == 0 ? nullptr : lpMultiByteStr, cbMultiByte};

  if (isCodePageAnsi(CodePage)) {
    const char fallback = lpDefaultChar != nullptr ? *lpDefaultChar : '?';
    int32_t used = 0;
    for (; w < end; ++w) {
      int b = cp1252Byte(*w);
      if (b < 0) {
        b = static_cast<unsigned char>(fallback);
        used = 1;
      }
      if (!out.put(static_cast<char>(b))) return 0;
    }
    if (lpUsedDefaultChar != nullptr) *lpUsedDefaultChar = used;
    return out.n;
  }
  // UTF-8 has no default character; Windows refuses the two arguments for it.
  if (CodePage != CP_UTF8 || lpDefaultChar != nullptr || lpUsedDefaultChar != nullptr) return 0;
  const bool strict = (dwFlags & WC_ERR_INVALID_CHARS) != 0;

  while (w < end) {
    uint32_t u = *w++;
    if (u < 0x80) {
      if (!out.put(static_cast<char>(u))) return 0;
      continue;
    }
    if (u >= 0xD800 && u <= 0xDFFF) {
      if (u <= 0xDBFF && w < end && *w >= 0xDC00 && *w <= 0xDFFF) {
        u = 0x10000 + ((u - 0xD800) << 10) + (*w++ - 0xDC00u);
      } else {
        if (strict) return 0;
        u = kReplacement;  // a lone surrogate
      }
    }
    bool ok;
    if (u < 0x800) {
      ok = out.put(static_cast<char>(0xC0 | (u >> 6))) &&
           out.put(static_cast<char>(0x80 | (u & 0x3F)));
    } else if (u < 0x10000) {
      ok = out.put(static_cast<char>(0xE0 | (u >> 12))) &&
           out.put(static_cast<char>(0x80 | ((u >> 6) & 0x3F))) &&
           out.put(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
      ok = out.put(static_cast<char>(0xF0 | (u >> 18))) &&
           out.put(static_cast<char>(0x80 | ((u >> 12) & 0x3F))) &&
           out.put(static_cast<char>(0x80 | ((u >> 6) & 0x3F))) &&
           out.put(static_cast<char>(0x80 | (u & 0x3F)));
    }
    if (!ok) return 0;
  }
  return out.n;
}
