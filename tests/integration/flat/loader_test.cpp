// The loader: every refusal with its code, an empty buffer text and an untouched handle, the
// thread's loader message of the module, entry and version failures, and what reaches the entry
// function. The real driver shows what it can; a fake entry function
// (tests/fixtures/fakedriver) shows a failing entry, a wrong version and a refused declaration.
#include <dlfcn.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

#include "fakedriver.h"
#include "flatenv.h"

namespace flattest {
namespace {

const std::string kFakeDir = ZEL_FAKEDRIVER_DIR;
const std::string kFakeClientDir = ZEL_FAKECLIENT_DIR;

const FakeDriverCall& FakeState() {
  static FakeDriverStateFn state = [] {
    void* lib = dlopen((kFakeDir + "/libzelfakedriver.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(nullptr, lib) << dlerror();
    return reinterpret_cast<FakeDriverStateFn>(lib ? dlsym(lib, "fakeDriverState") : nullptr);
  }();
  return *state();
}

// The loader's properties for the fake entry function; vendor tells the fake how to answer.
void FakeProps(Props& p, const std::string& vendor) {
  FakeState();
  p.Set("LibraryName", "libzelfakedriver.so");
  p.Set("GetDriverFunc", "getSQLDriverFAKE");
  p.Set("VendorLibWin64", vendor);
}

struct Outcome {
  ZELResult rc;
  void* handle;
  unsigned short firstUnit;
  std::string message;  // the loader's message for rc, read through the null handle
};

// The loader's message for rc in the two calls on the null handle; reading consumes it.
std::string LoaderMessage(ZELResult rc) {
  int32_t length = -1;
  ZELResult lengthRc = F().ZELBase_GetErrorMessageLength(nullptr, rc, &length);
  EXPECT_EQ(length > 0 ? rc : 0, lengthRc);
  std::vector<unsigned short> text(static_cast<size_t>(length > 0 ? length : 0) + 1, '?');
  ZELResult textRc = F().ZELBase_GetErrorMessage(nullptr, rc, text.data());
  EXPECT_EQ(lengthRc, textRc);
  EXPECT_EQ(0, text[static_cast<size_t>(length > 0 ? length : 0)]);
  return Narrow(text.data());
}

Outcome Load(int32_t count, unsigned short** names, unsigned short** values) {
  unsigned short message[16];
  message[0] = '?';
  void* handle = reinterpret_cast<void*>(0x1);
  ZELResult rc = F().ZELLoader_GetDriver(count, names, values, message, &handle);
  return {rc, handle, message[0], rc != 0 ? LoaderMessage(rc) : ""};
}

Outcome Load(Props& p) { return Load(p.Count(), p.Names(), p.Values()); }

void ExpectRefused(const Outcome& o, ZELResult rc, const std::string& message = "") {
  EXPECT_EQ(rc, o.rc);
  EXPECT_EQ(reinterpret_cast<void*>(0x1), o.handle) << "the handle is not written";
  EXPECT_EQ(0, o.firstUnit) << "the buffer's text is empty";
  if (message.empty()) {
    EXPECT_EQ("", o.message) << "no loader message";
  } else {
    EXPECT_NE(std::string::npos, o.message.find(message)) << o.message;
  }
}

TEST(FlatLoader, MissingProperties) {
  struct Case {
    const char* name;
    std::vector<std::string> drop;
    ZELResult rc;
  };
  const Case cases[] = {
      {"no LibraryName", {"LibraryName"}, ZEL_ERR_NOLIBRARYNAME},
      {"no LibraryName, no GetDriverFunc", {"LibraryName", "GetDriverFunc"}, ZEL_ERR_NOLIBRARYNAME},
      {"no GetDriverFunc", {"GetDriverFunc"}, ZEL_ERR_NOGETDRIVERFUNC},
      {"no VendorLibWin64", {"VendorLibWin64"}, ZEL_ERR_NOVENDORLIB},
      {"nothing", {"LibraryName", "GetDriverFunc", "VendorLibWin64"}, ZEL_ERR_NOLIBRARYNAME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Props p;
    LoaderProps(p);
    for (const std::string& name : c.drop) p.Remove(name);
    ExpectRefused(Load(p), c.rc);
  }
  // A property present with a null value counts as missing.
  for (int missing = 0; missing < 3; ++missing) {
    SCOPED_TRACE(missing);
    Props p;
    LoaderProps(p);
    unsigned short** names = p.Names();
    unsigned short** values = p.Values();
    values[missing] = nullptr;
    ExpectRefused(Load(p.Count(), names, values), ZEL_ERR_NOLIBRARYNAME + missing);
  }
}

TEST(FlatLoader, ModuleEntryAndDriverFailures) {
  const int before = FakeState().calls;
  struct Case {
    const char* name;
    bool fake;
    std::string property, value;
    std::string message;  // the step and, where the dynamic loader gave one, its reason
  };
  const Case cases[] = {
      {"a module that exists on disk but is not loaded", true, "LibraryName",
       "libzelfakedriver_unloaded.so",
       "LibraryName \"libzelfakedriver_unloaded.so\": no module of that name is loaded in this "
       "process"},
      {"no module of that name at all", false, "LibraryName", "libzelnosuchdriver.so",
       "LibraryName \"libzelnosuchdriver.so\": no module of that name is loaded in this process "
       "(the loader loads none; the host loads the driver library first): libzelnosuchdriver.so: "
       "cannot open shared object file"},
      {"no entry function of that name", false, "GetDriverFunc", "getSQLDriverNOSUCH",
       "GetDriverFunc \"getSQLDriverNOSUCH\": no function of that name in \"libzelmysql.so"},
      {"the real entry cannot bind the client library", false, "VendorLibWin64",
       "libzelnosuchclient.so.9",
       "the entry function \"getSQLDriverMYSQL\" failed with code 22 for VendorLibWin64 "
       "\"libzelnosuchclient.so.9\": libzelnosuchclient.so.9: cannot open shared object file: No "
       "such file or directory"},
      {"the entry reports its own failure", true, "VendorLibWin64", "fail",
       "the entry function \"getSQLDriverFAKE\" failed with code"},
      {"a client library without a required function", false, "VendorLibWin64",
       kFakeClientDir + "/libfakeclient_no_mysql_real_query.so",
       "libfakeclient_no_mysql_real_query.so has no function mysql_real_query"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Props p;
    if (c.fake) {
      FakeProps(p, "3.0");
    } else {
      LoaderProps(p);
    }
    p.Set(c.property, c.value);
    ExpectRefused(Load(p), ZEL_ERR_NOTLOADED, c.message);
  }
  EXPECT_EQ(before + 1, FakeState().calls) << "only the failing entry was reached";
  EXPECT_EQ(0, FakeState().liveDrivers);
}

TEST(FlatLoader, AnotherClientLibraryWaitsForTheOpenConnections) {
  Session open;
  ASSERT_EQ(0, open.Open());
  Props p;
  LoaderProps(p);
  p.Set("VendorLibWin64", kFakeClientDir + "/libfakeclient.so");
  ExpectRefused(Load(p), ZEL_ERR_NOTLOADED,
                "the entry function \"getSQLDriverMYSQL\" failed with code 22 for VendorLibWin64 \"" +
                    kFakeClientDir + "/libfakeclient.so\": another client library is bound and");
}

TEST(FlatLoader, TheLoaderMessageBelongsToItsThreadAndItsLastCall) {
  Props bad;
  LoaderProps(bad);
  bad.Set("LibraryName", "libzelnosuchdriver.so");
  unsigned short buffer[4];
  void* handle = nullptr;
  ASSERT_EQ(ZEL_ERR_NOTLOADED,
            F().ZELLoader_GetDriver(bad.Count(), bad.Names(), bad.Values(), buffer, &handle));
  int32_t length = 0;
  // Another code, and another thread, find nothing.
  EXPECT_EQ(0, F().ZELBase_GetErrorMessageLength(nullptr, ZEL_ERR_VERSIONMISMATCH, &length));
  EXPECT_EQ(0, length);
  std::thread([&] {
    int32_t other = -1;
    EXPECT_EQ(0, F().ZELBase_GetErrorMessageLength(nullptr, ZEL_ERR_NOTLOADED, &other));
    EXPECT_EQ(0, other);
  }).join();
  EXPECT_EQ(ZEL_ERR_NOTLOADED, F().ZELBase_GetErrorMessageLength(nullptr, ZEL_ERR_NOTLOADED, &length));
  EXPECT_GT(length, 0);
  // A successful load drops the message of the failure before it.
  Props good;
  LoaderProps(good);
  Outcome o = Load(good);
  ASSERT_EQ(0, o.rc);
  EXPECT_EQ(0, F().ZELBase_GetErrorMessageLength(nullptr, ZEL_ERR_NOTLOADED, &length));
  EXPECT_EQ(0, length);
  EXPECT_EQ(0, F().ZELBase_Close(o.handle));
  // Read once: the second read is empty.
  ASSERT_EQ(ZEL_ERR_NOTLOADED,
            F().ZELLoader_GetDriver(bad.Count(), bad.Names(), bad.Values(), buffer, &handle));
  EXPECT_NE("", LoaderMessage(ZEL_ERR_NOTLOADED));
  EXPECT_EQ("", LoaderMessage(ZEL_ERR_NOTLOADED));
  // A missing property keeps no message, as before.
  bad.Remove("VendorLibWin64");
  ExpectRefused(Load(bad), ZEL_ERR_NOVENDORLIB);
}

TEST(FlatLoader, RefusedDriversAreReleased) {
  struct Case {
    const char* vendor;
    ZELResult rc;
  };
  // 3.1, a blank after 3.0, and no version at all fail the comparison; a refused declaration
  // is passed on rather than handing out a driver that cannot make connections.
  const Case cases[] = {{"3.1", ZEL_ERR_VERSIONMISMATCH},
                        {"3.0 ", ZEL_ERR_VERSIONMISMATCH},
                        {"", ZEL_ERR_VERSIONMISMATCH},
                        {"3.0;refuse", ZEL_ERR_NOTSUPPORTED}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vendor);
    Props p;
    FakeProps(p, c.vendor);
    const std::string version = std::string(c.vendor);
    ExpectRefused(Load(p), c.rc,
                  c.rc == ZEL_ERR_VERSIONMISMATCH
                      ? "the driver of \"getSQLDriverFAKE\" speaks interface version \"" +
                            version + "\", not \"3.0\""
                      : "");
    EXPECT_EQ(0, FakeState().liveDrivers);
  }
}

TEST(FlatLoader, WhatReachesTheEntryFunction) {
  struct Case {
    const char* name;
    std::optional<std::string> resourceFile;
  };
  const Case cases[] = {{"no ErrorResourceFile", std::nullopt},
                        {"an ErrorResourceFile", std::string("errors.res")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Property names match in any case.
    Props p{{"libraryname", "libzelfakedriver.so"},
            {"GETDRIVERFUNC", "getSQLDriverFAKE"},
            {"vendorlibwin64", "3.0"}};
    FakeState();
    if (c.resourceFile) p.Set("errorresourcefile", *c.resourceFile);
    Outcome o = Load(p);
    ASSERT_EQ(0, o.rc);
    EXPECT_EQ('?', o.firstUnit);
    EXPECT_EQ("3.0", std::string(FakeState().vendorLib));
    EXPECT_EQ(!c.resourceFile, FakeState().resFileNull != 0);
    if (c.resourceFile) {
      EXPECT_EQ(*c.resourceFile, std::string(FakeState().resFile));
    }
    EXPECT_EQ("3.0", std::string(FakeState().productVersion)) << "the version it reported";
    EXPECT_EQ(1, FakeState().liveDrivers);

    // The handle is a driver: its own version, and the fake's refusal to make connections.
    unsigned short version[8] = {};
    EXPECT_EQ(0, F().ZELDriver_GetVersion(o.handle, version, 7));
    EXPECT_EQ("3.0", Narrow(version));
    void* connection = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(ZEL_ERR_NOTSUPPORTED, F().ZELDriver_CreateConnection(o.handle, &connection));
    EXPECT_EQ(reinterpret_cast<void*>(0x1), connection);
    int32_t length = -1;
    EXPECT_EQ(0, F().ZELBase_GetErrorMessageLength(o.handle, ZEL_ERR_NOTSUPPORTED, &length));
    EXPECT_EQ(0, length);
    EXPECT_EQ(0, F().ZELBase_Close(o.handle));
    EXPECT_EQ(0, FakeState().liveDrivers);
  }
}

TEST(FlatLoader, TheRealDriverNeedsItsDeclaredVersion) {
  // Through the loader the version is declared, so connections can be made at once.
  Props p;
  LoaderProps(p);
  Outcome o = Load(p);
  ASSERT_EQ(0, o.rc);
  Handle driver, connection;
  driver.h = o.handle;
  EXPECT_EQ(0, F().ZELDriver_CreateConnection(driver, connection.Out()));
  EXPECT_NE(nullptr, connection.h);
  // After a success the null handle has no message.
  int32_t length = -1;
  EXPECT_EQ(0, F().ZELBase_GetErrorMessageLength(nullptr, ZEL_ERR_NOTLOADED, &length));
  EXPECT_EQ(0, length);
}

// A versioned library is one file under three names (libzelmysql.so, .so.1, .so.1.<minor>.<patch>):
// every one of them, bare or as a path, and a path to a link of its own elsewhere, finds the
// loaded library; a name of another file beside it does not.
TEST(FlatLoader, EveryNameOfTheVersionedLibraryFindsIt) {
  const std::string real = zeltest::driverLibrary();
  const std::string folder = real.substr(0, real.rfind('/') + 1);
  const std::string v = std::to_string(ZEL_VERSION_MAJOR) + "." +
                        std::to_string(ZEL_VERSION_MINOR) + "." + std::to_string(ZEL_VERSION_PATCH);
  char tmp[] = "/tmp/zelloader.XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(tmp));
  const std::string link = std::string(tmp) + "/libmydriver.so";
  ASSERT_EQ(0, symlink((folder + "libzelmysql.so.1").c_str(), link.c_str()));
  struct Case {
    std::string name;
    ZELResult rc;
  };
  const Case cases[] = {
      {"libzelmysql.so", 0},
      {"libzelmysql.so.1", 0},
      {"libzelmysql.so." + v, 0},
      {folder + "libzelmysql.so", 0},
      {folder + "libzelmysql.so.1", 0},
      {folder + "libzelmysql.so." + v, 0},
      {link, 0},
      {"libzelmysql.so.2", ZEL_ERR_NOTLOADED},
      {"libzelfakedriver_unloaded.so", ZEL_ERR_NOTLOADED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Props p;
    LoaderProps(p);
    p.Set("LibraryName", c.name);
    Outcome o = Load(p);
    EXPECT_EQ(c.rc, o.rc);
    if (o.rc == 0) {
      EXPECT_EQ(0, F().ZELBase_Close(o.handle));
    } else {
      ExpectRefused(o, c.rc, "no module of that name is loaded");
    }
  }
  int32_t major = -1, minor = -1, patch = -1;
  EXPECT_EQ(0, F().ZELLoader_GetLibraryVersion(&major, &minor, &patch));
  EXPECT_EQ(ZEL_VERSION_MAJOR, major);
  EXPECT_EQ(ZEL_VERSION_MINOR, minor);
  EXPECT_EQ(ZEL_VERSION_PATCH, patch);
  EXPECT_EQ(0, F().ZELLoader_GetLibraryVersion(nullptr, nullptr, nullptr));
  unlink(link.c_str());
  rmdir(tmp);
}

}  // namespace
}  // namespace flattest
