// Throwaway TLS material and servers for the connection tests: CAs and certificates made with
// the openssl program in a folder of the test's own, and local servers started on them.
// Depends on GoogleTest (set-up failures are test failures) and scripts/local-server.
#pragma once

#include <string>
#include <vector>

namespace conntest {

class TlsFolder {
 public:
  // dir is emptied and made again; every command's output goes to dir/setup.log.
  explicit TlsFolder(const std::string &dir);
  const std::string &dir() const { return dir_; }
  std::string path(const std::string &name) const { return dir_ + "/" + name; }

  // Runs command in the folder; false, with a test failure naming the log, when it fails.
  bool Shell(const std::string &command) const;
  void Write(const std::string &name, const std::string &text) const;

  // Self-signed CAs name.pem / name.key, with commonName "cn name".
  bool MakeCas(const std::vector<std::string> &names, const std::string &cn) const;
  // name.pem / name.key signed by ca.pem, for subject CN with the given extension lines.
  struct Cert {
    std::string name;
    std::string subject;
    std::string extensions;
  };
  bool MakeCerts(const std::vector<Cert> &certs) const;

 private:
  std::string dir_;
};

struct TlsServer {
  std::string dir;
  unsigned port = 0;  // 0: it did not start
  std::string password;  // of the server's test user
};

// A local server in folder/name presenting cert.pem and cert.key, trusting ca.pem; extra server
// options after them; initSql, when not empty, is a file of SQL for its init file. One retry: a
// random port can be taken between the script's check and the bind.
TlsServer StartTlsServer(const TlsFolder &folder, const std::string &name, const std::string &cert,
                         const std::string &extra = "", const std::string &initSql = "");
void StopTlsServer(const TlsFolder &folder, const TlsServer &server);

}  // namespace conntest
