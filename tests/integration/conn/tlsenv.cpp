/*
 * Builds certificates and local servers for the connection tests by running shell commands and
 * reading back the files they leave. MakeCas comes before MakeCerts, which signs with the ca.pem
 * and ca.key found in the folder, and StartTlsServer then passes those files to the server script.
 * The folder on disk is the shared state: commands run inside it and append to one setup.log. The
 * script reports through server.env, from which the port and password are taken.
 */
#include "tlsenv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace conntest {

TlsFolder::TlsFolder(const std::string &dir) : dir_(dir) {
  EXPECT_EQ(std::system(("rm -rf " + dir_ + " && mkdir -p " + dir_).c_str()), 0) << dir_;
}

bool TlsFolder::Shell(const std::string &command) const {
  // The redirection names dir_ again after the cd into it, so dir must be absolute. It goes
  // unquoted into the shell and can hold no spaces.
  std::string line = "cd " + dir_ + " && " + command + " >>" + dir_ + "/setup.log 2>&1";
  int rc = std::system(line.c_str());
  EXPECT_EQ(rc, 0) << command << " (see " << dir_ << "/setup.log)";
  return rc == 0;
}

void TlsFolder::Write(const std::string &name, const std::string &text) const {
  std::ofstream(path(name)) << text;
}

bool TlsFolder::MakeCas(const std::vector<std::string> &names, const std::string &cn) const {
  Write("ca.cnf",
        "[req]\ndistinguished_name = dn\nprompt = no\n[dn]\nCN = " + cn + "\n"
        "[v3_ca]\nbasicConstraints = critical,CA:TRUE\nkeyUsage = critical,keyCertSign,cRLSign\n"
        "subjectKeyIdentifier = hash\n");
  // The CAs share one subject but get a key of their own, so a certificate signed by one does not
  // verify against another.
  for (const std::string &ca : names)
    if (!Shell("openssl req -x509 -config ca.cnf -extensions v3_ca -newkey rsa:2048 -nodes "
               "-days 2 -keyout " + ca + ".key -out " + ca + ".pem"))
      return false;
  return true;
}

bool TlsFolder::MakeCerts(const std::vector<Cert> &certs) const {
  for (const Cert &c : certs) {
    Write(c.name + ".ext", "basicConstraints = CA:FALSE\n" + c.extensions);
    if (!Shell("openssl req -new -newkey rsa:2048 -nodes -subj /CN=" + c.subject + " -keyout " +
               c.name + ".key -out " + c.name + ".csr") ||
        !Shell("openssl x509 -req -in " + c.name + ".csr -CA ca.pem -CAkey ca.key " +
               "-CAcreateserial -days 2 -extfile " + c.name + ".ext -out " + c.name + ".pem"))
      return false;
  }
  return true;
}

TlsServer StartTlsServer(const TlsFolder &folder, const std::string &name, const std::string &cert,
                         const std::string &extra, const std::string &initSql) {
  TlsServer s;
  s.dir = folder.path(name);
  // Without its certificates nothing would start.
  if (::testing::Test::HasFatalFailure()) return s;
  // extra is appended directly to the key path, so it must begin with a space.
  const std::string start =
      (initSql.empty() ? "" : "ZEL_LOCAL_SERVER_INIT=" + initSql + " ") + ZEL_LOCAL_SERVER +
      " start " + s.dir + " -- --ssl-ca=" + folder.path("ca.pem") + " --ssl-cert=" +
      folder.path(cert + ".pem") + " --ssl-key=" + folder.path(cert + ".key") + extra;
  // The first attempt bypasses Shell so that its failure is not yet a test failure; the retry goes
  // through Shell, which records one.
  if (std::system((start + " >>" + folder.path("setup.log") + " 2>&1").c_str()) != 0 &&
      !folder.Shell(start))
    return s;
  std::ifstream in(s.dir + "/server.env");
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    // Comparing the first eq characters matches the whole key: "ZEL_TEST_PORT=3307" has eq 13 and
    // gives port 3307, while a longer key does not match.
    if (line.compare(0, eq, "ZEL_TEST_PORT") == 0)
      s.port = static_cast<unsigned>(std::stoul(line.substr(eq + 1)));
    else if (line.compare(0, eq, "ZEL_TEST_PASSWORD") == 0)
      s.password = line.substr(eq + 1);
  }
  return s;
}

void StopTlsServer(const TlsFolder &folder, const TlsServer &server) {
  if (!server.dir.empty()) folder.Shell(std::string(ZEL_LOCAL_SERVER) + " stop " + server.dir);
}

}  // namespace conntest
