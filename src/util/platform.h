// The small Windows-call layer the driver is written against: module loading and code-page
// conversion with the Windows names and calling rules, over dlopen/dlsym and our own converters.
// Depends on nothing but the C library and <dlfcn.h>.
#ifndef ZEL_UTIL_PLATFORM_H
#define ZEL_UTIL_PLATFORM_H

#include <stdint.h>

typedef void *HMODULE;
// Cast to the real function type before calling; void(*)(void) is the type compilers accept
// such casts from without a warning.
typedef void (*FARPROC)(void);

// Code pages understood by the conversions. CP_ACP is Windows-1252 on this platform.
enum : uint32_t { CP_ACP = 0, CP_UTF8 = 65001 };

// Conversion flags: with them a bad input fails (result 0) instead of being replaced.
enum : uint32_t { MB_ERR_INVALID_CHARS = 0x08, WC_ERR_INVALID_CHARS = 0x80 };

// Loads a shared library (path or bare name, searched the dlopen way). Null on failure.
// Modules are never released.
HMODULE LoadLibraryA(const char *lpLibFileName);

// Handle of a module that is already loaded, never loading one: by path, or by file name alone
// whatever folder it came from and whatever its soname; a path or a file name that is another
// link to (or the real file of) a loaded module finds that module. Null name: the main program.
// Null when no loaded module matches.
HMODULE GetModuleHandleA(const char *lpModuleName);

// Address of an exported symbol, or null.
FARPROC GetProcAddress(HMODULE hModule, const char *lpProcName);

// Why the last LoadLibraryA, GetModuleHandleA or GetProcAddress of this thread failed (dlerror's
// text), or "" when it succeeded or the system gave no text; kept per thread, as Windows keeps
// its last error. SetLastModuleError lets a caller put its own reason there (null: "").
const char *GetLastModuleError();
void SetLastModuleError(const char *pszText);

// Narrow text of code page CodePage to UTF-16. cbMultiByte -1 converts up to and including the
// terminator. With cchWideChar 0 returns the units needed; otherwise the units written, or 0 when
// they do not fit or the arguments are bad. With flags 0 bad input never fails: an invalid UTF-8
// sequence becomes U+FFFD. Never allocates.
int32_t MultiByteToWideChar(uint32_t CodePage, uint32_t dwFlags, const char *lpMultiByteStr,
                            int32_t cbMultiByte, unsigned short *lpWideCharStr,
                            int32_t cchWideChar);

// UTF-16 to narrow text of code page CodePage, the same size protocol as above. For CP_ACP a unit
// without a Windows-1252 byte becomes lpDefaultChar's first byte (or "?") and sets
// *lpUsedDefaultChar; for CP_UTF8 both must be null and a lone surrogate becomes U+FFFD.
// Never allocates.
int32_t WideCharToMultiByte(uint32_t CodePage, uint32_t dwFlags, const unsigned short *lpWideCharStr,
                            int32_t cchWideChar, char *lpMultiByteStr, int32_t cbMultiByte,
                            const char *lpDefaultChar, int32_t *lpUsedDefaultChar);

#endif
