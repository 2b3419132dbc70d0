// Connecting through the loader, running statements and calls, and reading each value through
// the getter its column's type names, rendered as text for the printers.
#include "session.h"

#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cmath>
#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "print.h"
#include "text.h"

namespace zelsql {
namespace {

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
  char buffer[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// The shortest text that reads back as the same value.
template <typename T>
std::string ShortestReal(T v, int from, int to) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  std::string text;
  for (int digits = from; digits <= to; ++digits) {
    text = Printf("%.*g", digits, static_cast<double>(v));
    if (static_cast<T>(std::strtod(text.c_str(), nullptr)) == v) break;
  }
  return text;
}

std::string BcdText(const FMTBcd& b) {
  const int precision = b.iPrecision > 64 ? 64 : b.iPrecision;
  int scale = b.iSignSpecialPlaces & 0x3F;
  if (scale > precision) scale = precision;
  std::string digits;
  for (int i = 0; i < precision; ++i) {
    int nibble = (i % 2 == 0) ? b.iFraction[i / 2] >> 4 : b.iFraction[i / 2] & 15;
    digits += static_cast<char>('0' + (nibble > 9 ? 0 : nibble));
  }
  std::string whole = digits.substr(0, digits.size() - static_cast<size_t>(scale));
  size_t lead = whole.find_first_not_of('0');
  whole = lead == std::string::npos ? "0" : whole.substr(lead);
  std::string text = (b.iSignSpecialPlaces & 0x80) ? "-" + whole : whole;
  if (scale > 0) text += "." + digits.substr(digits.size() - static_cast<size_t>(scale));
  return text;
}

// Day 1 is 1 January of year 1 (proleptic Gregorian).
std::string DateText(int32_t day) {
  int64_t z = static_cast<int64_t>(day) - 1 - 719162 + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t d = doy - (153 * mp + 2) / 5 + 1;
  int64_t m = mp < 10 ? mp + 3 : mp - 9;
  return Printf("%04" PRId64 "-%02" PRId64 "-%02" PRId64, yoe + era * 400 + (m <= 2), m, d);
}

std::string TimeText(int32_t ms) {
  std::string text = Printf("%02d:%02d:%02d", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60);
  if (ms % 1000 != 0) text += Printf(".%03d", ms % 1000);
  return text;
}

std::string Fraction(uint32_t fraction) {
  if (fraction == 0) return "";
  std::string digits = Printf(".%09u", fraction);
  while (digits.back() == '0') digits.pop_back();
  return digits;
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out = "0x";
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// How a column (or a parameter) is read: its type, subtype and buffer length.
struct Shape {
  int32_t type = 0;
  int32_t subType = 0;
  int32_t length = 0;
};

// Reads value ordinal of a reader or parameter row through the getter its type names.
class CellReader {
 public:
  CellReader(const Flat& f, bool bUnicode, bool bRaw) : f_(f), bUnicode_(bUnicode), bRaw_(bRaw) {}

  ZELResult read(void* h, int32_t i, const Shape& s, Cell* cell) {
    BOOL32 isNull = 0;
    ZELResult rc = 0;
    cell->kind = Kind::kNumber;
    switch (s.type) {
      case ltBOOL: {
        BOOL32 v = 0;
        rc = f_.ZELRow_GetBoolean(h, i, &v, &isNull);
        cell->kind = Kind::kBoolean;
        cell->text = v ? "1" : "0";
        break;
      }
      case ltINT8: {
        char v = 0;
        rc = f_.ZELRow_GetInt8(h, i, &v, &isNull);
        cell->text = std::to_string(static_cast<signed char>(v));
        break;
      }
      case ltUINT8: {
        unsigned char v = 0;
        rc = f_.ZELRow_GetUInt8(h, i, &v, &isNull);
        cell->text = std::to_string(v);
        break;
      }
      case ltINT16: {
        short v = 0;
        rc = f_.ZELRow_GetInt16(h, i, &v, &isNull);
        cell->text = std::to_string(v);
        break;
      }
      case ltINT32: {
        int32_t v = 0;
        rc = f_.ZELRow_GetInt32(h, i, &v, &isNull);
        cell->text = std::to_string(v);
        break;
      }
      case ltINT64: {
        int64_t v = 0;
        rc = f_.ZELRow_GetInt64(h, i, &v, &isNull);
        cell->text = std::to_string(v);
        break;
      }
      case ltSINGLE: {
        float v = 0;
        rc = f_.ZELRow_GetSingle(h, i, &v, &isNull);
        cell->text = ShortestReal(v, 6, 9);
        break;
      }
      case ltDOUBLE: {
        double v = 0;
        rc = f_.ZELRow_GetDouble(h, i, &v, &isNull);
        cell->text = ShortestReal(v, 15, 17);
        break;
      }
      case ltBCD: {
        FMTBcd v{};
        rc = f_.ZELRow_GetBcd(h, i, &v, &isNull);
        cell->text = BcdText(v);
        break;
      }
      case ltDATE: {
        int32_t v = 0;
        rc = f_.ZELRow_GetDate(h, i, &v, &isNull);
        cell->kind = Kind::kText;
        cell->text = DateText(v);
        break;
      }
      case ltTIME: {
        int32_t v = 0;
        rc = f_.ZELRow_GetTime(h, i, &v, &isNull);
        cell->kind = Kind::kText;
        cell->text = TimeText(v);
        break;
      }
      case ltTIMESTAMP: {
        SQLLTIMESTAMP v{};
        rc = f_.ZELRow_GetTimeStamp(h, i, &v, &isNull);
        cell->kind = Kind::kText;
        cell->text = Printf("%04d-%02u-%02u %02u:%02u:%02u", v.year, v.month, v.day, v.hour,
                            v.minute, v.second) +
                     Fraction(v.fraction);
        break;
      }
      case ltTIMESTAMPOFFSET: {
        SQLLTIMESTAMPOFFSET v{};
        rc = f_.ZELRow_GetTimeStampOffset(h, i, &v, &isNull);
        cell->kind = Kind::kText;
        cell->text = Printf("%04d-%02u-%02u %02u:%02u:%02u", v.year, v.month, v.day, v.hour,
                            v.minute, v.second) +
                     Fraction(v.fraction) +
                     Printf("%c%02d:%02d", v.timezone_hour < 0 || v.timezone_minute < 0 ? '-' : '+',
                            std::abs(v.timezone_hour), std::abs(v.timezone_minute));
        break;
      }
      case ltSTRING: {
        // The column's length is the room its getter may fill, terminator included.
        text_.assign(static_cast<size_t>(s.length > 0 ? s.length : 0) + 8, '\0');
        rc = f_.ZELRow_GetString(h, i, &text_[0], &isNull);
        cell->kind = Kind::kText;
        cell->text = AnsiToUtf8(std::string(text_.c_str()));
        break;
      }
      case ltWIDESTRING: {
        wide_.assign(static_cast<size_t>(s.length > 0 ? s.length : 0) / 2 + 8, 0);
        rc = f_.ZELRow_GetWideString(h, i, &wide_[0], &isNull);
        cell->kind = Kind::kText;
        cell->text = Utf16ToUtf8(wide_.data());
        break;
      }
      case ltBLOB:
      case ltBYTES:
      case ltVARBYTES: {
        int64_t length = 0, returned = 0;
        rc = f_.ZELRow_GetByteLength(h, i, &length, &isNull);
        if (rc != 0 || isNull) break;
        std::string bytes(static_cast<size_t>(length), '\0');
        if (length > 0)
          rc = f_.ZELRow_GetBytes(h, i, 0, reinterpret_cast<BYTE*>(&bytes[0]), 0, 0, length,
                                  &returned, &isNull);
        bytes.resize(static_cast<size_t>(returned < 0 ? 0 : returned));
        const bool bText = s.type == ltBLOB && (s.subType == subMEMO || s.subType == subWIDEMEMO);
        if (bText) {
          cell->kind = Kind::kText;
          cell->text = bUnicode_ ? bytes : AnsiToUtf8(bytes);
        } else {
          cell->kind = Kind::kBytes;
          cell->text = bRaw_ ? bytes : Hex(bytes);
        }
        break;
      }
      default:
        cell->kind = Kind::kText;
        cell->text = Printf("(type %d)", static_cast<int>(s.type));
    }
    if (isNull) {
      cell->kind = Kind::kNull;
      cell->text.clear();
    }
    return rc;
  }

 private:
  const Flat& f_;
  bool bUnicode_, bRaw_;
  std::string text_;
  Wide wide_;
};

bool IsNumeric(int32_t type) {
  switch (type) {
    case ltBOOL: case ltINT8: case ltUINT8: case ltINT16: case ltINT32: case ltINT64:
    case ltSINGLE: case ltDOUBLE: case ltBCD:
      return true;
  }
  return false;
}

// The rows of a reader.
class ReaderSource : public RowSource {
 public:
  ReaderSource(const Flat& f, void* reader, bool bUnicode, bool bRaw)
      : f_(f), reader_(reader), cells_(f, bUnicode, bRaw) {}

  ZELResult describe() {
    int32_t count = 0;
    ZELResult rc = f_.ZELReader_GetColumnCount(reader_, &count);
    if (rc != 0) return rc;
    // Column names are at most 256 characters: 512 units with room to spare.
    Wide name(1024, 0);
    for (int32_t i = 0; i < count; ++i) {
      Shape s;
      int32_t precision = 0, scale = 0, flags = 0;
      name[0] = 0;
      rc = f_.ZELReader_GetColumnMetadata(reader_, i, &name[0], &s.type, &s.subType, &s.length,
                                          &precision, &scale, &flags);
      if (rc != 0) return rc;
      columns_.push_back({Utf16ToUtf8(name.data()), IsNumeric(s.type)});
      shapes_.push_back(s);
    }
    return 0;
  }
  const std::vector<Column>& columns() const override { return columns_; }
  bool next(std::vector<Cell>* row, bool* eof) override {
    rc_ = f_.ZELReader_Next(reader_);
    *eof = rc_ == ZEL_ERR_EOF;
    if (rc_ != 0) return false;
    row->resize(shapes_.size());
    for (size_t i = 0; i < shapes_.size(); ++i) {
      rc_ = cells_.read(reader_, static_cast<int32_t>(i), shapes_[i], &(*row)[i]);
      if (rc_ != 0) return false;
    }
    return true;
  }
  ZELResult failure() const { return rc_; }

 private:
  const Flat& f_;
  void* reader_;
  CellReader cells_;
  std::vector<Column> columns_;
  std::vector<Shape> shapes_;
  ZELResult rc_ = 0;
};

// The output parameters of a call, as one row.
class OutputSource : public RowSource {
 public:
  OutputSource(const Flat& f, void* row, bool bUnicode, bool bRaw)
      : row_(row), cells_(f, bUnicode, bRaw) {}
  void add(const std::string& name, int32_t ordinal, const Shape& s) {
    columns_.push_back({name, IsNumeric(s.type)});
    ordinals_.push_back(ordinal);
    shapes_.push_back(s);
  }
  const std::vector<Column>& columns() const override { return columns_; }
  bool next(std::vector<Cell>* row, bool* eof) override {
    *eof = bDone_;
    if (bDone_) return false;
    bDone_ = true;
    row->resize(shapes_.size());
    for (size_t i = 0; i < shapes_.size(); ++i) {
      rc_ = cells_.read(row_, ordinals_[i], shapes_[i], &(*row)[i]);
      if (rc_ != 0) return *eof = false;
    }
    return true;
  }
  ZELResult failure() const { return rc_; }

 private:
  void* row_;
  CellReader cells_;
  std::vector<Column> columns_;
  std::vector<int32_t> ordinals_;
  std::vector<Shape> shapes_;
  bool bDone_ = false;
  ZELResult rc_ = 0;
};

// A list of connection or loader properties in the flat interface's form.
class Props {
 public:
  void set(const std::string& name, const std::string& value) {
    names_.push_back(Utf8ToUtf16(name));
    values_.push_back(Utf8ToUtf16(value));
  }
  int32_t count() const { return static_cast<int32_t>(names_.size()); }
  unsigned short** names() { return pointers(names_, n_); }
  unsigned short** values() { return pointers(values_, v_); }

 private:
  static unsigned short** pointers(std::vector<Wide>& texts, std::vector<unsigned short*>& out) {
    out.clear();
    for (Wide& w : texts) out.push_back(&w[0]);
    return out.data();
  }
  std::vector<Wide> names_, values_;
  std::vector<unsigned short*> n_, v_;
};

int32_t Trace(void*, int32_t category, unsigned short* message) {
  std::fprintf(stderr, "zelsql trace %d: %s\n", static_cast<int>(category),
               message != nullptr ? Utf16ToUtf8(message).c_str() : "");
  return 1;  // continue
}

// A progress line on a terminal for a result that takes more than a second.
class Progress {
 public:
  explicit Progress(double started) : started_(started), bTerminal_(isatty(2) != 0) {}
  ~Progress() {
    if (bShown_) std::fputs("\r\033[K", stderr);
  }
  void operator()(int64_t rows) {
    if (!bTerminal_ || rows % 256 != 0) return;
    double now = Now();
    if (now - started_ < 1.0 || now - shown_ < 0.25) return;
    shown_ = now;
    bShown_ = true;
    std::fprintf(stderr, "\r\033[K%lld rows read (%.0f rows/s)", static_cast<long long>(rows),
                 static_cast<double>(rows) / (now - started_));
  }

 private:
  double started_;
  double shown_ = 0;
  bool bTerminal_;
  bool bShown_ = false;
};

bool IsUnicodeCharset(const std::string& name) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == "utf8" || lower == "utf8mb3" || lower == "utf8mb4";
}

}  // namespace

Session::~Session() {
  if (connection_ != nullptr) {
    f_.ZELConnection_Disconnect(connection_);
    f_.ZELBase_Close(connection_);
  }
  if (driver_ != nullptr) f_.ZELBase_Close(driver_);
}

bool Session::load(std::string* error) {
  if (!LoadFlat(options_.driverLibrary, &f_, error)) return false;
  // The loader finds the library by the very name it was loaded with.
  Props loader;
  loader.set("LibraryName", options_.driverLibrary);
  loader.set("GetDriverFunc", "getSQLDriverMYSQL");
  loader.set("VendorLibWin64", options_.clientLibrary);
  unsigned short message[256] = {0};
  ZELResult rc = f_.ZELLoader_GetDriver(loader.count(), loader.names(), loader.values(), message,
                                        &driver_);
  if (rc != 0) {
    driver_ = nullptr;
    *error = "the driver did not load (error " + std::to_string(rc) + ")";
    if (rc == ZEL_ERR_NOTLOADED)
      *error += ": is the client library " + options_.clientLibrary + " installed?";
    return false;
  }
  return true;
}

std::string Session::driverVersion() {
  unsigned short version[64] = {0};
  if (driver_ == nullptr || f_.ZELDriver_GetVersion(driver_, version, 63) != 0) return "";
  return Utf16ToUtf8(version);
}

bool Session::connect(const std::string& password, std::string* error) {
  ZELResult rc = f_.ZELDriver_CreateConnection(driver_, &connection_);
  if (rc != 0) {
    connection_ = nullptr;
    *error = "no connection (error " + std::to_string(rc) + "): " + Message(f_, driver_, rc);
    return false;
  }
  if (options_.bTrace) f_.ZELConnection_SetCallbackEvent(connection_, nullptr, Trace);
  Props p;
  p.set("Host", options_.host);
  if (!options_.port.empty()) p.set("Port", options_.port);
  p.set("Database", options_.database);
  p.set("User_Name", options_.user);
  p.set("Password", password);
  if (!options_.charset.empty()) p.set("ServerCharSet", options_.charset);
  if (options_.bCompressed) p.set("compressed", "true");
  if (options_.bEncrypted) p.set("encrypted", "true");
  if (!options_.connectTimeout.empty()) p.set("ConnectTimeout", options_.connectTimeout);
  for (const auto& [key, value] : options_.props) p.set(key, value);
  rc = f_.ZELConnection_Connect(connection_, p.count(), p.names(), p.values());
  if (rc != 0) {
    *error = "cannot connect to " + options_.host + " (error " + std::to_string(rc) + ")";
    std::string message = Message(f_, connection_, rc);
    if (!message.empty()) *error += ": " + message;
    f_.ZELBase_Close(connection_);
    connection_ = nullptr;
    return false;
  }
  bUnicode_ = IsUnicodeCharset(options_.charset);
  return true;
}

bool Session::report(const Statement& statement, void* handle, ZELResult rc) {
  std::string where = statement.line > 0
                          ? "statement " + std::to_string(statement.index) + " (line " +
                                std::to_string(statement.line) + ")"
                          : "statement " + std::to_string(statement.index);
  std::string message = Message(f_, handle, rc);
  std::fprintf(stderr, "zelsql: %s: error %d%s%s\n", where.c_str(), static_cast<int>(rc),
               message.empty() ? "" : ": ", message.c_str());
  return false;
}

void* Session::newCommand(const char* type) {
  void* command = nullptr;
  Wide name = Utf8ToUtf16(type);
  ZELResult rc = f_.ZELConnection_CreateCommand(connection_, &name[0], &command);
  if (rc != 0) {
    Statement none;
    report(none, connection_, rc);
    return nullptr;
  }
  return command;
}

void Session::footer(const char* text, double started) {
  if (options_.format != Format::kTable && options_.format != Format::kVertical) return;
  std::printf("%s (%.2f sec)\n", text, Now() - started);
}

bool Session::printReaders(const Statement& statement, void* command, void* reader,
                           double started) {
  bool bOk = true;
  bool bFirst = true;
  while (reader != nullptr) {
    if (!bFirst && (options_.format == Format::kTable || options_.format == Format::kVertical))
      std::fputc('\n', stdout);
    bFirst = false;
    ReaderSource source(f_, reader, bUnicode_, options_.bRaw);
    ZELResult rc = source.describe();
    int64_t rows = 0;
    if (rc == 0) {
      auto printer = MakePrinter(options_, stdout);
      Progress progress(started);
      if (!PrintRows(source, *printer, std::ref(progress), &rows)) rc = source.failure();
    }
    if (rc != 0) {
      report(statement, reader, rc);
      bOk = false;
    } else if (rows == 0) {
      footer("Empty set", started);
    } else {
      footer((std::to_string(rows) + (rows == 1 ? " row in set" : " rows in set")).c_str(), started);
    }
    f_.ZELBase_Close(reader);
    reader = nullptr;
    if (!bOk) break;
    rc = f_.ZELCommand_GetNextReader(command, &reader);
    if (rc != 0) {
      reader = nullptr;
      // The end of the results answers with a code of its own; only a message means a failure.
      std::string message = Message(f_, command, rc);
      if (!message.empty()) {
        std::fprintf(stderr, "zelsql: statement %d: error %d: %s\n", statement.index,
                     static_cast<int>(rc), message.c_str());
        bOk = false;
      }
    }
  }
  std::fflush(stdout);
  return bOk;
}

bool Session::bindText(void* row, int32_t ordinal, const std::string& value,
                       STMTParamType direction, int64_t room) {
  auto* prow = static_cast<ZELParameterRow*>(row);
  ZELResult rc;
  if (bUnicode_) {
    Wide w = Utf8ToUtf16(value);
    const int64_t units = static_cast<int64_t>(w.size());
    const int64_t size = std::max(units, room);
    rc = f_.ZELParameterRow_SetParameterType(prow, ordinal, nullptr, 0, direction, ltWIDESTRING,
                                             0, size * 2 + 2, size, 0);
    if (rc == 0) rc = f_.ZELWritableRow_SetWideString(row, ordinal, &w[0], units * 2);
  } else {
    std::string a = Utf8ToAnsi(value);
    const int64_t bytes = static_cast<int64_t>(a.size());
    const int64_t size = std::max(bytes, room);
    rc = f_.ZELParameterRow_SetParameterType(prow, ordinal, nullptr, 0, direction, ltSTRING, 0,
                                             size + 1, size, 0);
    if (rc == 0) rc = f_.ZELWritableRow_SetString(row, ordinal, &a[0], bytes);
  }
  if (rc != 0) {
    std::fprintf(stderr, "zelsql: parameter %d: error %d: %s\n", static_cast<int>(ordinal) + 1,
                 static_cast<int>(rc), Message(f_, row, rc).c_str());
    return false;
  }
  return true;
}

bool Session::run(const Statement& statement, const std::vector<std::string>& params) {
  void* command = newCommand("Zel.SQL");
  if (command == nullptr) return false;
  const double started = Now();
  Wide sql = Utf8ToUtf16(statement.sql);
  void* reader = nullptr;
  void* row = nullptr;
  ZELResult rc;
  if (params.empty()) {
    rc = f_.ZELCommand_ExecuteImmediate(command, &sql[0], &reader);
  } else {
    rc = f_.ZELCommand_Prepare(command, &sql[0], static_cast<int32_t>(params.size()));
    if (rc == 0) rc = f_.ZELCommand_CreateParameterRow(command, &row);
    for (size_t i = 0; rc == 0 && i < params.size(); ++i) {
      if (!bindText(row, static_cast<int32_t>(i), params[i], paramIN)) rc = -1;
    }
    if (rc == 0) rc = f_.ZELCommand_Execute(command, &reader);
  }
  bool bOk;
  if (rc > 0) {
    bOk = report(statement, command, rc);
  } else if (rc < 0) {
    bOk = false;
  } else if (reader != nullptr) {
    bOk = printReaders(statement, command, reader, started);
  } else {
    int64_t affected = 0;
    f_.ZELCommand_GetRowsAffected(command, &affected);
    footer(("Query OK, " + std::to_string(affected) + (affected == 1 ? " row" : " rows") +
            " affected")
               .c_str(),
           started);
    bOk = true;
  }
  if (row != nullptr) f_.ZELBase_Close(row);
  f_.ZELBase_Close(command);
  std::fflush(stdout);
  return bOk;
}

bool Session::call(const std::string& procedure, const std::vector<std::string>& args) {
  Statement statement;
  statement.index = 1;
  statement.sql = procedure;
  // The parameters' names and directions from the server, the name bound as a value.
  struct Param {
    std::string name, mode, type;
  };
  std::vector<Param> declared;
  {
    void* command = newCommand("Zel.SQL");
    if (command == nullptr) return false;
    const size_t dot = procedure.find('.');
    Wide sql = Utf8ToUtf16(
        "SELECT PARAMETER_NAME, PARAMETER_MODE, DATA_TYPE FROM information_schema.PARAMETERS "
        "WHERE SPECIFIC_SCHEMA = " +
        std::string(dot == std::string::npos ? "DATABASE()" : "?") +
        " AND SPECIFIC_NAME = ? AND ROUTINE_TYPE = 'PROCEDURE' AND PARAMETER_MODE IS NOT NULL "
        "ORDER BY ORDINAL_POSITION");
    std::vector<std::string> values;
    if (dot != std::string::npos) values.push_back(procedure.substr(0, dot));
    values.push_back(dot == std::string::npos ? procedure : procedure.substr(dot + 1));
    void* row = nullptr;
    void* reader = nullptr;
    ZELResult rc = f_.ZELCommand_Prepare(command, &sql[0], static_cast<int32_t>(values.size()));
    if (rc == 0) rc = f_.ZELCommand_CreateParameterRow(command, &row);
    for (size_t i = 0; rc == 0 && i < values.size(); ++i) {
      if (!bindText(row, static_cast<int32_t>(i), values[i], paramIN)) rc = -1;
    }
    if (rc == 0) rc = f_.ZELCommand_Execute(command, &reader);
    if (rc > 0) report(statement, command, rc);
    if (rc == 0 && reader != nullptr) {
      ReaderSource source(f_, reader, bUnicode_, false);
      rc = source.describe();
      std::vector<Cell> cells;
      bool eof = false;
      while (rc == 0 && source.next(&cells, &eof) && cells.size() == 3) {
        declared.push_back({cells[0].text, cells[1].text, cells[2].text});
      }
      if (rc == 0 && !eof) rc = source.failure();
      if (rc != 0) report(statement, reader, rc);
      f_.ZELBase_Close(reader);
    }
    if (row != nullptr) f_.ZELBase_Close(row);
    f_.ZELBase_Close(command);
    if (rc != 0) return false;
  }
  size_t inputs = 0;
  for (const Param& p : declared) inputs += p.mode != "OUT";
  if (inputs != args.size()) {
    std::fprintf(stderr, "zelsql: %s takes %zu input value%s, not %zu\n", procedure.c_str(), inputs,
                 inputs == 1 ? "" : "s", args.size());
    return false;
  }

  void* command = newCommand("Zel.StoredProcedure");
  if (command == nullptr) return false;
  const double started = Now();
  Wide name = Utf8ToUtf16(procedure);
  void* row = nullptr;
  void* reader = nullptr;
  ZELResult rc = f_.ZELCommand_Prepare(command, &name[0], static_cast<int32_t>(declared.size()));
  if (rc == 0 && !declared.empty()) rc = f_.ZELCommand_CreateParameterRow(command, &row);
  OutputSource outputs(f_, row, bUnicode_, options_.bRaw);
  size_t next = 0;
  // Output values come back as text of the server's rendering, wide enough for any of them.
  constexpr int64_t kOutputUnits = 4096;
  for (size_t i = 0; rc == 0 && i < declared.size(); ++i) {
    const Param& p = declared[i];
    const int32_t ordinal = static_cast<int32_t>(i);
    const STMTParamType direction = p.mode == "OUT" ? paramOUT : p.mode == "INOUT" ? paramINOUT : paramIN;
    Shape shape{bUnicode_ ? ltWIDESTRING : ltSTRING, 0,
                static_cast<int32_t>(bUnicode_ ? kOutputUnits * 2 + 2 : kOutputUnits + 1)};
    if (direction == paramOUT) {
      rc = f_.ZELParameterRow_SetParameterType(static_cast<ZELParameterRow*>(row), ordinal,
                                               nullptr, 0, direction, shape.type, 0, shape.length,
                                               kOutputUnits, 0);
    } else if (!bindText(row, ordinal, args[next++], direction,
                         direction == paramINOUT ? kOutputUnits : 0)) {
      rc = -1;
    }
    if (rc == 0 && direction != paramIN) outputs.add(p.name, ordinal, shape);
  }
  if (rc == 0) rc = f_.ZELCommand_Execute(command, &reader);
  bool bOk = rc == 0;
  if (rc > 0) report(statement, command, rc);
  if (bOk && reader != nullptr) bOk = printReaders(statement, command, reader, started);
  if (bOk && !outputs.columns().empty()) {
    auto printer = MakePrinter(options_, stdout);
    int64_t rows = 0;
    if (!PrintRows(outputs, *printer, nullptr, &rows)) {
      bOk = report(statement, row, outputs.failure());
    } else {
      footer("1 row in set", started);
    }
  } else if (bOk && reader == nullptr) {
    footer("Query OK, 0 rows affected", started);
  }
  if (row != nullptr) f_.ZELBase_Close(row);
  f_.ZELBase_Close(command);
  std::fflush(stdout);
  return bOk;
}

}  // namespace zelsql
