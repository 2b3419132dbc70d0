// The flag table and the parser over it.
#include "options.h"

#include <cstdlib>
#include <cstring>
#include <functional>

namespace zelsql {
namespace {

// Turns argv into Options in two stages and builds the help text from the same table. ParseOptions
// first splits each flag from its value, finds the table entry by exact name and runs its apply
// function, while plain arguments wait in a list. Once the last flag is read, it sorts those
// arguments into a database and a script and refuses combinations that contradict each other. Each
// entry needs pszLong, which lookup and help use without a null test. The first error ends the
// parse and leaves the options partly filled.
struct Flag {
  const char* pszShort;  // "-h", or null
  const char* pszLong;   // "--host"
  const char* pszValue;  // name of the value, or null for a switch
  const char* pszHelp;
  std::function<bool(Options&, const std::string&, std::string*)> apply;
  // The value is optional and only ever attached (-pSECRET, --password=SECRET): a lone flag
  // applies with bPresent false.
  bool bOptional = false;
};

// Matches exactly, so csv is accepted and CSV refused, and a refused name leaves the format as it
// was. The signature fits Flag::apply, so the --format entry names this function directly.
bool SetFormat(Options& o, const std::string& v, std::string* error) {
  static const std::pair<const char*, Format> kFormats[] = {{"table", Format::kTable},
                                                            {"tsv", Format::kTsv},
                                                            {"csv", Format::kCsv},
                                                            {"json", Format::kJson},
                                                            {"vertical", Format::kVertical}};
  for (const auto& [name, format] : kFormats) {
    if (v == name) {
      o.format = format;
      o.bFormatGiven = true;
      return true;
    }
  }
  *error = "unknown format '" + v + "' (table, tsv, csv, json or vertical)";
  return false;
}

// Checks the form of a number, not its range, and keeps it as text. The field is written only on
// success.
bool SetNumber(std::string& field, const char* what, const std::string& v, std::string* error) {
  // Only digits pass, so -5 and 1.5 fail like the empty text. Nine digits reach 999999999 at most,
  // which fits a 32-bit integer, so a later std::atol can't overflow.
  if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos) {
    *error = std::string(what) + " must be a number, not '" + v + "'";
    return false;
  }
  field = v;
  return true;
}

// Overwrites the field, so the last of several equal flags wins.
#define TEXT(field) [](Options& o, const std::string& v, std::string*) { o.field = v; return true; }
// Ignores the value, because ParseOptions has already refused one for a flag without pszValue. It
// can only turn a field on.
#define SWITCH(field) [](Options& o, const std::string&, std::string*) { o.field = true; return true; }
// Sets bFormatGiven as SetFormat does, so -B and --format tsv leave the same state. The last
// format flag wins: -B -t ends as kTable.
#define FORMAT(f)                                              \
  [](Options& o, const std::string&, std::string*) {           \
    o.format = Format::f;                                      \
    o.bFormatGiven = true;                                     \
    return true;                                               \
  }

// Built on the first call and never changed, so the pointers FindFlag returns stay valid. The
// order here is the order of the help text. Rules between flags are not in the table but at the
// end of ParseOptions.
const std::vector<Flag>& Flags() {
  static const std::vector<Flag> kFlags = {
      {"-h", "--host", "HOST", "server host, or a comma-separated host list (default 127.0.0.1)",
       TEXT(host)},
      {"-P", "--port", "PORT", "server port (default the client library's, 3306)",
       [](Options& o, const std::string& v, std::string* e) { return SetNumber(o.port, "--port", v, e); }},
      {"-u", "--user", "USER", "user name", TEXT(user)},
      {"-D", "--database", "DB", "database to use", TEXT(database)},
      {"-p", "--password", "[=VALUE]",
       "password attached (-pSECRET, --password=SECRET: visible in the process list); alone, "
       "asked for without echo",
       [](Options& o, const std::string& v, std::string*) {
         // Runs only for an attached value, which may be empty: --password= gives an empty
         // password. It also cancels the prompt asked for by an earlier lone -p.
         o.password = v;
         o.bPasswordGiven = true;
         o.bPasswordPrompt = false;
         return true;
       },
       true},
      {"-S", "--socket", "FILE", "unix socket file, for the host localhost", TEXT(socket)},
      {nullptr, "--ssl-ca", "FILE", "trusted CA certificates (SslCa)", TEXT(sslCa)},
      {nullptr, "--ssl-cert", "FILE", "client certificate (SslCert)", TEXT(sslCert)},
      {nullptr, "--ssl-key", "FILE", "client certificate's key (SslKey)", TEXT(sslKey)},
      {nullptr, "--ssl-mode", "MODE", "verify-full, verify-ca or required (SslMode)",
       TEXT(sslMode)},
      {nullptr, "--defaults-file", "FILE",
       "option file to read the [client] and [zelsql] groups from instead of ~/.my.cnf",
       TEXT(defaultsFile)},
      {nullptr, "--no-defaults", nullptr, "read no option file", SWITCH(bNoDefaults)},
      {nullptr, "--charset", "NAME", "connection character set (default utf8mb4)", TEXT(charset)},
      {nullptr, "--encrypted", nullptr, "ask for an encrypted connection", SWITCH(bEncrypted)},
      {nullptr, "--compressed", nullptr, "ask for a compressed connection", SWITCH(bCompressed)},
      {nullptr, "--connect-timeout", "SECONDS", "give up connecting after SECONDS",
       [](Options& o, const std::string& v, std::string* e) {
         return SetNumber(o.connectTimeout, "--connect-timeout", v, e);
       }},
      {nullptr, "--prop", "KEY=VALUE", "any other connection property (repeatable)",
       [](Options& o, const std::string& v, std::string* e) {
         // Splits at the first '=', so A=b=c gives the key A and the value b=c, and A= gives an
         // empty value. An empty key is refused.
         size_t eq = v.find('=');
         if (eq == std::string::npos || eq == 0) {
           *e = "--prop wants KEY=VALUE, not '" + v + "'";
           return false;
         }
         o.props.emplace_back(v.substr(0, eq), v.substr(eq + 1));
         return true;
       }},
      {nullptr, "--client-library", "FILE", "client library file (default libmariadb.so.3)",
       TEXT(clientLibrary)},
      {nullptr, "--driver-library", "FILE", "driver library file (default libzelmysql.so.1)",
       TEXT(driverLibrary)},
      {"-e", "--execute", "SQL", "run SQL (repeatable) instead of a script",
       [](Options& o, const std::string& v, std::string*) {
         o.execute.push_back(v);
         return true;
       }},
      {nullptr, "--param", "VALUE", "bind the next ? of the -e statement to VALUE as text (repeatable)",
       [](Options& o, const std::string& v, std::string*) {
         // Shares one list with --param-null, so command line order is kept across both: --param 7
         // --param-null gives 7, then NULL. bNull marks NULL, not an empty value, so --param=
         // stays an empty text.
         o.params.push_back({false, v});
         return true;
       }},
      {nullptr, "--param-null", nullptr, "bind the next ? of the -e statement to NULL",
       [](Options& o, const std::string&, std::string*) {
         o.params.push_back({true, ""});
         return true;
       }},
      {nullptr, "--call", "PROC",
       "call the stored procedure PROC with the remaining arguments as its input values; output "
       "parameters are printed by name",
       TEXT(callProcedure)},
      {nullptr, "--force", nullptr,
       "go on after a failing statement; with --load, skip and count bad lines", SWITCH(bForce)},
      {nullptr, "--load", "FILE",
       "insert the records of FILE (CSV with a header line; --format tsv for tab-separated) into "
       "the --into table through the driver's batches",
       TEXT(loadFile)},
      {nullptr, "--into", "TABLE", "the table --load fills (db.table for another database)",
       TEXT(loadInto)},
      {nullptr, "--columns", "A,B,C", "the columns --load fills, instead of the header line's",
       TEXT(loadColumns)},
      {nullptr, "--batch-size", "N", "records --load sends a batch (default 1000, at most 65536)",
       [](Options& o, const std::string& v, std::string* e) {
         std::string n;
         if (!SetNumber(n, "--batch-size", v, e)) return false;
         o.batchSize = std::atol(n.c_str());
         // SetNumber has limited the digits, so only the bounds remain: 0 and 65537 fail, 1 and
         // 65536 pass. batchSize is written before this test and may hold the refused number after
         // a failure.
         if (o.batchSize < 1 || o.batchSize > 65536) {
           *e = "--batch-size must be 1 to 65536, not " + v;
           return false;
         }
         return true;
       }},
      {nullptr, "--no-history", nullptr, "keep no prompt history", SWITCH(bNoHistory)},
      {nullptr, "--format", "FORMAT",
       "table, tsv, csv, json or vertical (default table on a terminal, else tsv)", SetFormat},
      {"-B", "--batch", nullptr, "tab-separated output with escapes (--format tsv)", FORMAT(kTsv)},
      {"-t", "--table", nullptr, "table output even when not on a terminal (--format table)",
       FORMAT(kTable)},
      {"-E", "--vertical", nullptr, "one column a line (--format vertical)", FORMAT(kVertical)},
      {"-N", "--skip-column-names", nullptr, "no header line", SWITCH(bNoHeader)},
      {"-s", "--silent", nullptr,
       "no \"rows in set\" lines; tab-separated output (unless a format is given) without a header",
       SWITCH(bSilent)},
      {"-r", "--raw", nullptr,
       "binary values as their bytes (JSON: base64), not as hexadecimal",
       SWITCH(bRaw)},
      {nullptr, "--trace", nullptr, "the driver's trace messages on standard error", SWITCH(bTrace)},
      {nullptr, "--version", nullptr, "print the versions of zelsql and the driver library",
       SWITCH(bVersion)},
      {nullptr, "--help", nullptr, "this text", SWITCH(bHelp)},
  };
  return kFlags;
}

#undef TEXT
#undef SWITCH
#undef FORMAT

const Flag* FindFlag(const std::string& name) {
  for (const Flag& f : Flags()) {
    if ((f.pszShort != nullptr && name == f.pszShort) || name == f.pszLong) return &f;
  }
  return nullptr;
}

// A database name never holds '/', '\\' or '.': an argument with one is a script file.
bool LooksLikeFile(const std::string& arg) {
  return arg.find_first_of("/\\.") != std::string::npos;
}

// Adds the password warning only after the entry's function succeeded. ParseOptions handles a lone
// -p itself, so that form brings no warning.
bool Apply(const Flag& flag, const std::string& name, const std::string& value,
           Options* options, std::string* error, std::vector<std::string>* warnings) {
  if (!flag.apply(*options, value, error)) return false;
  if (flag.bOptional && !options->bPasswordGiven) options->bPasswordPrompt = true;
  // The name is tested too, because bPasswordGiven stays true once set; without that test every
  // later flag would repeat the warning.
  if ((name == "-p" || name == "--password") && options->bPasswordGiven) {
    warnings->push_back(
        "a password on the command line shows in the process list; ZELSQL_PASSWORD, "
        "MYSQL_PWD, an option file or a lone -p keep it out of sight");
  }
  return true;
}

}  // namespace

// Plain arguments are settled after the loop, so -D counts even when it follows them. Lists in
// options are appended to, not cleared, so the caller should pass a fresh Options.
bool ParseOptions(int argc, char** argv, Options* options, std::string* error,
                  std::vector<std::string>* warnings) {
  std::vector<std::string> rest;
  bool bOnlyArguments = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (bOnlyArguments || arg.size() < 2 || arg[0] != '-') {
      rest.push_back(arg);
      continue;
    }
    // After this even a name with a dash is a plain argument: -- -x.sql makes -x.sql the script.
    if (arg == "--") {
      bOnlyArguments = true;
      continue;
    }
    std::string value;
    // Tells an attached empty value (--host=) from no value at all, which the empty string alone
    // could not. Only the second makes the parser take the next argument.
    bool bInline = false;
    std::string name = arg;
    if (arg.compare(0, 2, "--") == 0) {
      size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
        bInline = true;
      }
    } else {
      // Switches may share one dash (-BN); the first flag with a value takes the rest
      // (-uroot, -e"SELECT 1", -pSECRET).
      for (;;) {
        name = arg.substr(0, 2);
        const Flag* flag = FindFlag(name);
        // Stops at the flag the code below must handle: an unknown one, one that takes a value, or
        // the last switch of the group. In -BNuroot, -B and -N are applied inside the loop, and
        // -uroot is left over, giving -u the value root.
        if (flag == nullptr || flag->pszValue != nullptr || arg.size() == 2) break;
        if (!Apply(*flag, name, "", options, error, warnings)) return false;
        arg = "-" + arg.substr(2);
      }
      if (arg.size() > 2) {
        value = arg.substr(2);
        bInline = true;
      }
    }
    const Flag* flag = FindFlag(name);
    if (flag == nullptr) {
      *error = "unknown option '" + name + "' (see --help)";
      return false;
    }
    if (flag->pszValue == nullptr) {
      // Only a long switch gets here with a value, as in --force=1; letters after a known short
      // switch were read as further flags.
      if (bInline) {
        *error = "option " + name + " takes no value";
        return false;
      }
    } else if (flag->bOptional) {
      // A lone -p never takes the next argument. In -p shop, the word shop stays a plain argument
      // instead of becoming the password.
      if (!bInline) {
        options->bPasswordPrompt = true;
        continue;
      }
    } else if (!bInline) {
      if (i + 1 >= argc) {
        *error = "option " + name + " needs a value (" + flag->pszValue + ")";
        return false;
      }
      // Takes the next argument whatever it looks like, so -h -P makes -P the host. The increment
      // keeps the loop from reading it again.
      value = argv[++i];
    }
    if (!Apply(*flag, name, value, options, error, warnings)) return false;
    // Dashes mean nothing after the procedure's name: --call p -5 --force passes both -5 and
    // --force as inputs, so other options must come before --call.
    if (name == "--call") {
      // Everything after the procedure's name is its input values.
      for (++i; i < argc; ++i) options->callArgs.push_back(argv[i]);
    }
  }
  // A first argument that cannot be a database name is the script; the other is the database.
  std::vector<std::string> scripts;
  for (const std::string& a : rest) {
    // Only the first plain argument can be the database, and comparing addresses finds it by
    // position even when two words are equal. For shop init, shop is the database and init the
    // script; with -D shop, a lone init is the script.
    if (LooksLikeFile(a) || !options->database.empty() || &a != &rest[0]) {
      scripts.push_back(a);
    } else {
      options->database = a;
    }
  }
  if (scripts.size() > 1) {
    *error = "one script file at most, not '" + scripts[1] + "' as well";
    return false;
  }
  if (!scripts.empty()) options->script = scripts[0];
  const bool bWork = !options->execute.empty() || !options->callProcedure.empty();
  if (bWork && !options->script.empty()) {
    *error = "a script file and -e/--call exclude each other";
    return false;
  }
  if (!options->execute.empty() && !options->callProcedure.empty()) {
    *error = "-e and --call exclude each other";
    return false;
  }
  // No -e at all is refused just like two, since a parameter doesn't say which statement it
  // belongs to. The number of ? markers isn't compared here.
  if (!options->params.empty() && options->execute.size() != 1) {
    *error = "--param binds the markers of exactly one -e statement";
    return false;
  }
  if (options->loadFile.empty() != options->loadInto.empty()) {
    *error = "--load FILE and --into TABLE go together";
    return false;
  }
  if (!options->loadFile.empty() && (bWork || !options->script.empty())) {
    *error = "--load excludes -e, --call and a script file";
    return false;
  }
  // Without the bFormatGiven test, --load with no format flag would fail here, because format then
  // still holds its default, kTable.
  if (!options->loadFile.empty() && options->format != Format::kCsv &&
      options->format != Format::kTsv && options->bFormatGiven) {
    *error = "--load reads csv or tsv (--format)";
    return false;
  }
  if (options->bNoDefaults && !options->defaultsFile.empty()) {
    *error = "--defaults-file and --no-defaults exclude each other";
    return false;
  }
  return true;
}

std::string HelpText() {
  std::string text =
      "Usage: zelsql [OPTIONS] [DATABASE] [SCRIPT]\n"
      "Runs SQL through the zelmysql driver: the -e statements, else the SCRIPT file (a name with\n"
      "'/' or '.') or standard input (an interactive prompt on a terminal). Statements end with\n"
      "';', \\g or \\G (vertical); DELIMITER changes ';'; 'help' lists the client commands.\n"
      "The password: -pVALUE, else ZELSQL_PASSWORD, else MYSQL_PWD, else the option file's\n"
      "(~/.my.cnf, groups [client] and [zelsql]); a lone -p asks for it.\n"
      "Exit status: 0 ok, 1 a statement failed, 2 usage or connection failure.\n\nOptions:\n";
  for (const Flag& f : Flags()) {
    std::string left = "  ";
    left += f.pszShort != nullptr ? std::string(f.pszShort) + ", " : "    ";
    left += f.pszLong;
    // An optional value must be attached, so it is shown without a space: --password[=VALUE].
    if (f.pszValue != nullptr) left += (f.bOptional ? "" : " ") + std::string(f.pszValue);
    // Descriptions start at column 30. The entry for --host HOST takes 17 characters and is
    // padded; the one for --connect-timeout SECONDS takes 31, so its description moves to the next
    // line.
    if (left.size() < 30) left.resize(30, ' ');
    else left += "\n" + std::string(30, ' ');
    text += left + f.pszHelp + "\n";
  }
  return text;
}

}  // namespace zelsql
