// The installed package as its users meet it: `cmake --install` into a temporary prefix, then a
// program of its own built with find_package and one with pkg-config, the installed examples,
// all run on the test server, and the installed zelsql; the Debian packages checked by lintian
// and installed with dpkg into a throwaway root, their file lists, dependencies, pkg-config file
// and the programs in them checked.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "testenv.h"

namespace {

// Runs a shell command line; its status, and standard output and error together in *output.
int Shell(const std::string& command, std::string* output) {
  output->clear();
  FILE* pipe = popen(("(" + command + ") 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output->append(buffer, n);
  int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The test server for the outside programs, as environment assignments.
std::string ServerEnv() {
  const auto& s = zeltest::server();
  return "ZEL_HOST=" + Quote(s.host) + " ZEL_PORT=" + std::to_string(s.port) +
         " ZEL_USER=" + Quote(s.user) + " ZEL_PASSWORD=" + Quote(s.password) +
         " ZEL_DATABASE=" + Quote(s.database) + " ZELSQL_PASSWORD=" + Quote(s.password);
}

std::string ZelsqlFlags() {
  const auto& s = zeltest::server();
  return " -h " + Quote(s.host) + " -P " + std::to_string(s.port) + " -u " + Quote(s.user) +
         " -D " + Quote(s.database) + " ";
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/zelpackage.XXXXXX";
    path = mkdtemp(pattern) ? pattern : "";
  }
  ~TempDir() {
    std::string ignored;
    if (!path.empty()) Shell("rm -rf " + Quote(path), &ignored);
  }
  std::string path;
};

const std::string kLib = ZEL_PACKAGE_LIBDIR;
const std::string kVersion = ZEL_PACKAGE_VERSION;

TEST(Package, InstallAndBuildOutsideProjectsBothWays) {
  TempDir tmp;
  ASSERT_FALSE(tmp.path.empty());
  const std::string prefix = tmp.path + "/prefix";
  std::string out;
  ASSERT_EQ(0, Shell("cmake --install " + Quote(zeltest::binaryDir()) + " --prefix " +
                         Quote(prefix),
                     &out))
      << out;
  for (const std::string& file :
       {kLib + "/libzelmysql.so." + kVersion, kLib + "/libzelmysql.so.1", kLib + "/libzelmysql.so",
        std::string("include/zel/zel.h"), std::string("include/zel/zeltypes.h"),
        std::string("include/zel/sqldriver.h"), std::string("bin/zelsql"),
        std::string("share/man/man1/zelsql.1.gz"), kLib + "/pkgconfig/zelmysql.pc",
        std::string("share/doc/libzelmysql1/copyright"),
        std::string("share/doc/libzelmysql1/changelog.gz"),
        std::string("share/doc/libzelmysql-dev/copyright"),
        std::string("share/doc/zelsql/copyright"),
        std::string("share/doc/libzelmysql-dev/examples/cflat/cflat.c"),
        std::string("share/doc/libzelmysql-dev/examples/objhost/objhost.cpp"),
        kLib + "/cmake/zelmysql/zelmysqlConfig.cmake",
        kLib + "/cmake/zelmysql/zelmysqlConfigVersion.cmake"}) {
    EXPECT_TRUE(Exists(prefix + "/" + file)) << file;
  }

  EXPECT_FALSE(Exists(prefix + "/share/man/man1/zelsql.1")) << "only the gzipped man page";
  // The prefix is written into the .pc file as the install gave it.
  std::ifstream pc(prefix + "/" + kLib + "/pkgconfig/zelmysql.pc");
  std::string firstLine;
  std::getline(pc, firstLine);
  EXPECT_EQ("prefix=" + prefix, firstLine);
  ASSERT_EQ(0, Shell("PKG_CONFIG_PATH=" + Quote(prefix + "/" + kLib + "/pkgconfig") +
                         " pkg-config --cflags --libs zelmysql",
                     &out))
      << out;
  EXPECT_EQ("-I" + prefix + "/include -L" + prefix + "/" + kLib + " -lzelmysql \n", out);
  ASSERT_EQ(0, Shell("zcat " + Quote(prefix + "/share/doc/zelsql/changelog.gz"), &out)) << out;
  EXPECT_EQ(0u, out.find("zelmysql (" + kVersion + ") ")) << "the newest entry is this version";

  struct Case {
    const char* name;
    std::string build;
    std::string program;
  };
  const std::string outside = ZEL_PACKAGE_OUTSIDE_DIR;
  const Case cases[] = {
      {"find_package",
       "cmake -S " + Quote(outside) + " -B " + Quote(tmp.path + "/cm") +
           " -DCMAKE_PREFIX_PATH=" + Quote(prefix) + " >/dev/null && cmake --build " +
           Quote(tmp.path + "/cm"),
       tmp.path + "/cm/app"},
      {"pkg-config",
       "mkdir -p " + Quote(tmp.path + "/pc") + " && cp " + Quote(outside + "/app.c") + " " +
           Quote(outside + "/Makefile") + " " + Quote(tmp.path + "/pc") +
           " && PKG_CONFIG_PATH=" + Quote(prefix + "/" + kLib + "/pkgconfig") + " make -C " +
           Quote(tmp.path + "/pc"),
       tmp.path + "/pc/app"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(0, Shell(c.build, &out)) << out;
    // No LD_LIBRARY_PATH: the program finds the library by its own run path.
    EXPECT_EQ(0, Shell("env -u LD_LIBRARY_PATH " + ServerEnv() + " " + Quote(c.program), &out))
        << out;
    EXPECT_EQ("version " + kVersion + " answer 42\n", out);
  }

  // The examples as the -dev package's doc folder holds them, built on their own against the
  // prefix and run.
  const std::string examples = prefix + "/share/doc/libzelmysql-dev/examples";
  ASSERT_EQ(0, Shell("cmake -S " + Quote(examples) + " -B " + Quote(tmp.path + "/ex") +
                         " -DCMAKE_PREFIX_PATH=" + Quote(prefix) + " >/dev/null && cmake --build " +
                         Quote(tmp.path + "/ex"),
                     &out))
      << out;
  EXPECT_EQ(0, Shell("env -u LD_LIBRARY_PATH " + ServerEnv() + " " + Quote(tmp.path + "/ex/cflat/cflat"),
                     &out))
      << out;
  EXPECT_NE(std::string::npos, out.find("notebook")) << out;
  EXPECT_EQ(0, Shell("env -u LD_LIBRARY_PATH " + ServerEnv() + " " +
                         Quote(tmp.path + "/ex/objhost/objhost"),
                     &out))
      << out;

  // The installed zelsql finds the installed library beside it.
  EXPECT_EQ(0, Shell("env -u LD_LIBRARY_PATH " + ServerEnv() + " " + Quote(prefix + "/bin/zelsql") +
                         ZelsqlFlags() + "-N --batch -e 'SELECT 6 * 7'",
                     &out))
      << out;
  EXPECT_EQ("42\n", out);
}

TEST(Package, DebianPackagesInstallIntoAThrowawayRoot) {
  TempDir tmp;
  ASSERT_FALSE(tmp.path.empty());
  std::string out;
  ASSERT_EQ(0, Shell("cpack --config " + Quote(zeltest::binaryDir() + "/CPackConfig.cmake") +
                         " -B " + Quote(tmp.path + "/deb"),
                     &out))
      << out;
  const std::string deb = tmp.path + "/deb/";
  struct Package {
    std::string file;
    std::string depends;   // part of its Depends line
    std::string contents;  // a file it holds
  };
  const Package packages[] = {
      {"libzelmysql1_" + kVersion + "_amd64.deb", "libmariadb3",
       "./usr/" + kLib + "/libzelmysql.so." + kVersion},
      {"libzelmysql-dev_" + kVersion + "_amd64.deb", "libzelmysql1 (= " + kVersion + ")",
       "./usr/" + kLib + "/pkgconfig/zelmysql.pc"},
      {"zelsql_" + kVersion + "_amd64.deb", "libzelmysql1 (= " + kVersion + ")",
       "./usr/share/man/man1/zelsql.1"},
  };
  for (const Package& p : packages) {
    SCOPED_TRACE(p.file);
    ASSERT_EQ(0, Shell("dpkg-deb --field " + Quote(deb + p.file) + " Depends", &out)) << out;
    EXPECT_NE(std::string::npos, out.find(p.depends)) << out;
    ASSERT_EQ(0, Shell("dpkg-deb --contents " + Quote(deb + p.file), &out)) << out;
    EXPECT_NE(std::string::npos, out.find(p.contents)) << out;
  }

  // lintian finds nothing to say at its default level (errors and warnings); it warns when run as
  // root, which goes to standard error alone.
  ASSERT_EQ(0, Shell("lintian --fail-on error,warning " + Quote(deb) + "*.deb 2>/dev/null", &out))
      << out;
  EXPECT_EQ("", out);
  // The ldconfig trigger, and no maintainer script doing its work.
  ASSERT_EQ(0, Shell("dpkg-deb --info " + Quote(deb + packages[0].file), &out)) << out;
  EXPECT_NE(std::string::npos, out.find(" triggers ")) << out;
  EXPECT_EQ(std::string::npos, out.find("postinst")) << out;

  // A dpkg database of its own; the dependencies live on the real system, and the maintainer
  // scripts' ldconfig is a no-op so nothing outside the root changes.
  const std::string root = tmp.path + "/root";
  ASSERT_EQ(0, Shell("mkdir -p " + Quote(root + "/var/lib/dpkg/info") + " " +
                         Quote(root + "/var/lib/dpkg/updates") + " " + Quote(tmp.path + "/bin") +
                         " && touch " + Quote(root + "/var/lib/dpkg/status") +
                         " && printf '#!/bin/sh\\nexit 0\\n' > " + Quote(tmp.path + "/bin/ldconfig") +
                         " && chmod +x " + Quote(tmp.path + "/bin/ldconfig"),
                     &out))
      << out;
  ASSERT_EQ(0, Shell("PATH=" + Quote(tmp.path + "/bin") + ":$PATH dpkg --root=" + Quote(root) +
                         " --log=/dev/null --force-depends --force-script-chrootless"
                         " --force-not-root -i " + Quote(deb) + "*.deb",
                     &out))
      << out;
  ASSERT_EQ(0, Shell("dpkg --root=" + Quote(root) + " -L zelsql libzelmysql1 libzelmysql-dev", &out))
      << out;
  EXPECT_NE(std::string::npos, out.find("/usr/bin/zelsql")) << out;
  EXPECT_NE(std::string::npos, out.find("/usr/include/zel/zel.h")) << out;
  EXPECT_NE(std::string::npos, out.find("/usr/" + kLib + "/libzelmysql.so.1")) << out;
  EXPECT_NE(std::string::npos, out.find("/usr/share/doc/libzelmysql-dev/examples/cflat/cflat.c"))
      << out;
  // prefix=/usr, so pkg-config leaves out the system's include and library folders.
  ASSERT_EQ(0, Shell("PKG_CONFIG_PATH=" + Quote(root + "/usr/" + kLib + "/pkgconfig") +
                         " pkg-config --cflags --libs zelmysql",
                     &out))
      << out;
  EXPECT_EQ("-lzelmysql \n", out);
  // The packaged zelsql with the packaged library, on the test server.
  EXPECT_EQ(0, Shell("env LD_LIBRARY_PATH=" + Quote(root + "/usr/" + kLib) + " " + ServerEnv() +
                         " " + Quote(root + "/usr/bin/zelsql") + ZelsqlFlags() +
                         "-N --batch -e 'SELECT 6 * 7'",
                     &out))
      << out;
  EXPECT_EQ("42\n", out);
}

}  // namespace
