// Connecting through the loader, running statements and calls, and reading each value through
// the getter its column's type names, rendered as text for the printers.
#include "session.h"

#include <unistd.h>

#include <cctype>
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

// Runs SQL through the driver's flat function table and renders the results as text. load() must
// fill the table and get a driver before connect() opens the main connection and, when asked, a
// second one for KILL QUERY. A statement goes through run() and runText() to printReaders(), which
// wraps each reader in a ReaderSource; CellReader turns the values into cells for a printer.
// call() first asks the server for a procedure's parameters, then binds, executes and shows the
// output values through an OutputSource. cancel() runs on another thread and learns from bRunning_
// whether there is a statement to stop.
double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Text longer than 159 characters is cut off, since vsnprintf stays inside the buffer and ends it
// with a zero; the callers here format short numbers, dates and times.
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
  // NaN is unequal to itself, so the round-trip test below could never succeed for it; it and the
  // infinities get fixed texts first.
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  std::string text;
  // Fewer digits are tried first, and the loop stops at the first text that converts back to v.
  // The float 0.1 passes at 6 digits as 0.1; the double sum 0.1 + 0.2 fails at 15 and 16 digits,
  // where it prints 0.3, and passes at 17 as 0.30000000000000004. Nine digits for a float and 17
  // for a double are enough for any finite value.
  for (int digits = from; digits <= to; ++digits) {
    text = Printf("%.*g", digits, static_cast<double>(v));
    if (static_cast<T>(std::strtod(text.c_str(), nullptr)) == v) break;
  }
  return text;
}

// Digits are packed two to a byte, high nibble first, and scale counts those after the point. With
// precision 5, scale 2 and the bytes 01 23 40 the digits are 01234, the whole part 012 loses its
// leading zero and the result is 12.34. Bit 0x80 of iSignSpecialPlaces puts a minus in front; its
// low six bits are the scale.
std::string BcdText(const FMTBcd& b) {
  const int precision = b.iPrecision > 64 ? 64 : b.iPrecision;
  int scale = b.iSignSpecialPlaces & 0x3F;
  // Keeps the substr positions inside digits. When scale equals precision the whole part is empty
  // and becomes 0 below, so the digits 05 with scale 2 give 0.05.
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
  // Moves the count to start at 1 March of year 0, so that a leap day is the last day of its year
  // and the month formula needs no special case. Day 1 gives z 306, hence era 0, yoe 0, doy 306,
  // mp 10, d 1 and m 1; the year then goes up by one, because January and February belong to the
  // next calendar year: 0001-01-01.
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

// Hours are not wrapped at 24, and the fraction appears with three digits when it is not zero:
// 45296007 gives 12:34:56.007 and 360000000 gives 100:00:00.
std::string TimeText(int32_t ms) {
  std::string text = Printf("%02d:%02d:%02d", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60);
  if (ms % 1000 != 0) text += Printf(".%03d", ms % 1000);
  return text;
}

// A timestamp's fraction (milliseconds) with as many digits as the column's scale, the way the
// server writes DATETIME(n); without a scale, the milliseconds that are not zero.
std::string Fraction(uint32_t millis, int32_t scale) {
  std::string digits = Printf("%03u", millis % 1000u);
  if (scale <= 0) {
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    return digits.empty() ? "" : "." + digits;
  }
  // Cuts or pads with zeros, without rounding: 250 ms is .25 at scale 2 and .250000 at scale 6,
  // and 999 ms at scale 1 is .9. No more than six digits are written.
  digits.resize(static_cast<size_t>(scale < 6 ? scale : 6), '0');
  return "." + digits;
}

// An empty value still gives 0x, so it stays visible as bytes. The loop takes the bytes as
// unsigned to keep the table index from going negative.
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
  int32_t scale = 0;  // digits of a timestamp's fraction
};

// Reads value ordinal of a reader or parameter row through the getter its type names.
class CellReader {
 public:
  CellReader(const Flat& f, bool bUnicode, bool bRaw) : f_(f), bUnicode_(bUnicode), bRaw_(bRaw) {}

  // Fills one cell and returns the getter's code, 0 for success. Callers reuse the same cells for
  // row after row, so kind and text are set anew on success: number is the default kind, the cases
  // below override it, and a NULL flag at the end replaces both.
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
                     Fraction(v.fraction, s.scale);
        break;
      }
      case ltTIMESTAMPOFFSET: {
        SQLLTIMESTAMPOFFSET v{};
        rc = f_.ZELRow_GetTimeStampOffset(h, i, &v, &isNull);
        cell->kind = Kind::kText;
        // The sign is taken from either part of the offset, and both are printed as absolute
        // values: hour 0 with minute -30 gives -00:30, which the hour alone would show as +00:30.
        cell->text = Printf("%04d-%02u-%02u %02u:%02u:%02u", v.year, v.month, v.day, v.hour,
                            v.minute, v.second) +
                     Fraction(v.fraction, s.scale) +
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
        // The length counts bytes here, so half of it is the number of UTF-16 units: the 8194 that
        // call() declares gives 4097 units plus 8 spare.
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
        // The length comes first so that the buffer can be allocated at full size. An empty value
        // skips the second call, as returned is already 0.
        rc = f_.ZELRow_GetByteLength(h, i, &length, &isNull);
        if (rc != 0 || isNull) break;
        std::string bytes(static_cast<size_t>(length), '\0');
        if (length > 0)
          rc = f_.ZELRow_GetBytes(h, i, 0, reinterpret_cast<BYTE*>(&bytes[0]), 0, 0, length,
                                  &returned, &isNull);
        bytes.resize(static_cast<size_t>(returned < 0 ? 0 : returned));
        // Blobs marked as memo are text: on a UTF-8 connection their bytes pass unchanged,
        // otherwise they go through AnsiToUtf8. The other binary values become 0x digits, or the
        // plain bytes under --raw.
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

  // Must succeed before columns() or next() is used, since both rely on the lists it fills;
  // without shapes_ next() would give rows of no cells. It appends, so a second call would double
  // the columns.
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
      s.scale = scale;
      columns_.push_back({Utf16ToUtf8(name.data()), IsNumeric(s.type)});
      shapes_.push_back(s);
    }
    return 0;
  }
  const std::vector<Column>& columns() const override { return columns_; }
  bool next(std::vector<Cell>* row, bool* eof) override {
    // rc_ keeps the code for failure(). At the end of the rows it holds ZEL_ERR_EOF, so a caller
    // should ask failure() just when next() returned false with *eof false.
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
  // Call it before the row is printed, once for each OUT or INOUT parameter. The ordinal is kept
  // because IN parameters have no column: with (IN a, OUT b, INOUT c) columns 0 and 1 read
  // ordinals 1 and 2.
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
      // Assigns and returns false together: the row failed, and this is not the end of the data.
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
  // The returned array points into the stored texts and stays good until the next set() or the
  // next call of the same function. Names and values fill separate arrays, n_ and v_, since both
  // are asked for within one argument list.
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
    // The row count is tested first so that the clock is read once in 256 rows. After that the
    // line appears when a second has passed since the start, and is redrawn at most four times a
    // second.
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

// Both connections were created from driver_, so they are disconnected and closed before it. Null
// handles, as left by a failed load() or connect(), are skipped.
Session::~Session() {
  for (void* c : {canceller_, connection_}) {
    if (c != nullptr) {
      f_.ZELConnection_Disconnect(c);
      f_.ZELBase_Close(c);
    }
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

namespace {

bool EqualsNoCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return i == a.size() && b[i] == 0;
}

// A connection-string value, quoted when it holds a comma, a quote or blanks at its ends.
std::string SettingValue(const std::string& value) {
  // An empty value is quoted too, and testing for it first makes front() and back() valid. Inner
  // quotes are doubled, so a"b becomes "a""b" while /tmp/s stays as it is.
  const bool bPlain = !value.empty() && value.find_first_of(",\"") == std::string::npos &&
                      value.front() != ' ' && value.back() != ' ';
  if (bPlain) return value;
  std::string quoted = "\"";
  for (char c : value) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

// Opens one connection from the options; connect() uses it for the main one and for the canceller
// alike. The caller owns the handle returned. A null password leaves the property out, while an
// empty one is passed as an empty password.
void* Session::connectOne(const std::string* password, std::string* error) {
  void* connection = nullptr;
  ZELResult rc = f_.ZELDriver_CreateConnection(driver_, &connection);
  if (rc != 0) {
    *error = "no connection (error " + std::to_string(rc) + "): " + Message(f_, driver_, rc);
    return nullptr;
  }
  // connection_ is still null during the first call, so the main connection is traced and the
  // canceller is not.
  if (options_.bTrace && connection_ == nullptr)
    f_.ZELConnection_SetCallbackEvent(connection, nullptr, Trace);
  // The flags that are settings of the connection string join the caller's own one.
  std::vector<std::pair<std::string, std::string>> settings;
  if (!options_.socket.empty()) settings.emplace_back("Socket", options_.socket);
  if (!options_.sslCa.empty()) settings.emplace_back("SslCa", options_.sslCa);
  if (!options_.sslCert.empty()) settings.emplace_back("SslCert", options_.sslCert);
  if (!options_.sslKey.empty()) settings.emplace_back("SslKey", options_.sslKey);
  if (!options_.sslMode.empty()) settings.emplace_back("SslMode", options_.sslMode);
  if (!options_.optionFile.empty()) {
    settings.emplace_back("OptionFile", options_.optionFile);
    settings.emplace_back("OptionGroup", "zelsql");
  }
  std::string connectionString;
  for (const auto& [key, value] : options_.props) {
    if (key == "ConnectionString") connectionString = value;
  }
  // Every TIME shows as the server writes it (-838:59:59 too), unless the string says otherwise.
  std::string lowered = connectionString;
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lowered.find("timeastext") == std::string::npos) settings.emplace_back("TimeAsText", "1");
  for (const auto& [key, value] : settings) {
    // A comma goes between settings, not before the first: the socket /tmp/s with no other setting
    // and no string of the caller's gives Socket=/tmp/s,TimeAsText=1.
    if (!connectionString.empty()) connectionString += ",";
    connectionString += key + "=" + SettingValue(value);
  }
  Props p;
  // No host: the option file's, else the socket's localhost, else 127.0.0.1 as always.
  if (!options_.host.empty()) {
    p.set("Host", options_.host);
  } else if (!options_.socket.empty()) {
    p.set("Host", "localhost");
  } else if (options_.optionFile.empty()) {
    p.set("Host", "127.0.0.1");
  }
  if (!options_.port.empty()) p.set("Port", options_.port);
  p.set("Database", options_.database);  // empty: the option file's, if any
  if (!options_.user.empty()) p.set("User_Name", options_.user);
  if (password != nullptr) p.set("Password", *password);
  if (!options_.charset.empty()) p.set("ServerCharSet", options_.charset);
  if (options_.bCompressed) p.set("compressed", "true");
  if (options_.bEncrypted) p.set("encrypted", "true");
  if (!options_.connectTimeout.empty()) p.set("ConnectTimeout", options_.connectTimeout);
  // --load goes through bulk executions where the server has them; a --prop may say otherwise.
  bool bPathGiven = false;
  for (const auto& prop : options_.props)
    bPathGiven = bPathGiven || EqualsNoCase(prop.first, "prepare sql") ||
                 EqualsNoCase(prop.first, "PrepareSql");
  if (!options_.loadFile.empty() && !bPathGiven) p.set("prepare sql", "true");
  for (const auto& [key, value] : options_.props) {
    if (key != "ConnectionString") p.set(key, value);
  }
  if (!connectionString.empty()) p.set("ConnectionString", connectionString);
  rc = f_.ZELConnection_Connect(connection, p.count(), p.names(), p.values());
  if (rc != 0) {
    const std::string host = !options_.host.empty() ? options_.host
                             : !options_.optionFile.empty() ? "the option file's host"
                                                             : "127.0.0.1";
    *error = "cannot connect to " + host + " (error " + std::to_string(rc) + ")";
    // The message has to be fetched before the connection is closed, since it is read through that
    // handle.
    std::string message = Message(f_, connection, rc);
    if (!message.empty()) *error += ": " + message;
    f_.ZELBase_Close(connection);
    return nullptr;
  }
  return connection;
}

// Opens the main connection and, with bCanceller, the second one for cancel(). Only a failure of
// the main one is fatal; without the canceller there is a warning and the session goes on.
bool Session::connect(const std::string* password, bool bCanceller, std::string* error) {
  connection_ = connectOne(password, error);
  if (connection_ == nullptr) return false;
  // Set before queryRow() runs, because its CellReader takes the flag.
  bUnicode_ = IsUnicodeCharset(options_.charset);
  if (bCanceller) {
    std::vector<std::string> id;
    // The id has to come from the main connection: that is the one KILL QUERY, sent over the
    // other, must name.
    if (queryRow("SELECT CONNECTION_ID()", &id) && !id.empty()) connectionId_ = id[0];
    std::string why;
    canceller_ = connectOne(password, &why);
    if (canceller_ == nullptr)
      std::fprintf(stderr, "zelsql: warning: Ctrl-C cannot stop statements: %s\n", why.c_str());
  }
  return true;
}

std::string Session::vendor(const char* name) {
  unsigned short value[128] = {0};
  Wide key = Utf8ToUtf16(name);
  if (f_.ZELConnection_GetVendorProperty(connection_, &key[0], value, 127) != 0) return "";
  value[127] = 0;
  return Utf16ToUtf8(value);
}

namespace {

// "ERROR 1054 (42S22) at line 3: ...", as the server's own client writes it.
void PrintError(const Statement& where, const std::string& code, const std::string& message) {
  // The place depends on what is known: line and file for a sourced script, the line alone when it
  // is above 0, and nothing for a statement typed at the prompt, where the line is set to 0.
  std::string line = "ERROR";
  if (!code.empty()) line += " " + code;
  if (!where.file.empty()) {
    line += " at line " + std::to_string(where.line) + " in file: '" + where.file + "'";
  } else if (where.line > 0) {
    line += " at line " + std::to_string(where.line);
  }
  std::fprintf(stderr, "%s: %s\n", line.c_str(), message.c_str());
  std::fflush(stderr);
}

}  // namespace

// For errors found on this side, without a server code. stdout is flushed first so that rows
// printed earlier appear before the error when both streams share a terminal. It always returns
// false, so callers can return its result directly.
bool Session::fail(const Statement& where, const std::string& message) {
  std::fflush(stdout);
  PrintError(where, "", message);
  return false;
}

// Prints a driver or server error and returns false. Call it while handle is still open and before
// another statement runs on the connection, because the message and the code are read only now.
bool Session::report(const Statement& statement, void* handle, ZELResult rc, bool bServer) {
  std::fflush(stdout);
  std::string message = Message(f_, handle, rc);
  if (message.empty() && handle != connection_) message = Message(f_, connection_, rc);
  if (message.empty()) message = "the driver answered " + std::to_string(rc) + " with no message";
  // The server's number and SQLSTATE, when the driver has them (a driver without these
  // properties answers with a failure: the line then has the message only).
  std::string code;
  if (bServer) {
    const std::string number = vendor("ErrorCode");
    const std::string state = vendor("SQLState");
    // A number of 0 counts as no server error; 1054 with the state 42S22 gives 1054 (42S22), and
    // without a state just 1054.
    if (!number.empty() && number != "0") code = number + (state.empty() ? "" : " (" + state + ")");
  }
  PrintError(statement, code, message);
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

// Written for the table and vertical formats; in the others an extra line would mix with the data.
// The options decide, not \G. The time runs from started, so it includes printing the rows and,
// for later results, the ones before.
void Session::footer(const char* text, double started) {
  if (options_.bSilent) return;
  if (options_.format != Format::kTable && options_.format != Format::kVertical) return;
  std::printf("%s (%.2f sec)\n", text, Now() - started);
}

// Prints all results of an executed command in order and closes their readers; the command stays
// the caller's. A SELECT of two rows followed by an UPDATE of three goes round as a reader (2 rows
// in set), a null reader with count 3 (Query OK, 3 rows affected) and a null reader with count -1,
// which ends the loop.
bool Session::printReaders(const Statement& statement, void* command, void* reader,
                           double started) {
  bool bOk = true;
  bool bFirst = true;
  bool bAfterTable = false;
  const Format format = statement.bVertical ? Format::kVertical : options_.format;
  for (;;) {
    if (reader != nullptr) {
      if (bAfterTable && (format == Format::kTable || format == Format::kVertical) &&
          !options_.bSilent)
        std::fputc('\n', stdout);
      bAfterTable = true;
      ReaderSource source(f_, reader, bUnicode_, options_.bRaw);
      ZELResult rc = source.describe();
      int64_t rows = 0;
      if (rc == 0) {
        auto printer = MakePrinter(options_, stdout, format);
        Progress progress(started);
        if (!PrintRows(source, *printer, std::ref(progress), &rows)) rc = source.failure();
      }
      if (rc != 0) {
        report(statement, reader, rc);
        bOk = false;
      } else if (rows == 0) {
        footer("Empty set", started);
      } else {
        footer((std::to_string(rows) + (rows == 1 ? " row in set" : " rows in set")).c_str(),
               started);
      }
      f_.ZELBase_Close(reader);
      reader = nullptr;
    } else {
      // A result without rows; after the first, a count of -1 is the end of the results.
      int64_t affected = 0;
      f_.ZELCommand_GetRowsAffected(command, &affected);
      if (!bFirst && affected < 0) break;
      if (affected < 0) affected = 0;
      footer(("Query OK, " + std::to_string(affected) + (affected == 1 ? " row" : " rows") +
              " affected")
                 .c_str(),
             started);
    }
    bFirst = false;
    if (!bOk) break;
    // Every further result (5 from a driver without them is the end as well).
    const ZELResult rc = f_.ZELCommand_GetNextReader(command, &reader);
    if (rc != 0) {
      reader = nullptr;
      if (rc != ZEL_ERR_NOTSUPPORTED) {
        report(statement, command, rc);
        bOk = false;
      }
      break;
    }
  }
  std::fflush(stdout);
  return bOk;
}

// Gives a parameter its type and value, for runText(), exists() and call(). It prints its own
// error, so callers note a failure without reporting it again. room is how many units an output
// value may need.
bool Session::bindText(void* row, int32_t ordinal, const Param& value, STMTParamType direction,
                       int64_t room) {
  // Always wide: a value is never narrowed to the ANSI code page, whatever the connection's
  // character set.
  auto* prow = static_cast<ZELParameterRow*>(row);
  Wide w = Utf8ToUtf16(value.value);
  const int64_t units = static_cast<int64_t>(w.size());
  // At least one unit, so an empty value does not declare a width of zero. For an INOUT parameter
  // with room 4096 and a short value the size is 4096 and the byte length 8194, terminator
  // included.
  const int64_t size = std::max<int64_t>(std::max(units, room), 1);
  ZELResult rc = f_.ZELParameterRow_SetParameterType(prow, ordinal, nullptr, 0, direction,
                                                     ltWIDESTRING, 0, size * 2 + 2, size, 0);
  if (rc == 0) {
    rc = value.bNull ? f_.ZELWritableRow_SetNull(row, ordinal)
                     : f_.ZELWritableRow_SetWideString(row, ordinal, &w[0], units * 2);
  }
  if (rc != 0) {
    std::string message = Message(f_, row, rc);
    Statement none;
    fail(none, "parameter " + std::to_string(ordinal + 1) + ": " +
                   (message.empty() ? "the driver answered " + std::to_string(rc) : message));
    return false;
  }
  return true;
}

bool Session::run(const Statement& statement, const std::vector<Param>& params) {
  if (statement.sql.empty()) return fail(statement, "No query specified");
  // The interface takes zero-terminated text: a NUL would cut the statement short, so such a
  // statement is not sent at all.
  const size_t nul = statement.sql.find('\0');
  if (nul != std::string::npos) {
    return fail(statement, "the statement holds a NUL byte (at byte " + std::to_string(nul + 1) +
                               "); it was not sent");
  }
  // cancel() on the watcher thread sends its KILL QUERY just while this is set; otherwise it
  // returns false and Ctrl-C clears the prompt's line. The flag goes down after the results are
  // printed, so a long output can be stopped too.
  bRunning_ = true;
  const bool bOk = runText(statement, params);
  bRunning_ = false;
  return bOk;
}

// Without parameters the text is executed directly; with them the order is prepare, parameter row,
// bind, execute, and the first failure skips the rest.
bool Session::runText(const Statement& statement, const std::vector<Param>& params) {
  void* command = newCommand("Zel.SQL");
  if (command == nullptr) return false;
  const double started = Now();
  Wide sql = Utf8ToUtf16(statement.sql);
  void* reader = nullptr;
  void* row = nullptr;
  ZELResult rc;
  // Kept apart from rc because bindText() has already printed its error; a code in rc would have
  // it printed a second time.
  bool bBound = true;
  if (params.empty()) {
    rc = f_.ZELCommand_ExecuteImmediate(command, &sql[0], &reader);
  } else {
    rc = f_.ZELCommand_Prepare(command, &sql[0], static_cast<int32_t>(params.size()));
    if (rc == 0) rc = f_.ZELCommand_CreateParameterRow(command, &row);
    for (size_t i = 0; rc == 0 && bBound && i < params.size(); ++i)
      bBound = bindText(row, static_cast<int32_t>(i), params[i], paramIN);
    if (rc == 0 && bBound) rc = f_.ZELCommand_Execute(command, &reader);
  }
  bool bOk;
  if (!bBound) {
    bOk = false;  // reported
  } else if (rc != 0) {
    bOk = report(statement, command, rc);
  } else {
    // Every result of the statement: tables for those with rows, "Query OK" for the others.
    bOk = printReaders(statement, command, reader, started);
  }
  if (row != nullptr) f_.ZELBase_Close(row);
  f_.ZELBase_Close(command);
  std::fflush(stdout);
  return bOk;
}

// Appends the first row's values to *values, NULL as an empty text, and ignores further rows. A
// result without rows is still true and adds nothing, so callers check the size before they index.
bool Session::queryRow(const std::string& text, std::vector<std::string>* values) {
  Statement statement;
  statement.sql = text;
  void* command = newCommand("Zel.SQL");
  if (command == nullptr) return false;
  Wide sql = Utf8ToUtf16(text);
  void* reader = nullptr;
  ZELResult rc = f_.ZELCommand_ExecuteImmediate(command, &sql[0], &reader);
  bool bOk = rc == 0 || report(statement, command, rc);
  if (bOk && reader != nullptr) {
    ReaderSource source(f_, reader, bUnicode_, false);
    rc = source.describe();
    std::vector<Cell> cells;
    bool eof = false;
    if (rc == 0 && source.next(&cells, &eof)) {
      for (const Cell& c : cells) values->push_back(c.kind == Kind::kNull ? "" : c.text);
    } else if (rc == 0 && !eof) {
      rc = source.failure();
    }
    if (rc != 0) bOk = report(statement, reader, rc);
  }
  if (reader != nullptr) f_.ZELBase_Close(reader);
  f_.ZELBase_Close(command);
  return bOk;
}

// One query fetches all the server's values, and fewer than six would make the indexes below
// invalid, hence the size test. A failed query has been reported by queryRow() already.
bool Session::status(const Statement& command) {
  std::vector<std::string> v;
  Statement where = command;
  if (!queryRow("SELECT CONNECTION_ID(), DATABASE(), CURRENT_USER(), VERSION(), "
                "@@version_comment, (SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS "
                "WHERE VARIABLE_NAME = 'Ssl_cipher')",
                &v) ||
      v.size() < 6)
    return false;
  int32_t major = 0, minor = 0, patch = 0;
  f_.ZELLoader_GetLibraryVersion(&major, &minor, &patch);
  const std::string host = !options_.host.empty() ? options_.host
                           : !options_.socket.empty() ? "localhost via " + options_.socket
                           : !options_.optionFile.empty() ? "the option file's"
                                                          : "127.0.0.1";
  // The last values are printed in another order than selected: 5 (cipher), then 4 (comment), then
  // 3 (version). The temporary strings behind c_str() live until the whole call is over.
  std::printf(
      "--------------\n"
      "zelsql %d.%d.%d, driver library %d.%d.%d (interface %s)\n\n"
      "Connection id:     %s\n"
      "Current database:  %s\n"
      "Current user:      %s\n"
      "TLS:               %s\n"
      "Server:            %s\n"
      "Server version:    %s\n"
      "Host:              %s\n"
      "Character set:     %s\n"
      "--------------\n",
      ZEL_VERSION_MAJOR, ZEL_VERSION_MINOR, ZEL_VERSION_PATCH, static_cast<int>(major),
      static_cast<int>(minor), static_cast<int>(patch), driverVersion().c_str(), v[0].c_str(),
      v[1].c_str(), v[2].c_str(),
      v[5].empty() ? "not in use" : ("cipher in use is " + v[5]).c_str(), v[4].c_str(),
      v[3].c_str(), host.c_str(), options_.charset.c_str());
  std::fflush(stdout);
  return true;
}

// Called from the watcher thread while the main connection is busy, so it goes through the second
// one. KILL QUERY ends the statement and leaves its connection open. False means nothing was
// stopped.
bool Session::cancel() {
  if (!bRunning_) return false;
  std::lock_guard<std::mutex> hold(cancelLock_);
  Statement none;
  if (canceller_ == nullptr || connectionId_.empty())
    return fail(none, "cannot stop the statement: no second connection");
  void* command = nullptr;
  Wide type = Utf8ToUtf16("Zel.SQL");
  ZELResult rc = f_.ZELConnection_CreateCommand(canceller_, &type[0], &command);
  if (rc == 0) {
    Wide sql = Utf8ToUtf16("KILL QUERY " + connectionId_);
    void* reader = nullptr;
    rc = f_.ZELCommand_ExecuteImmediate(command, &sql[0], &reader);
    if (reader != nullptr) f_.ZELBase_Close(reader);
    if (rc != 0) {
      std::string message = Message(f_, command, rc);
      // Uses fail() with the message in hand rather than report(), which would read the error code
      // from the main connection.
      fail(none, "cannot stop the statement: " + message);
    }
    f_.ZELBase_Close(command);
  }
  return rc == 0;
}

// Answers true when the server cannot be asked, so that call() then complains about the argument
// count. A clear false lets it go on, and the server itself names the missing procedure.
bool Session::exists(const std::string& procedure) {
  const size_t dot = procedure.find('.');
  std::string schema = dot == std::string::npos ? "" : procedure.substr(0, dot);
  std::string name = dot == std::string::npos ? procedure : procedure.substr(dot + 1);
  // The names go in as values, never as SQL text.
  void* command = newCommand("Zel.SQL");
  if (command == nullptr) return true;
  Wide sql = Utf8ToUtf16(
      "SELECT COUNT(*) FROM information_schema.ROUTINES WHERE ROUTINE_TYPE = 'PROCEDURE' AND "
      "ROUTINE_SCHEMA = " +
      std::string(schema.empty() ? "DATABASE()" : "?") + " AND ROUTINE_NAME = ?");
  const int32_t count = schema.empty() ? 1 : 2;
  void* row = nullptr;
  void* reader = nullptr;
  bool bExists = true;
  ZELResult rc = f_.ZELCommand_Prepare(command, &sql[0], count);
  if (rc == 0) rc = f_.ZELCommand_CreateParameterRow(command, &row);
  if (rc == 0 && !schema.empty() && !bindText(row, 0, {false, schema}, paramIN)) rc = -1;
  // The name is the last marker: ordinal 0 without a schema, 1 with one. The -1 skips the
  // execution; bindText() has printed the error.
  if (rc == 0 && !bindText(row, count - 1, {false, name}, paramIN)) rc = -1;
  if (rc == 0) rc = f_.ZELCommand_Execute(command, &reader);
  if (rc == 0 && reader != nullptr) {
    ReaderSource source(f_, reader, bUnicode_, false);
    std::vector<Cell> cells;
    bool eof = false;
    if (source.describe() == 0 && source.next(&cells, &eof) && cells.size() == 1)
      bExists = cells[0].text != "0";
  }
  if (reader != nullptr) f_.ZELBase_Close(reader);
  if (row != nullptr) f_.ZELBase_Close(row);
  f_.ZELBase_Close(command);
  return bExists;
}

// Runs a stored procedure. args holds the inputs alone, one for each IN and INOUT parameter in
// declared order; OUT parameters take none. Result sets are shown first, then the output values as
// one row.
bool Session::call(const std::string& procedure, const std::vector<std::string>& args) {
  Statement statement;
  statement.index = 1;
  statement.sql = procedure;
  // The parameters' names and directions from the server, the name bound as a value.
  struct Declared {
    std::string name, mode, type;
  };
  std::vector<Declared> declared;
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
      if (!bindText(row, static_cast<int32_t>(i), {false, values[i]}, paramIN)) rc = -1;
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
      // Tells a complete list from a broken one: a partly read parameter list must not be used for
      // the call.
      if (rc == 0 && !eof) rc = source.failure();
      if (rc != 0) report(statement, reader, rc);
      f_.ZELBase_Close(reader);
    }
    if (row != nullptr) f_.ZELBase_Close(row);
    f_.ZELBase_Close(command);
    if (rc != 0) return false;
  }
  // IN and INOUT both take a value: (IN a, OUT b, INOUT c) makes two inputs. Once the test below
  // is passed with parameters declared, args has exactly as many entries as the binding loop
  // takes.
  size_t inputs = 0;
  for (const Declared& p : declared) inputs += p.mode != "OUT";
  // A procedure with no parameters and one that does not exist look alike here: the call
  // itself tells them apart (the server names a missing procedure).
  if (inputs != args.size() && !(declared.empty() && !exists(procedure))) {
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
  // Counts the args used so far, apart from i, since OUT parameters use none: for (IN a, OUT b,
  // INOUT c) with the values 5 and x, a gets 5, b just a type and c gets x.
  size_t next = 0;
  // Output values come back as text of the server's rendering, wide enough for any of them.
  constexpr int64_t kOutputUnits = 4096;
  for (size_t i = 0; rc == 0 && i < declared.size(); ++i) {
    const Declared& p = declared[i];
    const int32_t ordinal = static_cast<int32_t>(i);
    const STMTParamType direction = p.mode == "OUT" ? paramOUT : p.mode == "INOUT" ? paramINOUT : paramIN;
    Shape shape{ltWIDESTRING, 0, static_cast<int32_t>(kOutputUnits * 2 + 2)};
    if (direction == paramOUT) {
      rc = f_.ZELParameterRow_SetParameterType(static_cast<ZELParameterRow*>(row), ordinal,
                                               nullptr, 0, direction, shape.type, 0, shape.length,
                                               kOutputUnits, 0);
    } else if (!bindText(row, ordinal, {false, args[next++]}, direction,
                         direction == paramINOUT ? kOutputUnits : 0)) {
      rc = -1;
    }
    if (rc == 0 && direction != paramIN) outputs.add(p.name, ordinal, shape);
  }
  if (rc == 0) rc = f_.ZELCommand_Execute(command, &reader);
  bool bOk = rc == 0;
  if (rc > 0) report(statement, command, rc);
  // A failed bindText() leaves -1 and has printed its error; a negative code is reported here just
  // when the command itself holds a message.
  if (rc < 0 && !Message(f_, command, rc).empty()) report(statement, command, rc);
  if (bOk && reader != nullptr) bOk = printReaders(statement, command, reader, started);
  // The result sets are used up before the output values are read from the row; if one of them
  // failed, the output values are not shown.
  if (bOk && !outputs.columns().empty()) {
    auto printer = MakePrinter(options_, stdout, options_.format);
    int64_t rows = 0;
    if (!PrintRows(outputs, *printer, nullptr, &rows)) {
      bOk = report(statement, row, outputs.failure());
    } else {
      footer("1 row in set", started);
    }
  } else if (bOk && reader == nullptr) {
    footer("Query OK, 0 rows affected", started);
  }
  // Closed after the printing above, because outputs reads its values from this row.
  if (row != nullptr) f_.ZELBase_Close(row);
  f_.ZELBase_Close(command);
  std::fflush(stdout);
  return bOk;
}

}  // namespace zelsql
