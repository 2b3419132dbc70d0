// A stand-in for the client library's mysql_real_escape_string, byte for byte what MariaDB
// Connector/C writes (mysql_cset_escape_slashes, or mysql_cset_escape_quotes under
// NO_BACKSLASH_ESCAPES), with the character sets it consults: latin1, utf8mb4 and gbk. Lets
// the marker fuzz target assemble statements without loading the library. Depends on the client
// header (types only).
#pragma once

#include <mysql.h>

namespace escape_standin {

// The character sets a fuzz input can pick; index 0 latin1, 1 utf8mb4, 2 gbk.
const MARIADB_CHARSET_INFO *Charset(unsigned index);

unsigned long STDCALL RealEscapeString(MYSQL *mysql, char *to, const char *from,
                                       unsigned long length);

}  // namespace escape_standin
