// Loading the driver library and reading its messages.
#include "flat.h"

#include <dlfcn.h>

#include <vector>

#include "text.h"

namespace zelsql {

// Opens the driver library, fills a Flat with the addresses of its exports and reads error texts
// through them. The lookup is stamped out once per name in ZELSQL_EXPORTS, the list that also
// declares the fields, so a new export needs only an entry there. The first missing name ends the
// search and leaves the later fields null, so a Flat is usable only after LoadFlat returned true.
bool LoadFlat(const std::string& file, Flat* flat, std::string* error) {
  void* lib = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    const char* why = dlerror();
    *error = "cannot load the driver library " + file + ": " + (why ? why : "not found");
    return false;
  }
#define ZELSQL_FIND(name)                                                      \
  flat->name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name));         \
  if (flat->name == nullptr) {                                                 \
    *error = file + " has no function " #name " (an older driver library?)";   \
    return false;                                                              \
  }
  ZELSQL_EXPORTS(ZELSQL_FIND)
#undef ZELSQL_FIND
  return true;
}

std::string Message(const Flat& f, void* handle, ZELResult rc) {
  int32_t length = 0;
  if (f.ZELBase_GetErrorMessageLength(handle, rc, &length) != 0 || length <= 0) return "";
  // One unit more than the length, all zero, keeps the text terminated: a length of 5 gives 6
  // units.
  std::vector<unsigned short> text(static_cast<size_t>(length) + 1, 0);
  if (f.ZELBase_GetErrorMessage(handle, rc, text.data()) != 0) return "";
  return Utf16ToUtf8(text.data());
}

}  // namespace zelsql
