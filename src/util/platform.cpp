// Module loading over dlopen/dlsym, and the Windows-1252 and UTF-8 code-page conversions.
#include "platform.h"

#include <dlfcn.h>
#include <link.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>

// ---- modules ----------------------------------------------------------------------------------

namespace {

// Long enough for a path and the dynamic loader's reason; longer texts are cut.
thread_local char szLastModuleError[1024];

// Keeps dlerror's text for a failed call (and clears it for a successful one).
template <typename T>
T noteModuleResult(T result) {
  const char *pszError = result == nullptr ? dlerror() : nullptr;
  SetLastModuleError(pszError);
  return result;
}

}  // namespace

const char *GetLastModuleError() { return szLastModuleError; }

void SetLastModuleError(const char *pszText) {
  if (pszText == nullptr) pszText = "";
  size_t len = strnlen(pszText, sizeof szLastModuleError - 1);
  memcpy(szLastModuleError, pszText, len);
  szLastModuleError[len] = '\0';
}

HMODULE LoadLibraryA(const char *lpLibFileName) {
  if (lpLibFileName == nullptr || *lpLibFileName == '\0') {
    SetLastModuleError("no library name");
    return nullptr;
  }
  // Windows binds every import at load time; a missing symbol should fail here, not mid-query.
  return noteModuleResult(dlopen(lpLibFileName, RTLD_NOW | RTLD_LOCAL));
}

namespace {

struct ModuleSearch {
  const char *pszFileName;
  char szPath[PATH_MAX];
  bool bFound;
};

// Whether the file pszFileName in the folder of module path is the module's own file: a
// development link, a soname link or the real file, told apart only by their names.
bool isSameFileBeside(const char *path, const char *base, const char *pszFileName) {
  char candidate[PATH_MAX];
  size_t folder = static_cast<size_t>(base - path);
  size_t len = strlen(pszFileName);
  if (folder + len >= sizeof candidate) return false;
  memcpy(candidate, path, folder);
  memcpy(candidate + folder, pszFileName, len + 1);
  struct stat wanted, loaded;
  if (stat(candidate, &wanted) != 0 || stat(path, &loaded) != 0) return false;
  return wanted.st_dev == loaded.st_dev && wanted.st_ino == loaded.st_ino;
}

int matchLoadedModule(struct dl_phdr_info *info, size_t, void *data) {
  auto *search = static_cast<ModuleSearch *>(data);
  const char *path = info->dlpi_name;
  if (path == nullptr || *path == '\0') return 0;  // the main program
  const char *slash = strrchr(path, '/');
  const char *base = slash ? slash + 1 : path;
  if (strcmp(base, search->pszFileName) != 0 &&
      (slash == nullptr || !isSameFileBeside(path, base, search->pszFileName)))
    return 0;
  size_t len = strlen(path);
  if (len >= sizeof search->szPath) return 0;
  memcpy(search->szPath, path, len + 1);
  search->bFound = true;
  return 1;
}

}  // namespace

HMODULE GetModuleHandleA(const char *lpModuleName) {
  if (lpModuleName == nullptr) return noteModuleResult(dlopen(nullptr, RTLD_LAZY));
  if (*lpModuleName == '\0') {
    SetLastModuleError("no module name");
    return nullptr;
  }
  // RTLD_NOLOAD never loads: it finds a path, a file already mapped, or a bare soname.
  HMODULE h = noteModuleResult(dlopen(lpModuleName, RTLD_LAZY | RTLD_NOLOAD));
  if (h != nullptr || strchr(lpModuleName, '/') != nullptr) return h;
  // Windows also matches a bare file name against modules loaded from any folder, which
  // RTLD_NOLOAD does not when the name differs from the soname. A versioned library is one file
  // under three names (libx.so, libx.so.1, libx.so.1.2.3): a name beside a loaded module that
  // resolves to the module's file is that module.
  ModuleSearch search;
  search.pszFileName = lpModuleName;
  search.bFound = false;
  dl_iterate_phdr(matchLoadedModule, &search);
  // dlopen is called outside the iteration, which holds the loader's list lock.
  if (!search.bFound) return nullptr;
  return noteModuleResult(dlopen(search.szPath, RTLD_LAZY | RTLD_NOLOAD));
}

FARPROC GetProcAddress(HMODULE hModule, const char *lpProcName) {
  if (hModule == nullptr || lpProcName == nullptr) {
    SetLastModuleError(hModule == nullptr ? "no module" : "no function name");
    return nullptr;
  }
  dlerror();  // a symbol may be null itself: only dlerror tells a failure
  void *address = dlsym(hModule, lpProcName);
  const char *pszError = dlerror();
  SetLastModuleError(pszError);
  return reinterpret_cast<FARPROC>(address);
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

struct Cp1252Table {
  unsigned short unit[256];
  constexpr Cp1252Table() : unit() {
    for (int b = 0; b < 256; ++b)
      unit[b] = (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : static_cast<unsigned short>(b);
  }
};
constexpr Cp1252Table kCp1252;

inline unsigned short cp1252Unit(unsigned char b) { return kCp1252.unit[b]; }

// Whether the next eight bytes or units are all ASCII, read a word at a time.
inline bool ascii8(const unsigned char *s) {
  uint64_t v;
  memcpy(&v, s, 8);
  return (v & 0x8080808080808080ull) == 0;
}

inline bool ascii8(const unsigned short *w) {
  uint64_t v[2];
  memcpy(v, w, 16);
  return ((v[0] | v[1]) & 0xFF80FF80FF80FF80ull) == 0;
}

inline bool isCont(unsigned char c) { return (c & 0xC0) == 0x80; }

// Whether all len bytes (8 at least) are ASCII: a word at a time, the last word overlapping the
// one before it rather than a byte loop for the rest.
inline bool allAscii(const unsigned char *s, size_t len) {
  uint64_t any = 0, v;
  for (size_t i = 0; i + 8 < len; i += 8) {
    memcpy(&v, s + i, 8);
    any |= v;
  }
  memcpy(&v, s + len - 8, 8);
  return ((any | v) & 0x8080808080808080ull) == 0;
}

// Eight ASCII bytes to eight units and back, through locals so the compiler need not fear that
// the output overlaps the input.
inline void widen8(unsigned short *out, const unsigned char *in) {
  unsigned char b[8];
  memcpy(b, in, 8);
  unsigned short u[8];
  for (int i = 0; i < 8; ++i) u[i] = b[i];
  memcpy(out, u, sizeof u);
}

inline void narrow8(char *out, const unsigned short *in) {
  unsigned short u[8];
  memcpy(u, in, sizeof u);
  char b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<char>(u[i]);
  memcpy(out, b, 8);
}

// One UTF-8 to UTF-16 pass; counts only when kWrite is false. Returns the units, or -1 when the
// output is full or (strict) the input is ill-formed. Units never outnumber bytes, so the count
// cannot overflow.
template <bool kWrite>
int32_t utf8ToUtf16(const unsigned char *s, const unsigned char *end, unsigned short *out,
                     int32_t cap, bool strict) {
  int32_t n = 0;
  while (s < end) {
    const unsigned char b = *s;
    if (b < 0x80) {
      // Row values are mostly ASCII: take eight bytes at a time while they are.
      if (end - s >= 8 && (!kWrite || cap - n >= 8) && ascii8(s)) {
        if (kWrite) widen8(out + n, s);
        n += 8;
        s += 8;
        continue;
      }
      if (kWrite) {
        if (n >= cap) return -1;
        out[n] = b;
      }
      ++n;
      ++s;
      continue;
    }
    uint32_t cp;
    int len;
    if (b >= 0xC2 && b <= 0xDF && end - s >= 2 && isCont(s[1])) {
      cp = (uint32_t(b & 0x1F) << 6) | (s[1] & 0x3F);
      len = 2;
    } else if ((b & 0xF0) == 0xE0 && end - s >= 3 && isCont(s[1]) && isCont(s[2]) &&
               (b != 0xE0 || s[1] >= 0xA0) &&   // not overlong
               (b != 0xED || s[1] <= 0x9F)) {   // not an encoded surrogate
      cp = (uint32_t(b & 0x0F) << 12) | (uint32_t(s[1] & 0x3F) << 6) | (s[2] & 0x3F);
      len = 3;
    } else if (b >= 0xF0 && b <= 0xF4 && end - s >= 4 && isCont(s[1]) && isCont(s[2]) &&
               isCont(s[3]) && (b != 0xF0 || s[1] >= 0x90) &&  // not overlong
               (b != 0xF4 || s[1] <= 0x8F)) {                  // not above U+10FFFF
      cp = (uint32_t(b & 0x07) << 18) | (uint32_t(s[1] & 0x3F) << 12) |
           (uint32_t(s[2] & 0x3F) << 6) | (s[3] & 0x3F);
      len = 4;
    } else {
      // Ill-formed: one U+FFFD per maximal ill-formed subpart (the Unicode practice Windows
      // follows), i.e. the lead byte and those continuation bytes that could still have
      // completed it; the scan resumes at the first byte that could not.
      if (strict) return -1;
      int need = 0;
      unsigned char lo = 0x80, hi = 0xBF;
      if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
      } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
      } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
      }
      len = 1;
      for (int i = 1; i <= need && s + i < end; ++i) {
        const unsigned char c = s[i];
        if (i == 1 ? (c < lo || c > hi) : !isCont(c)) break;
        len = i + 1;
      }
      cp = kReplacement;
    }
    s += len;
    const int32_t units = cp >= 0x10000 ? 2 : 1;
    if (kWrite) {
      if (cap - n < units) return -1;
      if (units == 2) {
        cp -= 0x10000;
        out[n] = static_cast<unsigned short>(0xD800 | (cp >> 10));
        out[n + 1] = static_cast<unsigned short>(0xDC00 | (cp & 0x3FF));
      } else {
        out[n] = static_cast<unsigned short>(cp);
      }
    }
    n += units;
  }
  return n;
}

// One UTF-16 to UTF-8 pass, as above; the count is 64-bit because bytes may outnumber units.
template <bool kWrite>
int64_t utf16ToUtf8(const unsigned short *w, const unsigned short *end, char *out, int64_t cap,
                    bool strict) {
  int64_t n = 0;
  while (w < end) {
    uint32_t u = *w;
    if (u < 0x80) {
      if (end - w >= 8 && (!kWrite || cap - n >= 8) && ascii8(w)) {
        if (kWrite) narrow8(out + n, w);
        n += 8;
        w += 8;
        continue;
      }
      ++w;
      if (kWrite) {
        if (cap - n < 1) return -1;
        out[n] = static_cast<char>(u);
      }
      ++n;
      continue;
    }
    ++w;
    if (u >= 0xD800 && u <= 0xDFFF) {
      if (u <= 0xDBFF && w < end && *w >= 0xDC00 && *w <= 0xDFFF) {
        u = 0x10000 + ((u - 0xD800) << 10) + (*w++ - 0xDC00u);
      } else {
        if (strict) return -1;
        u = kReplacement;  // a lone surrogate
      }
    }
    const int bytes = u < 0x800 ? 2 : u < 0x10000 ? 3 : 4;
    if (kWrite) {
      if (cap - n < bytes) return -1;
      char *o = out + n;
      switch (bytes) {
        case 2:
          o[0] = static_cast<char>(0xC0 | (u >> 6));
          o[1] = static_cast<char>(0x80 | (u & 0x3F));
          break;
        case 3:
          o[0] = static_cast<char>(0xE0 | (u >> 12));
          o[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
          o[2] = static_cast<char>(0x80 | (u & 0x3F));
          break;
        default:
          o[0] = static_cast<char>(0xF0 | (u >> 18));
          o[1] = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
          o[2] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
          o[3] = static_cast<char>(0x80 | (u & 0x3F));
          break;
      }
    }
    n += bytes;
  }
  return n;
}

// Every conversion MultiByteToWideChar's ASCII step leaves: out of line, so that the step needs
// no frame of its own.
__attribute__((noinline)) int32_t multiByteToWideCharAll(uint32_t CodePage, uint32_t dwFlags,
                                                         const char *lpMultiByteStr,
                                                         int32_t cbMultiByte,
                                                         unsigned short *lpWideCharStr,
                                                         int32_t cchWideChar);

}  // namespace

int32_t MultiByteToWideChar(uint32_t CodePage, uint32_t dwFlags, const char *lpMultiByteStr,
                            int32_t cbMultiByte, unsigned short *lpWideCharStr,
                            int32_t cchWideChar) {
  // An ASCII text of 8 bytes or more that fits, the common row value: one unit per byte in
  // either code page, eight at a time, the last eight overlapping (they write the same units
  // again). The arguments it takes are those the full checks below accept.
  if (cbMultiByte >= 8 && cchWideChar >= cbMultiByte && lpMultiByteStr != nullptr &&
      lpWideCharStr != nullptr && (CodePage == CP_UTF8 || isCodePageAnsi(CodePage))) {
    const auto *s = reinterpret_cast<const unsigned char *>(lpMultiByteStr);
    const size_t len = size_t(cbMultiByte);
    if (allAscii(s, len)) {
      for (size_t i = 0; i + 8 < len; i += 8) widen8(lpWideCharStr + i, s + i);
      widen8(lpWideCharStr + len - 8, s + len - 8);
      return cbMultiByte;
    }
  }
  return multiByteToWideCharAll(CodePage, dwFlags, lpMultiByteStr, cbMultiByte, lpWideCharStr,
                                cchWideChar);
}

namespace {

int32_t multiByteToWideCharAll(uint32_t CodePage, uint32_t dwFlags, const char *lpMultiByteStr,
                               int32_t cbMultiByte, unsigned short *lpWideCharStr,
                               int32_t cchWideChar) {
  if (lpMultiByteStr == nullptr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
      (cchWideChar > 0 && lpWideCharStr == nullptr))
    return 0;
  const size_t len = cbMultiByte == -1 ? strlen(lpMultiByteStr) + 1 : size_t(cbMultiByte);
  if (len > size_t(INT32_MAX)) return 0;
  const auto *s = reinterpret_cast<const unsigned char *>(lpMultiByteStr);

  if (isCodePageAnsi(CodePage)) {
    // One unit per byte.
    const int32_t n = static_cast<int32_t>(len);
    if (cchWideChar == 0) return n;
    if (cchWideChar < n) return 0;
    int32_t i = 0;
    for (; n - i >= 8; i += 8) {
      if (ascii8(s + i)) {
        widen8(lpWideCharStr + i, s + i);
      } else {
        for (int k = 0; k < 8; ++k) lpWideCharStr[i + k] = cp1252Unit(s[i + k]);
      }
    }
    for (; i < n; ++i) lpWideCharStr[i] = cp1252Unit(s[i]);
    return n;
  }
  if (CodePage != CP_UTF8) return 0;
  const bool strict = (dwFlags & MB_ERR_INVALID_CHARS) != 0;
  const int32_t n = cchWideChar == 0
                        ? utf8ToUtf16<false>(s, s + len, nullptr, 0, strict)
                        : utf8ToUtf16<true>(s, s + len, lpWideCharStr, cchWideChar, strict);
  return n < 0 ? 0 : n;
}

}  // namespace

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

  if (isCodePageAnsi(CodePage)) {
    // One byte per unit.
    const int32_t n = static_cast<int32_t>(len);
    if (cbMultiByte != 0 && cbMultiByte < n) return 0;
    if (cbMultiByte == 0 && lpUsedDefaultChar == nullptr) return n;
    const char fallback = lpDefaultChar != nullptr ? *lpDefaultChar : '?';
    int32_t used = 0;
    int32_t i = 0;
    if (cbMultiByte != 0) {
      for (; n - i >= 8; i += 8) {
        if (!ascii8(w + i)) break;
        narrow8(lpMultiByteStr + i, w + i);
      }
    }
    for (; i < n; ++i) {
      const unsigned short u = w[i];
      int b = u < 0x80 ? u : cp1252Byte(u);
      if (b < 0) {
        b = static_cast<unsigned char>(fallback);
        used = 1;
      }
      if (cbMultiByte != 0) lpMultiByteStr[i] = static_cast<char>(b);
    }
    if (lpUsedDefaultChar != nullptr) *lpUsedDefaultChar = used;
    return n;
  }
  // UTF-8 has no default character; Windows refuses the two arguments for it.
  if (CodePage != CP_UTF8 || lpDefaultChar != nullptr || lpUsedDefaultChar != nullptr) return 0;
  const bool strict = (dwFlags & WC_ERR_INVALID_CHARS) != 0;
  const int64_t n = cbMultiByte == 0
                        ? utf16ToUtf8<false>(w, w + len, nullptr, 0, strict)
                        : utf16ToUtf8<true>(w, w + len, lpMultiByteStr, cbMultiByte, strict);
  return (n < 0 || n > INT32_MAX) ? 0 : static_cast<int32_t>(n);
}
