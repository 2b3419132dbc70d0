// zelsql's command line: one table of flags drives the parsing and the --help text.
// Depends on the C++ library only.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zelsql {

enum class Format { kTable, kTsv, kCsv, kJson, kVertical };

// A --param value, or NULL (--param-null).
struct Param {
  bool bNull = false;
  std::string value;
};

struct Options {
  // Connection.
  std::string host;  // empty: the option file's, else 127.0.0.1
  std::string port;
  std::string user;
  std::string database;
  std::string charset = "utf8mb4";
  std::string password;
  bool bPasswordGiven = false;   // -pVALUE, --password=VALUE
  bool bPasswordPrompt = false;  // a lone -p or --password
  std::string socket;
  std::string sslCa, sslCert, sslKey, sslMode;
  std::string defaultsFile;  // --defaults-file
  bool bNoDefaults = false;
  std::string optionFile;    // the option file read (found at start), else empty
  bool bEncrypted = false;
  bool bCompressed = false;
  std::string connectTimeout;
  std::vector<std::pair<std::string, std::string>> props;  // --prop KEY=VALUE, in order
  std::string clientLibrary = "libmariadb.so.3";
  std::string driverLibrary = "libzelmysql.so.1";
  // Work.
  std::vector<std::string> execute;  // -e, in order
  std::vector<Param> params;         // --param and --param-null, for the -e statement
  std::string script;                // file argument
  std::string callProcedure;         // --call PROC
  std::vector<std::string> callArgs;
  bool bForce = false;
  bool bNoHistory = false;
  // --load FILE --into TABLE: the file's records inserted through the driver's batches.
  std::string loadFile;
  std::string loadInto;
  std::string loadColumns;  // --columns a,b,c; else the header line's names
  long batchSize = 1000;    // --batch-size
  // Output.
  Format format = Format::kTable;
  bool bFormatGiven = false;  // else a table on a terminal, tab-separated otherwise
  bool bNoHeader = false;
  bool bSilent = false;
  bool bRaw = false;
  bool bTrace = false;
  bool bHelp = false;
  bool bVersion = false;
};

// Fills options from argv; false with a message (for standard error) on a usage error.
// Warnings (a password on the command line) go to warnings.
bool ParseOptions(int argc, char** argv, Options* options, std::string* error,
                  std::vector<std::string>* warnings);

// The --help text, written from the flag table.
std::string HelpText();

}  // namespace zelsql
