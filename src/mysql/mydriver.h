// The MySQL driver object, the one the exported entry function hands out: it makes connections.
// Depends on myrepl.h and zel/sqldriver.h.
#ifndef ZEL_MYSQL_MYDRIVER_H
#define ZEL_MYSQL_MYDRIVER_H

#include <stdint.h>

#include "myrepl.h"
#include "zel/sqldriver.h"

class MYSQLDriver : public SQLDriver {
 public:
  MYSQLDriver();
  virtual ~MYSQLDriver();

  SQLResult QueryInterface(const GUID &riid, void **ppv) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  SQLResult getSQLConnection(SQLConnection **ppConn) override;
  SQLResult setOption(eSQLDriverOption eDrvOption, LONGP lValue) override;
  SQLResult getOption(eSQLDriverOption eDrvOption, pLONGP plValue, short iMaxLen,
                      short *piLen) override;

  int32_t iRefCount;
  char szUserVersion[10];  // declared interface version, at most 9 characters
  // The GTIDs this driver's writing sessions reached (ReplicaWaitTimeout); one reference.
  ReplicaPosition *pReplicaPosition;
};

#endif
