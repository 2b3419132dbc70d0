// The connection-string settings table: what the walk makes of good values, the code and message
// of every kind of bad one, and the README's list being the table's own.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "myconn.h"
#include "myerror.h"
#include "mylib.h"
#include "mysettings.h"
#include "testenv.h"

namespace {

// Feeds connection strings through ReadConnectionSettings and checks the fields, the result code
// and the message that come out. Wide turns a UTF-8 literal into UTF-16, and Read parses it, walks
// the pairs and leaves the outcome in settings and msg for the test to look at. Path settings are
// checked against the real file system, so the suite first builds a temporary folder with files
// and a subfolder and removes it at the end.
std::u16string Wide(const std::string &utf8) { return zeltest::u16(utf8); }

// gtest builds a new fixture for each test, so settings, error and msg start fresh there, while
// the static dir_ is shared by the whole suite. Several Read calls within one test reuse the same
// settings object.
class SettingsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // mkdtemp writes the final name over the six X characters, so this must be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/zel_settings_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // test reads it.
    std::ofstream(dir_ + "/ca.pem") << "not checked for content\n";
    ASSERT_EQ(mkdir((dir_ + "/cas").c_str(), 0700), 0);
    std::ofstream(dir_ + "/secret.pem") << "x";
    // Mode 0 comes after the write; from then on opening the file fails with "Permission denied"
    // for users other than root.
    chmod((dir_ + "/secret.pem").c_str(), 0);
  }
  static void TearDownTestSuite() { system(("rm -rf " + dir_).c_str()); }

  // The walk over text; its code, the message in msg.
  SQLResult Read(const std::string &text, bool bUnicode = false) {
    // w is a named local so that the pointer taken from it stays valid during the whole walk.
    std::u16string w = Wide(text);
    ConnectionString cs(reinterpret_cast<const unsigned short *>(w.c_str()));
    // Cleared first, so that a message from an earlier Read cannot pass for one of this walk.
    error.clear();
    SQLResult rc = ReadConnectionSettings(&cs, bUnicode, &settings, error);
    // text() is null when there is no message, and a std::string must not be built from null.
    msg = error.text() ? error.text() : "";
    return rc;
  }

  static std::string dir_;
  ConnectionSettings settings;
  OwnMessage error;
  std::string msg;
};

std::string SettingsTest::dir_;

TEST_F(SettingsTest, AnEmptyStringLeavesTheDefaults) {
  ASSERT_EQ(ReadConnectionSettings(nullptr, false, &settings, error), 0);
  EXPECT_EQ(settings.iLocalInfile, 0) << "set explicitly, off";
  EXPECT_EQ(settings.iMultiStatements, 0);
  EXPECT_EQ(settings.iBinaryAsText, 0);
  // -1 stands for a value that was not given, because 0 is a time-out a user can ask for: the next
  // test reads ReadTimeout=0 as 0.
  EXPECT_EQ(settings.iReadTimeout, -1) << "the library's own";
  EXPECT_EQ(settings.eSslMode, -1);
  EXPECT_FALSE(settings.bTlsAsked);
  EXPECT_STREQ(settings.szSslCa, "");
  EXPECT_EQ(error.text(), nullptr);
}

TEST_F(SettingsTest, GoodValuesReachTheirFields) {
  // Keys match whatever their case, and so does the value Verify-CA. The quotes keep the comma
  // inside InitCommand from starting a new pair. Unknown=whatever passes although
  // IgnoreUnknownSettings comes after it, so that switch has to be known before unknown keys are
  // judged.
  ASSERT_EQ(Read("sslca=" + dir_ + "/ca.pem, SslCaPath=" + dir_ +
                 "/cas, SSLMODE=Verify-CA, ReadTimeout=0, WriteTimeout=2147483, LocalInfile=1, "
                 "MultiStatements=true, InitCommand=\"SET a='x', b=2\", "
                 "ConnectAttributes=a:1;b:c:d;, Socket=/no/such.sock, BinaryAsText=1, "
                 "Unknown=whatever, IgnoreUnknownSettings=yes"),
            0)
      << msg;
  EXPECT_EQ(std::string(settings.szSslCa), dir_ + "/ca.pem");
  EXPECT_EQ(std::string(settings.szSslCaPath), dir_ + "/cas");
  EXPECT_EQ(settings.eSslMode, smVerifyCa);
  EXPECT_EQ(settings.iReadTimeout, 0);
  // This is the largest time-out accepted; 2147484 is refused in the test of bad values.
  EXPECT_EQ(settings.iWriteTimeout, 2147483);
  EXPECT_EQ(settings.iLocalInfile, 1);
  EXPECT_EQ(settings.iMultiStatements, 1);
  EXPECT_EQ(settings.iBinaryAsText, 1);
  EXPECT_STREQ(settings.szInitCommand, "SET a='x', b=2");
  EXPECT_STREQ(settings.szConnectAttributes, "a:1;b:c:d;");
  EXPECT_STREQ(settings.szSocket, "/no/such.sock") << "the library reports a missing socket";
  EXPECT_TRUE(settings.bTlsAsked);

  // A second walk starts from the defaults again.
  ASSERT_EQ(Read("ReadTimeout=5"), 0);
  EXPECT_STREQ(settings.szSslCa, "");
  EXPECT_EQ(settings.iLocalInfile, 0);
  EXPECT_FALSE(settings.bTlsAsked);
}

TEST_F(SettingsTest, EveryTlsKeyTurnsEncryptionOn) {
  // The bare literals are wrapped in std::string because a braced list in a range-for must have a
  // single element type. The last entry names verify-ca before the SslCa it depends on, so that
  // need can only be judged once the whole string has been read.
  for (const std::string &s : {"SslCa=" + dir_ + "/ca.pem", "SslCaPath=" + dir_ + "/cas",
                              "SslCert=" + dir_ + "/ca.pem", "SslKey=" + dir_ + "/ca.pem",
                              "SslCrl=" + dir_ + "/ca.pem", std::string("SslCipher=AES128-SHA"),
                              std::string("TlsVersion=TLSv1.3"), std::string("SslMode=required"),
                              "SslMode=verify-ca,SslCa=" + dir_ + "/ca.pem"}) {
    SCOPED_TRACE(s);
    ASSERT_EQ(Read(s), 0) << msg;
    EXPECT_TRUE(settings.bTlsAsked);
  }
  ASSERT_EQ(Read("SslCa="), 0) << "an empty value is no value";
  EXPECT_FALSE(settings.bTlsAsked);
}

TEST_F(SettingsTest, TextsFollowTheConnectionsCodePagePathsAreUtf8) {
  // C3 A9 is the UTF-8 form of one accented letter. The ANSI connection gets it as the single byte
  // E9 in InitCommand, while the path keeps both bytes and so still names the file created here.
  std::string name = dir_ + "/caf\xC3\xA9.pem";
  std::ofstream(name) << "x";
  ASSERT_EQ(Read("InitCommand=SET @v='\xC3\xA9', SslCa=" + name), 0) << msg;
  EXPECT_STREQ(settings.szInitCommand, "SET @v='\xE9'") << "ANSI connection";
  EXPECT_EQ(std::string(settings.szSslCa), name);
  ASSERT_EQ(Read("InitCommand=SET @v='\xC3\xA9'", true), 0) << msg;
  EXPECT_STREQ(settings.szInitCommand, "SET @v='\xC3\xA9'") << "Unicode connection";
}

TEST_F(SettingsTest, BadValuesNameTheKeyAndTheProblem) {
  // The path has 141 characters, over the limit of 128, and gets code 14 where the other rows
  // expect 9.
  const std::string longPath = "/" + std::string(140, 'p');
  struct Case {
    std::string text;
    SQLResult rc;
    std::string message;
  } cases[] = {
      {"ReadTimeout=abc", 9, "ReadTimeout: \"abc\" is not a whole number of seconds"},
      {"WriteTimeout=1.5", 9, "WriteTimeout: \"1.5\" is not a whole number of seconds"},
      {"ReadTimeout=-", 9, "ReadTimeout: \"-\" is not a whole number of seconds"},
      {"ReadTimeout=-3", 9, "ReadTimeout: -3 is negative; a time-out is 0 or more seconds"},
      {"WriteTimeout=2147484", 9, "WriteTimeout: 2147484 is more than 2147483 seconds"},
      {"ReadTimeout=99999999999999999999", 9,
       "ReadTimeout: 99999999999999999999 is more than 2147483 seconds"},
      {"SslMode=verify", 9,
       "SslMode: \"verify\" is not one of verify-full, verify-ca, required"},
      {"SslMode=verify-ca", 9,
       "SslMode: verify-ca needs SslCa or SslCaPath to verify the chain with"},
      {"LocalInfile=maybe", 9, "LocalInfile: \"maybe\" is not 0 or 1"},
      {"MultiStatements=2", 9, "MultiStatements: \"2\" is not 0 or 1"},
      {"SslCa=" + dir_ + "/missing.pem", 9,
       "SslCa: cannot read \"" + dir_ + "/missing.pem\": No such file or directory"},
      {"SslCert=" + dir_ + "/cas", 9, "SslCert: cannot read \"" + dir_ + "/cas\": Is a directory"},
      {"SslCaPath=" + dir_ + "/ca.pem", 9,
       "SslCaPath: cannot read the folder \"" + dir_ + "/ca.pem\": Not a directory"},
      {"OptionFile=" + dir_ + "/none.cnf", 9,
       "OptionFile: cannot read \"" + dir_ + "/none.cnf\": No such file or directory"},
      {"ConnectAttributes=a:1;oops", 9, "ConnectAttributes: \"oops\" is not a name:value pair"},
      {"ConnectAttributes=:v", 9, "ConnectAttributes: \":v\" is not a name:value pair"},
      {"ConnectAttributes=a:1;b:", 9, "ConnectAttributes: \"b:\" is not a name:value pair"},
      {"SslKey=" + longPath, 14, "SslKey: the value is longer than 128 characters"},
      {"InitCommand=\"SET a=1", 9,
       "InitCommand: a value that opens with a double quote must end with one"},
  };
  // Close cases draw different messages: "-" is no number, -3 is one but negative, and
  // 99999999999999999999, too big for 64 bits, is still reported as over the limit. In attributes
  // an empty name, ":v", is refused like an empty value, "b:".
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Read(c.text), c.rc);
    EXPECT_EQ(msg, c.message);
  }
  // Root reads files whatever their mode.
  if (geteuid() != 0) {
    EXPECT_EQ(Read("SslKey=" + dir_ + "/secret.pem"), 9);
    EXPECT_EQ(msg, "SslKey: cannot read \"" + dir_ + "/secret.pem\": Permission denied");
  }
  // Keys the driver does not read may hold anything, when it is told to pass them over.
  EXPECT_EQ(Read("IgnoreUnknownSettings=1,Other=" + longPath + ",Quoted=\"open"), 0) << msg;
}

TEST_F(SettingsTest, UnknownKeysAreRefusedWithTheNearestKnownOne) {
  struct Case {
    std::string text;
    SQLResult rc;
    std::string message;
  } cases[] = {
      {"ReadTimout=5", 9, "ReadTimout: unknown setting; did you mean ReadTimeout?"},
      {"readtimeout=5,SSLMOD=required", 9, "SSLMOD: unknown setting; did you mean SslMode?"},
      {"SslCAPath2=x", 9, "SslCAPath2: unknown setting; did you mean SslCaPath?"},
      {"LoadBalanec=1", 9, "LoadBalanec: unknown setting; did you mean LoadBalance?"},
      {"Frobnicate=1", 9, "Frobnicate: unknown setting"},
      {"x=1", 9, "x: unknown setting"},
      {"ReadTimout=5,IgnoreUnknownSettings=1", 0, ""},
      {"IgnoreUnknownSettings=on,Frobnicate=1", 0, ""},
      {"IgnoreUnknownSettings=0,Frobnicate=1", 9, "Frobnicate: unknown setting"},
      {"IgnoreUnknownSettings=sometimes,Frobnicate=1", 9,
       "IgnoreUnknownSettings: \"sometimes\" is not 0 or 1"},
      {"LocalInfile=on,MultiStatements=No,BinaryAsText=TRUE", 0, ""},
  };
  // The message repeats the key as the caller spelled it, SSLMOD, and gives the suggestion in the
  // table's spelling, SslMode. Frobnicate and x are not close enough to a known key to get a
  // suggestion.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Read(c.text), c.rc);
    EXPECT_EQ(msg, c.message);
  }
  // These checks read what the last row left in settings, so that row has to stay last.
  EXPECT_EQ(settings.iLocalInfile, 1);
  EXPECT_EQ(settings.iMultiStatements, 0);
  EXPECT_EQ(settings.iBinaryAsText, 1);
  EXPECT_EQ(std::string(NearestSettingKey("readtimeou")), "ReadTimeout");
  // An empty key gets no suggestion at all, not the shortest key in the table.
  EXPECT_EQ(NearestSettingKey(""), nullptr);
}

TEST_F(SettingsTest, TheReadmeListsTheTable) {
  std::ifstream in(ZEL_README_PATH);
  std::stringstream readme;
  readme << in.rdbuf();
  char *psz = SettingsTableMarkdown();
  // The text is allocated for the caller, who frees it; the null check must come before the copy
  // into a std::string.
  ASSERT_NE(psz, nullptr);
  std::string table = psz;
  free(psz);
  // The list must appear in one piece and byte for byte, so a changed row fails here until the
  // README carries the same text, which the failure prints.
  EXPECT_NE(readme.str().find(table), std::string::npos)
      << "README.md must hold the settings list as the table writes it:\n"
      << table;
  for (size_t i = 0; i < kSettingRowCount; ++i) {
    const SettingRow &row = kSettingRows[i];
    SCOPED_TRACE(row.pszKey);
    // Text and path rows must record the full text buffer as their size and the other kinds a
    // 32-bit integer, so a row recorded with the size of a bool or a 64-bit field fails.
    bool bText = row.eKind == skText || row.eKind == skPath;
    EXPECT_EQ(row.uSize, bText ? size_t(kSettingTextMax) : sizeof(int32_t));
  }
}

}  // namespace
