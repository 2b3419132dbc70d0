// The flat interface's first call: finds a driver entry function in a module the process has
// already loaded, checks that its driver speaks interface version "3.0" and wraps it. Nothing
// here runs at library load: the client library is bound when the entry function runs.
#include <cstdlib>
#include <cstring>
#include <string>

#include <new>

#include "ZELConst.h"
#include "ZELLoaderError.h"
#include "Zel3Adapter.h"
#include "platform.h"
#include "wideutils.h"
#include "zel/zel.h"

namespace {

constexpr char kInterfaceVersion[] = "3.0";
constexpr short kVersionBufferSize = 128;

ZELResult fail(ZELResult rc, unsigned short* errorMessage) {
  // The host's buffer has no size, so it only ever gets an empty text; the message of a module,
  // entry or version failure is kept for the thread (ZELLoaderError.h).
  ZELError* error = new ZELError();
  if (errorMessage != nullptr) error->getErrorMessage(rc, errorMessage);
  delete error;
  return rc;
}

// A property's value as the host wrote it, for a message.
std::string Shown(const unsigned short* value) {
  char* utf8 = PWCharToPUTF8(value);
  std::string text = "\"" + std::string(utf8 != nullptr ? utf8 : "") + "\"";
  std::free(utf8);
  return text;
}

// The dynamic loader's reason after the step's own words, when it gave one.
std::string WithReason(std::string message) {
  const char* reason = GetLastModuleError();
  if (*reason != '\0') message += std::string(": ") + reason;
  return message;
}

}  // namespace

namespace {

ZELResult GetDriver(int32_t count, unsigned short** names, unsigned short** values,
                    unsigned short* ErrorMessage, void** DriverHandle) {
  SetLoaderError(0, "");
  ZELError* error = new ZELError();
  ZELProperties props(count, names, values, 0, nullptr, error);
  unsigned short* libraryName = nullptr;
  unsigned short* driverFunc = nullptr;
  unsigned short* vendorLib = nullptr;
  ZELResult rc = props.getRequiredWideString(ZELPropertyNames::LIBRARY_NAME, &libraryName);
  if (rc == ZEL_OK) rc = props.getRequiredWideString(ZELPropertyNames::GET_DRIVER_FUNC, &driverFunc);
  if (rc == ZEL_OK) rc = props.getRequiredWideString(ZELPropertyNames::VENDOR_LIBWIN64, &vendorLib);
  delete error;
  if (rc != ZEL_OK) return fail(rc, ErrorMessage);
  unsigned short* resourceFile = props.getWideString(ZELPropertyNames::ERROR_RESOURCE_FILE);

  // Only a module already in the process: a null name would mean the main program, so a name
  // that does not convert is simply not found.
  char* narrow = PWCharToPChar(libraryName);
  HMODULE module = narrow != nullptr ? GetModuleHandleA(narrow) : nullptr;
  std::free(narrow);
  if (module == nullptr) {
    SetLoaderError(ZEL_ERR_NOTLOADED,
                   WithReason("LibraryName " + Shown(libraryName) +
                              ": no module of that name is loaded in this process (the loader "
                              "loads none; the host loads the driver library first)"));
    return fail(ZEL_ERR_NOTLOADED, ErrorMessage);
  }

  narrow = PWCharToPChar(driverFunc);
  auto entry = reinterpret_cast<TGetSQLDriver>(narrow ? GetProcAddress(module, narrow) : nullptr);
  std::free(narrow);
  if (entry == nullptr) {
    SetLoaderError(ZEL_ERR_NOTLOADED, WithReason("GetDriverFunc " + Shown(driverFunc) +
                                                 ": no function of that name in " +
                                                 Shown(libraryName)));
    return fail(ZEL_ERR_NOTLOADED, ErrorMessage);
  }

  char* vendorLibName = PWCharToPChar(vendorLib);
  char* resourceFileName = PWCharToPChar(resourceFile);
  SQLDriver* driver = nullptr;
  // What the entry function leaves here (our own driver: why the client library was refused).
  SetLastModuleError(nullptr);
  rc = entry(vendorLibName, resourceFileName, &driver);
  std::free(vendorLibName);
  std::free(resourceFileName);
  if (rc != ZEL_OK || driver == nullptr) {
    SetLoaderError(ZEL_ERR_NOTLOADED,
                   WithReason("the entry function " + Shown(driverFunc) + " failed with code " +
                              std::to_string(rc) + " for VendorLibWin64 " + Shown(vendorLib)));
    return fail(ZEL_ERR_NOTLOADED, ErrorMessage);
  }

  char version[kVersionBufferSize];
  std::memset(version, 0, sizeof version);
  short length = 0;
  driver->getOption(eDrvVersion, reinterpret_cast<pLONGP>(version), kVersionBufferSize, &length);
  version[kVersionBufferSize - 1] = '\0';
  rc = driver->setOption(eDrvProductVersion, reinterpret_cast<LONGP>(version));
  if (std::strcmp(version, kInterfaceVersion) != 0) {
    rc = SetLoaderError(ZEL_ERR_VERSIONMISMATCH, "the driver of " + Shown(driverFunc) +
                                                     " speaks interface version \"" + version +
                                                     "\", not \"" + kInterfaceVersion + "\"");
  }
  // A refused driver would otherwise be lost: nothing else holds it.
  if (rc == ZEL_OK && DriverHandle == nullptr) rc = ZEL_ERR_NOMEMORY;
  if (rc != ZEL_OK) {
    driver->Release();
    return fail(rc, ErrorMessage);
  }
  *DriverHandle = static_cast<ZELDriver*>(new ZEL3Driver(driver, driverFunc));
  return ZEL_OK;
}

}  // namespace

extern "C" ZEL_EXPORT ZELResult ZELLoader_GetDriver(int32_t count, unsigned short** names,
                                                    unsigned short** values,
                                                    unsigned short* ErrorMessage,
                                                    void** DriverHandle) {
  // No exception crosses into the host: a failed allocation answers 2.
  try {
    return GetDriver(count, names, values, ErrorMessage, DriverHandle);
  } catch (const std::bad_alloc&) {
    return ZEL_ERR_NOMEMORY;
  }
}

extern "C" ZEL_EXPORT ZELResult ZELLoader_GetLibraryVersion(int32_t* major, int32_t* minor,
                                                           int32_t* patch) {
  if (major != nullptr) *major = ZEL_VERSION_MAJOR;
  if (minor != nullptr) *minor = ZEL_VERSION_MINOR;
  if (patch != nullptr) *patch = ZEL_VERSION_PATCH;
  return ZEL_OK;
}
