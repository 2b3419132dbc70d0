// The built driver reached as a host of the object interface reaches it, for the benchmarks.
// Header only; depends on the driver interface and the dynamic loader.
#pragma once

#include <dlfcn.h>

#include <string>

#include "zel/sqldriver.h"

namespace bench {

// dlopen of the driver's file, getSQLDriverMYSQL over the client library named clientFile, and
// "3.0" declared; null when any step fails (dlerror() tells a failed dlopen).
inline SQLDriver *LoadDriver(const char *pszLibrary,
                             const std::string &clientFile = "libmariadb.so.3") {
  void *lib = dlopen(pszLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!lib) return nullptr;
  auto entry = reinterpret_cast<TGetSQLDriver>(dlsym(lib, "getSQLDriverMYSQL"));
  std::string client = clientFile;
  SQLDriver *drv = nullptr;
  if (!entry || entry(&client[0], nullptr, &drv) != 0 || !drv) return nullptr;
  static char version[] = "3.0";
  if (drv->setOption(eDrvProductVersion, reinterpret_cast<LONGP>(version)) != 0) return nullptr;
  return drv;
}

}  // namespace bench
