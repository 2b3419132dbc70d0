/*
 * Gives the flat tests their one way into the driver library: a table of function pointers filled
 * on first use, with helpers on top that turn strings into the UTF-16 arrays the exports take and
 * turn results back into text. A session runs in a fixed order: loader properties yield a driver,
 * the driver a connection, the connection commands, and a command a reader whose columns become
 * strings. Each step needs the handle of the one before. Helpers report broken expectations as
 * test failures, while a library that can't be loaded or lacks an export ends the process.
 */
#include "flatenv.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace flattest {

// The table is a function-local static, so it is filled once, on the first call, even with several
// threads. The library handle is never closed, which keeps the pointers valid until the process
// ends.
const Flat& F() {
  static const Flat flat = [] {
    Flat f;
    void* lib = dlopen(zeltest::driverLibrary().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
      std::fprintf(stderr, "flattest: %s\n", dlerror());
      std::abort();
    }
// The name serves twice: as the string to look up and, through decltype, as the source of the
// pointer's type, so a signature changed in the header is followed here without an edit. Aborting
// at once avoids a later call through a null pointer.
#define FLAT_RESOLVE(name)                                                      \
  f.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name));              \
  if (f.name == nullptr) {                                                      \
    std::fprintf(stderr, "flattest: %s is not exported\n", #name);              \
    std::abort();                                                               \
  }
    FLAT_EXPORTS(FLAT_RESOLVE)
#undef FLAT_RESOLVE
    return f;
  }();
  return flat;
}

std::string Narrow(const unsigned short* text) {
  return zeltest::utf8(reinterpret_cast<const char16_t*>(text));
}

Props::Props(std::initializer_list<std::pair<std::string, std::string>> list) {
  for (const auto& p : list) Set(p.first, p.second);
}

// Replaces the value when the name is already there, so a test can fill in defaults and then
// override one without changing count or order. The comparison is case-sensitive: "host" beside
// "Host" becomes a second entry.
Props& Props::Set(const std::string& name, const std::string& value) {
  for (size_t i = 0; i < names_.size(); ++i) {
    if (Narrow(names_[i].W()) == name) {
      values_[i] = Wide(value);
      return *this;
    }
  }
  names_.emplace_back(name);
  values_.emplace_back(value);
  return *this;
}

// Erases at the same index in both vectors, because a name and its value are paired by position
// alone. A name that isn't listed changes nothing.
Props& Props::Remove(const std::string& name) {
  for (size_t i = 0; i < names_.size(); ++i) {
    if (Narrow(names_[i].W()) == name) {
      names_.erase(names_.begin() + static_cast<long>(i));
      values_.erase(values_.begin() + static_cast<long>(i));
      break;
    }
  }
  return *this;
}

// The pointers lead into the strings held by names_, so they last only until the next Set or
// Remove, and the array itself only until the next call of Names.
unsigned short** Props::Names() {
  n_.clear();
  for (Wide& w : names_) n_.push_back(w.W());
  return n_.data();
}

unsigned short** Props::Values() {
  v_.clear();
  for (Wide& w : values_) v_.push_back(w.W());
  return v_.data();
}

void LoaderProps(Props& p) {
  F();  // the library must be in the process before the loader looks for it
  std::string path = zeltest::driverLibrary();
  // Keeps what follows the last slash: "/a/libx.so" gives "libx.so". Without a slash, npos + 1
  // wraps to 0 and the whole string is kept.
  p.Set("LibraryName", path.substr(path.rfind('/') + 1));
  p.Set("GetDriverFunc", "getSQLDriverMYSQL");
  p.Set("VendorLibWin64", zeltest::clientLibrary());
}

void ConnectProps(Props& p) {
  const auto& s = zeltest::server();
  p.Set("Host", s.host);
  p.Set("Port", std::to_string(s.port));
  p.Set("Database", s.database);
  p.Set("User_Name", s.user);
  p.Set("Password", s.password);
}

// A reported length of 5 makes a buffer of 7 units: five of text, the terminator at index 5 and
// the guard at index 6. The final count, taken after converting back to UTF-16, also catches a
// text shorter than announced. A negative length is treated as 0, so the buffer still has two
// units.
std::string Message(void* handle, ZELResult code) {
  int32_t length = -1;
  EXPECT_EQ(0, F().ZELBase_GetErrorMessageLength(handle, code, &length));
  EXPECT_GE(length, 0);
  // Exactly length + 1 units, with a guard unit behind.
  std::vector<unsigned short> text(static_cast<size_t>(std::max(length, 0)) + 2, '#');
  EXPECT_EQ(0, F().ZELBase_GetErrorMessage(handle, code, text.data()));
  EXPECT_EQ('#', text.back()) << "the message is longer than its length said";
  std::string message = Narrow(text.data());
  EXPECT_EQ(static_cast<size_t>(std::max(length, 0)), zeltest::u16(message).size());
  return message;
}

void Handle::Close() {
  if (h != nullptr) {
    EXPECT_EQ(0, F().ZELBase_Close(h));
  }
  // Resetting to null makes a second Close harmless, which the destructor relies on after an
  // explicit one.
  h = nullptr;
}

ZELResult LoadDriver(Handle& driver) {
  Props loader;
  LoaderProps(loader);
  unsigned short message[256] = {'?'};
  return F().ZELLoader_GetDriver(loader.Count(), loader.Names(), loader.Values(), message,
                                 driver.Out());
}

std::string VendorText(void* connection, const std::string& name) {
  Wide n(name);
  // Zero-filled, so a failed call yields an empty string besides the test failure. The room passed
  // is 299, one unit less than the array.
  unsigned short value[300] = {};
  EXPECT_EQ(0, F().ZELConnection_GetVendorProperty(connection, n.W(), value, 299)) << name;
  return Narrow(value);
}

// Stops at the first failure and leaves the handles made so far in the session, whose destructor
// closes the connection before the driver.
ZELResult Session::Open(bool unicode) {
  Props loader;
  LoaderProps(loader);
  unsigned short message[256] = {'?'};
  ZELResult rc = F().ZELLoader_GetDriver(loader.Count(), loader.Names(), loader.Values(), message,
                                         driver.Out());
  if (rc != 0) return rc;
  if ((rc = F().ZELDriver_CreateConnection(driver, connection.Out())) != 0) return rc;
  Props props;
  ConnectProps(props);
  if (unicode) props.Set("ServerCharSet", "utf8");
  return F().ZELConnection_Connect(connection, props.Count(), props.Names(), props.Values());
}

void Session::Command(Handle& command, const char* type) {
  Wide t(type);
  ASSERT_EQ(0, F().ZELConnection_CreateCommand(connection, t.W(), command.Out()));
  ASSERT_NE(nullptr, command.h);
}

void Session::Run(std::initializer_list<std::string> statements) {
  Handle command;
  Command(command);
  for (const std::string& sql : statements) {
    Wide text(sql);
    // Starts as null so that the check below can tell whether there is a reader to close before
    // the next statement runs.
    void* reader = nullptr;
    ZELResult rc = F().ZELCommand_ExecuteImmediate(command, text.W(), &reader);
    ASSERT_EQ(0, rc) << sql << ": " << Message(command, rc);
    if (reader != nullptr) F().ZELBase_Close(reader);
  }
}

// Asks for the column's type first, since that decides both the getter and the buffer size. An
// unlisted type fails the test and returns an empty string.
std::string ValueText(void* reader, int32_t ordinal) {
  unsigned short name[256];
  int32_t type = 0, subType, length, precision, scale, flags;
  EXPECT_EQ(0, F().ZELReader_GetColumnMetadata(reader, ordinal, name, &type, &subType, &length,
                                               &precision, &scale, &flags));
  BOOL32 isNull = 0;
  std::string value;
  if (type == ltWIDESTRING) {
    // Here length counts bytes: 20 gives 12 units, ten for text, one for the terminator and one
    // spare.
    std::vector<unsigned short> wide(static_cast<size_t>(length) / 2 + 2, 0);
    EXPECT_EQ(0, F().ZELRow_GetWideString(reader, ordinal, wide.data(), &isNull));
    value = Narrow(wide.data());
  } else if (type == ltSTRING) {
    std::vector<char> narrow(static_cast<size_t>(length) + 1, 0);
    EXPECT_EQ(0, F().ZELRow_GetString(reader, ordinal, narrow.data(), &isNull));
    value = narrow.data();
  } else if (type == ltINT64) {
    int64_t number = 0;
    EXPECT_EQ(0, F().ZELRow_GetInt64(reader, ordinal, &number, &isNull));
    value = std::to_string(number);
  } else if (type == ltBCD) {
    // Unsigned BIGINT columns (COUNT(*) of information_schema, ...) come as decimals.
    FMTBcd bcd{};
    EXPECT_EQ(0, F().ZELRow_GetBcd(reader, ordinal, &bcd, &isNull));
    // The low six bits hold the number of decimals and bit 128 the sign. Digits are packed two to
    // a byte, high half first: precision 5, scale 2 and bytes 12 34 50 (hex) give "123.45", the
    // point being placed before digit index 3. With scale 0 that index is never reached, so no
    // point appears.
    const int scale = bcd.iSignSpecialPlaces & 63;
    if (bcd.iSignSpecialPlaces & 128) value = "-";
    for (int i = 0; i < bcd.iPrecision; ++i) {
      if (i == bcd.iPrecision - scale) value += '.';
      value += static_cast<char>('0' + ((i % 2) ? bcd.iFraction[i / 2] & 15 : bcd.iFraction[i / 2] >> 4));
    }
  } else if (type == ltINT16) {
    short number = 0;
    EXPECT_EQ(0, F().ZELRow_GetInt16(reader, ordinal, &number, &isNull));
    value = std::to_string(number);
  } else if (type == ltINT32) {
    int32_t number = 0;
    EXPECT_EQ(0, F().ZELRow_GetInt32(reader, ordinal, &number, &isNull));
    value = std::to_string(number);
  } else if (type == ltDOUBLE) {
    double number = 0;
    EXPECT_EQ(0, F().ZELRow_GetDouble(reader, ordinal, &number, &isNull));
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", number);
    value = text;
  } else {
    ADD_FAILURE() << "no text for column type " << type;
  }
  return isNull ? "NULL" : value;
}

int32_t DayNumber(int year, int month, int day) {
  // Days since 1970-01-01 of a civil date; 0001-01-01 is day -719162 there.
  int64_t y = year - (month <= 2);
  // Rounds down for negative years too: y = -1 gives era -1, which keeps yoe within 0 to 399.
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  // Counts days from 1 March, so that a leap day falls at the end of the counted year. For
  // 0001-01-01, y is 0 and doy is 306, and the return line gives 306 - 719468 + 719162 + 1 = 1.
  int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<int32_t>(era * 146097 + doe - 719468 + 719162 + 1);
}

// The inverse of DayNumber: day 1 gives z = 306, mp = 10, d = 1 and m = 1, and the year goes up by
// one for January and February, hence 0001-01-01.
std::string DateText(int32_t day) {
  int64_t z = static_cast<int64_t>(day) - 1 - 719162 + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing. For doe = 1460, the leap day closing the fourth year,
  // 1459 / 365 gives 3, where a plain division would give 4.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t d = doy - (153 * mp + 2) / 5 + 1;
  int64_t m = mp < 10 ? mp + 3 : mp - 9;
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld",
                static_cast<long long>(yoe + era * 400 + (m <= 2)), static_cast<long long>(m),
                static_cast<long long>(d));
  return text;
}

// The handle must be the address of a TraceLog that is still alive when the message comes. The
// text is converted into a string of its own, and a test steers the reply through answer.
int32_t TraceLog::Callback(void* handle, int32_t category, unsigned short* text) {
  auto* log = static_cast<TraceLog*>(handle);
  log->messages.emplace_back(category, Narrow(text));
  return log->answer;
}

std::vector<std::string> TraceLog::Texts() const {
  std::vector<std::string> texts;
  for (const auto& m : messages) texts.push_back(m.second);
  return texts;
}

// Matches a whole message exactly, not a part of one, and ignores its category.
bool TraceLog::Has(const std::string& text) const {
  for (const auto& m : messages)
    if (m.second == text) return true;
  return false;
}

}  // namespace flattest
