// What the parameter tests add to the shared object-interface helpers: connections on a given
// character set and database, parameter setters of the command, the bytes of a row's value, and
// a database of this test process for procedures whose names the examples fix.
// Depends on objenv.h (the test support) and zel/sqldriver.h.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "objenv.h"

namespace partest {

using namespace objenv::trace;
using objenv::Cursor;
using objenv::Profile;
using objenv::Profiles;
using objenv::TraceLog;
using objenv::Unique;
using objenv::Wide;

inline SQLDriver *Driver() { return objenv::SharedDriver(); }

// A database of this process (created on first use, dropped at exit), for objects whose names
// the tests cannot make unique.
const std::string &OwnDatabase();

struct Connection : objenv::Connection {
  // On the shared server. charset "" sets none (ANSI texts, latin1); "utf8" makes the connection
  // a Unicode one. database "" is the server's test database.
  SQLResult Connect(const std::string &charset, const std::string &database = "") {
    return Open(charset, database);
  }
  // "utf8" for a Unicode profile, none for an ANSI one.
  SQLResult Connect(const objenv::Profile &profile, const std::string &database = "") {
    return Open(profile.unicode ? "utf8" : "", database, profile);
  }
};

struct Command : objenv::Command {
  using objenv::Command::Command;
  // Runs sql and fails the test unless it returns 0.
  void Ok(const std::string &sql);

  // setParameter with the caller's buffer.
  SQLResult Set(unsigned short n, unsigned short type, const void *value, uint32_t length,
                STMTParamType dir = paramIN, unsigned short sub = 0, int32_t precision = 0,
                int32_t scale = 0) {
    return p->setParameter(n, 0, dir, type, sub, precision, scale, length,
                           const_cast<void *>(value), 0);
  }
  SQLResult SetNull(unsigned short n, unsigned short type, STMTParamType dir = paramIN) {
    static int64_t zero[8] = {};
    return p->setParameter(n, 0, dir, type, 0, 0, 0, sizeof zero, zero, 1);
  }
  SQLResult SetInt(unsigned short n, int32_t v, STMTParamType dir = paramIN) {
    return Set(n, ltINT32, &v, sizeof v, dir);
  }
  SQLResult SetText(unsigned short n, const std::string &s, STMTParamType dir = paramIN) {
    return Set(n, ltSTRING, s.c_str(), static_cast<uint32_t>(s.size() + 1), dir);
  }
  SQLResult SetBytes(unsigned short n, const std::string &b, unsigned short type = ltBLOB) {
    return Set(n, type, b.data(), static_cast<uint32_t>(b.size()));
  }
};

// The current row's value of a column as bytes: getBlob for ltBLOB, UTF-8 of wide text, the
// decimal text of integers, else the narrow text.
std::string Bytes(SQL5Cursor *cur, unsigned short column, bool *isNull = nullptr);

}  // namespace partest
