// What every test needs to know about its surroundings: the shared test server, the client
// library's file name and the built driver library. Depends on nothing of the product.
#pragma once

#include <string>

namespace zeltest {

struct ServerInfo {
  std::string host;
  unsigned port = 0;
  std::string user;
  std::string password;
  std::string database;
  std::string socket;
};

// From ZEL_TEST_HOST/PORT/USER/PASSWORD/DATABASE/SOCKET when set, else from the file named by
// ZEL_TEST_SERVER_FILE (or the build's default), which the server fixture writes.
const ServerInfo& server();

// The client library's file name: ZEL_TEST_CLIENT_LIBRARY, else "libmariadb.so.3".
std::string clientLibrary();

// Full path of the built driver library (libzelmysql.so): ZEL_TEST_LIBRARY, else the build's.
std::string driverLibrary();

// Folders of the source tree and the build tree.
std::string sourceDir();
std::string binaryDir();

// UTF-16 from ASCII/UTF-8 text and back, for tests that talk to the wide interfaces.
std::u16string u16(const std::string& utf8);
std::string utf8(const char16_t* text);
std::string utf8(const unsigned short* text);

// Upper-case hexadecimal of bytes, as SQL's X'...' literals take them.
std::string hex(const std::string& bytes);
// Every byte value once: 0 to 255, or 255 down to 0.
std::string everyByte(bool down);

}  // namespace zeltest
