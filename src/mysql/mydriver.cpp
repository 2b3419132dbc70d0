// The exported entry function and the MySQL driver object.
#include <string.h>

#include <mutex>
#include <new>

#include "mydriver.h"
#include "myconn.h"
#include "mylib.h"

namespace {

// The interface version this library speaks; users must declare the same.
const char kInterfaceVersion[] = "3.0";

}  // namespace

// SQLInit has to succeed before a driver is made, and its error code is passed on as it is. Both
// later failures set *ppDrvr to null, so the caller is not left with a stale pointer.
extern "C" ZEL_EXPORT SQLResult getSQLDriverMYSQL(char *pszVendorLib, char *pszResFile,
                                                  SQLDriver **ppDrvr) {
  if (!ppDrvr) return ZEL_ERR_INVALIDHNDL;
  SQLResult rc = SQLInit(pszVendorLib, pszResFile);
  if (rc != ZEL_OK) {
    *ppDrvr = nullptr;
    return rc;
  }
  MYSQLDriver *pDriver = new (std::nothrow) MYSQLDriver();
  if (!pDriver) {
    *ppDrvr = nullptr;
    return ZEL_ERR_NOMEMORY;
  }
  // The constructor starts the count at 0, so this is the caller's reference; one matching Release
  // deletes the driver.
  pDriver->AddRef();
  *ppDrvr = pDriver;
  return ZEL_OK;
}

MYSQLDriver::MYSQLDriver() : iRefCount(0), pReplicaPosition(ReplicaPosition::create()) {
  szUserVersion[0] = 0;
}

MYSQLDriver::~MYSQLDriver() {
  if (pReplicaPosition) pReplicaPosition->release();
}

SQLResult MYSQLDriver::QueryInterface(const GUID &riid, void **ppv) {
  (void)riid;
  (void)ppv;
  return ZEL_OK;
}

uint32_t MYSQLDriver::AddRef() { return static_cast<uint32_t>(++iRefCount); }

uint32_t MYSQLDriver::Release() {
  // Kept in a local because iRefCount is gone once the object is deleted.
  int32_t iCount = --iRefCount;
  if (iCount == 0) delete this;
  return static_cast<uint32_t>(iCount);
}

SQLResult MYSQLDriver::getSQLConnection(SQLConnection **ppConn) {
  // The constructor leaves szUserVersion empty, so setOption with eDrvProductVersion and the text
  // "3.0" must come before the first connection.
  if (strcmp(szUserVersion, kInterfaceVersion) != 0) return ZEL_ERR_VERSIONMISMATCH;
  // The constructor cannot return an error, so a ReplicaPosition it could not get is reported
  // here, as out of memory.
  if (!ppConn || !pReplicaPosition) return ZEL_ERR_NOMEMORY;
  MYSQLConnection *pConn = new (std::nothrow) MYSQLConnection();
  if (!pConn) return ZEL_ERR_NOMEMORY;
  pConn->AddRef();
  pConn->setOption(eConnBlobSize, 1024);
  // Read-your-writes spans the connections of one driver object.
  pConn->setReplicaPosition(pReplicaPosition);
  *ppConn = pConn;
  return ZEL_OK;
}

SQLResult MYSQLDriver::setOption(eSQLDriverOption eDrvOption, LONGP lValue) {
  switch (eDrvOption) {
    case eDrvProductVersion: {
      const char *pszVersion = reinterpret_cast<const char *>(lValue);
      if (!pszVersion) return ZEL_ERR_INVALIDPARAM;
      // A longer text is cut; it can never equal the version we speak.
      strncpy(szUserVersion, pszVersion, sizeof szUserVersion - 1);
      // strncpy writes no terminator when the source has 9 or more characters, so the tenth byte
      // is set by hand.
      szUserVersion[sizeof szUserVersion - 1] = 0;
      return ZEL_OK;
    }
    case eDrvReserved3:
      return ZEL_OK;
    default:
      return ZEL_ERR_NOTSUPPORTED;
  }
}

SQLResult MYSQLDriver::getOption(eSQLDriverOption eDrvOption, pLONGP plValue, short iMaxLen,
                                 short *piLen) {
  if (eDrvOption != eDrvVersion) return ZEL_ERR_NOTSUPPORTED;
  short iLen = 0;
  // sizeof counts the terminator, so for "3.0" the test is iMaxLen > 3; 4 bytes are copied and a
  // length of 3 is reported. With a smaller limit plValue is not written and the answer is still
  // ZEL_OK, so a caller must look at the length.
  if (iMaxLen > static_cast<short>(sizeof kInterfaceVersion - 1)) {
    if (!plValue) return ZEL_ERR_NOMEMORY;
    memcpy(plValue, kInterfaceVersion, sizeof kInterfaceVersion);
    iLen = static_cast<short>(sizeof kInterfaceVersion - 1);
  }
  if (piLen) *piLen = iLen;
  return ZEL_OK;
}
