// Every ZELRow_Get* on every column type of the cursor tests' table, through the exports: the value
// through the getter the column's type names, and the result code of every other getter. The one
// table runs on an ANSI and on a Unicode connection.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "flatenv.h"

namespace flattest {
namespace {

// One column of the test table. The two type pairs say what the column is reported as on an ANSI
// and on a Unicode connection; in the cases below they differ for text columns.
struct TypeCase {
  const char* sqlType;
  const char* literal;  // as written into the INSERT
  std::string value;    // what the column's own getter gives: rendered, UTF-8 text, raw bytes
  int32_t ansiType, ansiSub, wideType, wideSub;
};

// The position in this table is the column's ordinal and its name, c0 for the first. TINYINT
// UNSIGNED is read as 16 bits because 255 does not fit a signed byte. BIT(10) with 1010101010 is
// 0x2AA, hence the bytes 02 AA. Values with zero bytes need the explicit length, or the string
// would end at the first zero. The literal with \x9F is split before its "e", since a hex escape
// would take that letter as another digit.
const TypeCase kCases[] = {
    {"TINYINT", "-128", "-128", ltINT8, 0, ltINT8, 0},
    {"TINYINT UNSIGNED", "255", "255", ltINT16, 0, ltINT16, 0},
    {"SMALLINT", "-32768", "-32768", ltINT16, 0, ltINT16, 0},
    {"MEDIUMINT", "8388607", "8388607", ltINT32, 0, ltINT32, 0},
    {"INT", "-2147483648", "-2147483648", ltINT32, 0, ltINT32, 0},
    {"BIGINT", "9223372036854775807", "9223372036854775807", ltINT64, 0, ltINT64, 0},
    {"DECIMAL(10,2)", "-12345678.90", "-12345678.90", ltBCD, 0, ltBCD, 0},
    {"FLOAT", "3.14159", "3.14159012", ltSINGLE, 0, ltSINGLE, 0},
    {"DOUBLE", "2.718281828459045", "2.7182818284590451", ltDOUBLE, 0, ltDOUBLE, 0},
    {"DATE", "'2024-03-05'", "2024-03-05", ltDATE, 0, ltDATE, 0},
    {"TIME", "'10:20:30'", "10:20:30.000", ltTIME, 0, ltTIME, 0},
    {"DATETIME", "'2024-03-05 10:20:30'", "2024-03-05 10:20:30", ltTIMESTAMP, 0, ltTIMESTAMP, 0},
    {"TIMESTAMP NULL", "'2000-02-29 23:59:59'", "2000-02-29 23:59:59", ltTIMESTAMP, 0,
     ltTIMESTAMP, 0},
    {"YEAR", "2024", "2024", ltINT16, 0, ltINT16, 0},
    {"CHAR(10)", "'abc'", "abc", ltSTRING, subFIXED, ltWIDESTRING, subFIXED},
    {"VARCHAR(40)", "_utf8mb4 X'4772C3BCC39F65'", "Gr\xC3\xBC\xC3\x9F" "e", ltSTRING, 0,
     ltWIDESTRING, 0},
    {"TEXT", "'line1\\nline2'", "line1\nline2", ltBLOB, subMEMO, ltBLOB, subWIDEMEMO},
    {"BLOB", "X'FF00807F'", std::string("\xFF\x00\x80\x7F", 4), ltBLOB, subBINARY, ltBLOB,
     subBINARY},
    {"VARBINARY(10)", "'bin'", "bin", ltVARBYTES, 0, ltVARBYTES, 0},
    {"BIT(10)", "b'1010101010'", "\x02\xAA", ltVARBYTES, 0, ltVARBYTES, 0},
    {"ENUM('a','b')", "'b'", "b", ltSTRING, subFIXED, ltWIDESTRING, subFIXED},
    {"BINARY(4)", "X'00FF6100'", std::string("\x00\xFF\x61\x00", 4), ltBYTES, 0, ltBYTES, 0},
};


// Two upper-case digits per byte, high half first, so 0x02 0xAA becomes "02AA".
// BytesHonourLengthsAndOffsets relies on this when it halves the text length to get the byte
// count.
std::string Hex(const BYTE* bytes, size_t n) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

// Declared apart from the definition because GCC does not accept the attribute on a definition.
// With it the compiler checks the arguments against the format string.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
  // vsnprintf cuts longer output to 127 characters and a terminator. The numbers and times
  // rendered in this file stay far below that.
  char buffer[128];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// Windows-1252 text (what an ANSI connection delivers) as UTF-8; the table stays in Latin-1.
std::string AnsiToUtf8(const char* text) {
  std::string out;
  // Read as unsigned, because where char is signed the bytes from 0x80 up would be negative and
  // pass for ASCII in the test below.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p < 0x80) {
      out += static_cast<char>(*p);
    } else {
      // A byte from 0x80 up becomes two: the top two bits go into the lead byte and the low six
      // into the next. 0xFC (ü) gives 0xC3 0xBC. This holds for Latin-1; Windows-1252 differs from
      // it in 0x80 to 0x9F, which the table avoids.
      out += static_cast<char>(0xC0 | (*p >> 6));
      out += static_cast<char>(0x80 | (*p & 0x3F));
    }
  }
  return out;
}

// Renders a packed decimal as plain text. The value -12345678.90 has precision 10 and scale 2, so
// the digits 1234567890 are collected first, then split after the eighth and given the sign. The
// scale must not exceed the precision, or the count of whole digits would wrap around.
std::string BcdText(const FMTBcd& b) {
  // The low six bits hold the scale; bit 0x80 of the same byte is the sign, tested further down.
  int scale = b.iSignSpecialPlaces & 0x3F;
  std::string digits;
  for (int i = 0; i < b.iPrecision; ++i) {
    // Two digits share a byte, the even position in the high half and the odd one in the low half.
    int nibble = (i % 2 == 0) ? b.iFraction[i / 2] >> 4 : b.iFraction[i / 2] & 15;
    digits += static_cast<char>('0' + nibble);
  }
  std::string text = (b.iSignSpecialPlaces & 0x80) ? "-" : "";
  size_t whole = digits.size() - static_cast<size_t>(scale);
  text += digits.substr(0, whole);
  if (scale > 0) text += "." + digits.substr(whole);
  return text;
}

// The value of column i through the getter its type names, rendered; "NULL" for SQL NULL.
std::string ReadValue(void* reader, int32_t i, int32_t type) {
  const Flat& f = F();
  // Shared by the branches and looked at after the switch. For SQL NULL a branch still renders
  // whatever its variable holds, and that text is then dropped in favour of "NULL".
  BOOL32 isNull = 0;
  ZELResult rc = 0;
  std::string text;
  switch (type) {
    case ltINT8: {
      char v = 0;
      rc = f.ZELRow_GetInt8(reader, i, &v, &isNull);
      // The cast keeps -128 negative on platforms where plain char is unsigned.
      text = std::to_string(static_cast<signed char>(v));
      break;
    }
    case ltINT16: {
      short v = 0;
      rc = f.ZELRow_GetInt16(reader, i, &v, &isNull);
      text = std::to_string(v);
      break;
    }
    case ltINT32: {
      int32_t v = 0;
      rc = f.ZELRow_GetInt32(reader, i, &v, &isNull);
      text = std::to_string(v);
      break;
    }
    case ltINT64: {
      int64_t v = 0;
      rc = f.ZELRow_GetInt64(reader, i, &v, &isNull);
      text = std::to_string(v);
      break;
    }
    case ltBCD: {
      FMTBcd v{};
      rc = f.ZELRow_GetBcd(reader, i, &v, &isNull);
      text = BcdText(v);
      break;
    }
    case ltSINGLE: {
      float v = 0;
      rc = f.ZELRow_GetSingle(reader, i, &v, &isNull);
      // Nine significant digits identify any float, so the rounding of the stored value becomes
      // visible: 3.14159 comes back as 3.14159012.
      text = Printf("%.9g", v);
      break;
    }
    case ltDOUBLE: {
      double v = 0;
      rc = f.ZELRow_GetDouble(reader, i, &v, &isNull);
      // Seventeen significant digits do the same for a double, which is why the expected text ends
      // in 4590451 and the literal in 459045.
      text = Printf("%.17g", v);
      break;
    }
    case ltDATE: {
      int32_t v = 0;
      rc = f.ZELRow_GetDate(reader, i, &v, &isNull);
      text = DateText(v);
      break;
    }
    case ltTIME: {
      int32_t v = 0;
      rc = f.ZELRow_GetTime(reader, i, &v, &isNull);
      // The value is in milliseconds since midnight. 10:20:30 is 37230000: divided by 3600000 it
      // gives 10, by 60000 it gives 620 and modulo 60 leaves 20, by 1000 it gives 37230 and modulo
      // 60 leaves 30.
      text = Printf("%02d:%02d:%02d.%03d", v / 3600000, v / 60000 % 60, v / 1000 % 60, v % 1000);
      break;
    }
    case ltTIMESTAMP: {
      SQLLTIMESTAMP v{};
      rc = f.ZELRow_GetTimeStamp(reader, i, &v, &isNull);
      text = Printf("%04d-%02u-%02u %02u:%02u:%02u", v.year, v.month, v.day, v.hour, v.minute,
                    v.second);
      // The table declares its time stamps without fractional digits, so a fraction here could not
      // have come from the column.
      EXPECT_EQ(0u, v.fraction);
      break;
    }
    case ltSTRING: {
      char v[128] = {};
      rc = f.ZELRow_GetString(reader, i, v, &isNull);
      text = AnsiToUtf8(v);
      break;
    }
    case ltWIDESTRING: {
      unsigned short v[128] = {};
      rc = f.ZELRow_GetWideString(reader, i, v, &isNull);
      text = Narrow(v);
      break;
    }
    case ltBLOB:
    case ltBYTES:
    case ltVARBYTES: {
      BYTE v[128];
      int64_t length = -1, returned = -1;
      // Length and content are fetched by separate calls, and for a value that is not NULL the two
      // must agree on the size.
      EXPECT_EQ(0, f.ZELRow_GetByteLength(reader, i, &length, &isNull));
      rc = f.ZELRow_GetBytes(reader, i, 0, v, 0, 0, sizeof v, &returned, &isNull);
      if (!isNull) {
        EXPECT_EQ(length, returned);
      }
      // returned starts at -1 and may still be negative when nothing was read; without the clamp
      // the conversion to size_t would ask for a huge string.
      text.assign(reinterpret_cast<char*>(v), static_cast<size_t>(std::max<int64_t>(returned, 0)));
      break;
    }
    default:
      ADD_FAILURE() << "no getter for type " << type;
  }
  EXPECT_EQ(0, rc) << "column " << i;
  return isNull ? "NULL" : text;
}

// What each export's operation accepts on a column of a logical type, as the driver's cursor and
// the reader adapter answer: 0 served, 7 not convertible, 5 not supported, 3 no such access.
struct Getter {
  const char* name;
  std::function<ZELResult(void*, int32_t, BOOL32*)> call;
  // Takes the logical type alone, so an answer that depends on the value as well has to be handled
  // by the test itself, as EveryGetterOnEveryColumn does for TINYINT UNSIGNED.
  std::function<ZELResult(int32_t)> expected;
};

// The rule of the typed getters: 0 for a listed type and ZEL_ERR_INVALIDXLATION for the others.
ZELResult Only(int32_t type, std::initializer_list<int32_t> served) {
  for (int32_t t : served)
    if (t == type) return 0;
  return ZEL_ERR_INVALIDXLATION;
}

std::vector<Getter> Getters() {
  const Flat& f = F();
  // Static, so the lambdas can use it without a capture and after this function has returned. The
  // calls share it and overwrite one another's bytes, which does no harm as the results are judged
  // by their codes.
  static BYTE buffer[256];
  // The byte getters refuse other types with ZEL_ERR_INVALIDTYPE, a different code from the typed
  // getters' refusal.
  auto bytesAccess = [](int32_t t) -> ZELResult {
    return t == ltBLOB || t == ltVARBYTES || t == ltBYTES ? 0 : ZEL_ERR_INVALIDTYPE;
  };
  // For an INT column the table expects 0 from GetInt32 and GetFixedBytes, ZEL_ERR_INVALIDXLATION
  // from GetInt64, ZEL_ERR_INVALIDTYPE from GetBytes and ZEL_ERR_NOTSUPPORTED from GetUInt8.
  // GetFixedBytes is the reverse of the byte getters: it refuses the types they serve and serves
  // the rest.
  return {
      {"GetString", [&f](void* r, int32_t i, BOOL32* n) { return f.ZELRow_GetString(r, i, reinterpret_cast<char*>(buffer), n); },
       [](int32_t t) { return Only(t, {ltSTRING}); }},
      {"GetWideString", [&f](void* r, int32_t i, BOOL32* n) { return f.ZELRow_GetWideString(r, i, reinterpret_cast<unsigned short*>(buffer), n); },
       [](int32_t t) { return Only(t, {ltWIDESTRING}); }},
      {"GetBoolean", [&f](void* r, int32_t i, BOOL32* n) { BOOL32 v; return f.ZELRow_GetBoolean(r, i, &v, n); },
       [](int32_t t) { return Only(t, {ltINT16, ltBOOL, ltINT8}); }},
      {"GetUInt8", [&f](void* r, int32_t i, BOOL32* n) { unsigned char v; return f.ZELRow_GetUInt8(r, i, &v, n); },
       [](int32_t) { return ZEL_ERR_NOTSUPPORTED; }},
      {"GetInt8", [&f](void* r, int32_t i, BOOL32* n) { char v; return f.ZELRow_GetInt8(r, i, &v, n); },
       [](int32_t t) { return Only(t, {ltINT8}); }},
      {"GetInt16", [&f](void* r, int32_t i, BOOL32* n) { short v; return f.ZELRow_GetInt16(r, i, &v, n); },
       [](int32_t t) { return Only(t, {ltINT16, ltBOOL, ltINT8}); }},
      {"GetInt32", [&f](void* r, int32_t i, BOOL32* n) { int32_t v; return f.ZELRow_GetInt32(r, i, &v, n); },
       [](int32_t t) { return Only(t, {ltINT32}); }},
      {"GetInt64", [&f](void* r, int32_t i, BOOL32* n) { int64_t v; return f.ZELRow_GetInt64(r, i, &v, n); },
       [](int32_t t) { return Only(t, {ltINT64}); }},
      {"GetSingle", [&f](void* r, int32_t i, BOOL32* n) { float v; return f.ZELRow_GetSingle(r, i, &v, n); },
       [](int32_t t) { return Only(t, {ltSINGLE}); }},
      {"GetDouble", [&f](void* r, int32_t i, BOOL32* n) { double v; return f.ZELRow_GetDouble(r, i, &v, n); },
       [](int32_t t) { return Only(t, {ltDOUBLE}); }},
      {"GetBcd", [&f](void* r, int32_t i, BOOL32* n) { FMTBcd v; return f.ZELRow_GetBcd(r, i, &v, n); },
       [](int32_t t) { return Only(t, {ltBCD}); }},
      {"GetTimeStamp", [&f](void* r, int32_t i, BOOL32* n) { SQLLTIMESTAMP v; return f.ZELRow_GetTimeStamp(r, i, &v, n); },
       [](int32_t t) { return Only(t, {ltTIMESTAMP}); }},
      {"GetTimeStampOffset", [&f](void* r, int32_t i, BOOL32* n) { SQLLTIMESTAMPOFFSET v; return f.ZELRow_GetTimeStampOffset(r, i, &v, n); },
       [](int32_t) { return ZEL_ERR_NOTSUPPORTED; }},
      {"GetTime", [&f](void* r, int32_t i, BOOL32* n) { int32_t v; return f.ZELRow_GetTime(r, i, &v, n); },
       [](int32_t t) { return Only(t, {ltTIME}); }},
      {"GetDate", [&f](void* r, int32_t i, BOOL32* n) { int32_t v; return f.ZELRow_GetDate(r, i, &v, n); },
       [](int32_t t) { return Only(t, {ltDATE}); }},
      {"GetByteLength", [&f](void* r, int32_t i, BOOL32* n) { int64_t v; return f.ZELRow_GetByteLength(r, i, &v, n); },
       bytesAccess},
      {"GetBytes", [&f](void* r, int32_t i, BOOL32* n) { int64_t v; return f.ZELRow_GetBytes(r, i, 0, buffer, 0, 0, sizeof buffer, &v, n); },
       bytesAccess},
      // The whole value in its own form: served for every type with a cursor operation.
      {"GetFixedBytes", [&f](void* r, int32_t i, BOOL32* n) { return f.ZELRow_GetFixedBytes(r, i, buffer, 0, 0, n); },
       [](int32_t t) { return t == ltBLOB || t == ltVARBYTES || t == ltBYTES ? ZEL_ERR_INVALIDTYPE : 0; }},
  };
}

// The parameter is true for the Unicode connection and false for the ANSI one. SetUp leaves the
// reader before the first row, so a test has to call ZELReader_Next before it reads a value.
class FlatTypes : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, session.Open(GetParam()));
    std::string create = "CREATE TEMPORARY TABLE flat_types (";
    std::string values = "INSERT INTO flat_types VALUES (";
    std::string nulls = "INSERT INTO flat_types VALUES (";
    // The three statements grow in the same loop, which keeps column i of the table, of the values
    // and of the NULLs in step with kCases[i].
    for (size_t i = 0; i < std::size(kCases); ++i) {
      std::string sep = i ? ", " : "";
      create += sep + "c" + std::to_string(i) + " " + kCases[i].sqlType;
      values += sep + kCases[i].literal;
      nulls += sep + "NULL";
    }
    // The values go in first and the NULLs second, and the tests expect the rows back in that
    // order.
    session.Run({create + ")", values + ")", nulls + ")"});
    session.Command(command);
    Wide select("SELECT * FROM flat_types");
    ASSERT_EQ(0, F().ZELCommand_ExecuteImmediate(command, select.W(), reader.Out()));
    ASSERT_NE(nullptr, reader.h);
  }
  int32_t TypeOf(size_t i) const { return GetParam() ? kCases[i].wideType : kCases[i].ansiType; }

  // Members are destroyed in reverse order, so the reader goes first, then the command, and the
  // session they came from last. Keep the session declared ahead of them.
  Session session;
  Handle command, reader;
};

TEST_P(FlatTypes, ColumnsDescribeTheirTypes) {
  int32_t count = 0;
  ASSERT_EQ(0, F().ZELReader_GetColumnCount(reader, &count));
  ASSERT_EQ(static_cast<int32_t>(std::size(kCases)), count);
  for (int32_t i = 0; i < count; ++i) {
    SCOPED_TRACE(kCases[i].sqlType);
    unsigned short name[16];
    int32_t type, subType, length, precision, scale, flags;
    ASSERT_EQ(0, F().ZELReader_GetColumnMetadata(reader, i, name, &type, &subType, &length,
                                                 &precision, &scale, &flags));
    EXPECT_EQ("c" + std::to_string(i), Narrow(name));
    EXPECT_EQ(TypeOf(i), type);
    EXPECT_EQ(GetParam() ? kCases[i].wideSub : kCases[i].ansiSub, subType);
    EXPECT_TRUE(flags & ZEL_COLUMN_NULLABLE);
    EXPECT_TRUE(flags & ZEL_COLUMN_BLOBSIZEEXACT);
    // The length is checked for byte columns alone.
    if (type == ltVARBYTES || type == ltBYTES) {
      // The bytes alone, without the prefix: 8 for any BIT, the field length for binary strings.
      const std::string sqlType = kCases[i].sqlType;
      // rfind at position 0 asks whether the type starts with BIT. For the others atoi reads the
      // number after the bracket, so VARBINARY(10) gives 10 and BINARY(4) gives 4, while BIT(10)
      // gives 8.
      const int32_t bytes =
          sqlType.rfind("BIT", 0) == 0 ? 8 : std::atoi(sqlType.c_str() + sqlType.find('(') + 1);
      EXPECT_EQ(bytes, length);
    }
  }
  unsigned short name[16];
  int32_t type, subType, length, precision, scale, flags;
  // Ordinals start at 0, so count is the first one past the end. The refusal comes with a code and
  // an empty message.
  EXPECT_EQ(ZEL_ERR_OUTOFRANGE, F().ZELReader_GetColumnMetadata(reader, count, name, &type,
                                                                &subType, &length, &precision,
                                                                &scale, &flags));
  EXPECT_EQ("", Message(reader, ZEL_ERR_OUTOFRANGE));
}

// Reads the row of values, then the row of NULLs through the same getters, and then expects the
// end of the data, which also proves that the table holds exactly two rows.
TEST_P(FlatTypes, EachColumnReadsThroughItsGetter) {
  ASSERT_EQ(0, F().ZELReader_Next(reader));
  for (size_t i = 0; i < std::size(kCases); ++i) {
    SCOPED_TRACE(kCases[i].sqlType);
    EXPECT_EQ(kCases[i].value, ReadValue(reader, static_cast<int32_t>(i), TypeOf(i)));
  }
  ASSERT_EQ(0, F().ZELReader_Next(reader));
  for (size_t i = 0; i < std::size(kCases); ++i) {
    SCOPED_TRACE(kCases[i].sqlType);
    EXPECT_EQ("NULL", ReadValue(reader, static_cast<int32_t>(i), TypeOf(i)));
  }
  EXPECT_EQ(ZEL_ERR_EOF, F().ZELReader_Next(reader));
}

TEST_P(FlatTypes, EveryGetterOnEveryColumn) {
  ASSERT_EQ(0, F().ZELReader_Next(reader));
  for (const Getter& g : Getters()) {
    for (size_t i = 0; i < std::size(kCases); ++i) {
      SCOPED_TRACE(testing::Message() << g.name << " on " << kCases[i].sqlType);
      // Starts as neither 0 nor 1, so a getter that leaves the flag untouched fails both checks
      // below.
      BOOL32 isNull = 7;
      // For GetInt8 on TINYINT UNSIGNED this yields ZEL_ERR_INVALIDXLATION, as the column counts
      // as 16 bits; the override below replaces it.
      ZELResult want = g.expected(TypeOf(i));
      const std::string name = g.name;
      // The text getters refuse bytes whole (BINARY and VARBINARY answer 7 as any other byte
      // column); the 8-bit getter still answers for TINYINT UNSIGNED, and refuses its 255.
      if (std::string(kCases[i].sqlType) == "TINYINT UNSIGNED" && name == "GetInt8")
        want = ZEL_ERR_INVALIDTIME;
      EXPECT_EQ(want, g.call(reader, static_cast<int32_t>(i), &isNull));
      if (want == 0) {
        EXPECT_EQ(0, isNull);
      }
      if (want == ZEL_ERR_INVALIDTYPE) {
        EXPECT_EQ(1, isNull) << "no such access reads as null";
      }
    }
  }
  // A bad ordinal: the typed getters ask the cursor, the byte ones the column list.
  int32_t v = 0;
  BOOL32 isNull = 0;
  int32_t past = static_cast<int32_t>(std::size(kCases));
  EXPECT_EQ(ZEL_ERR_OUTOFRANGE, F().ZELRow_GetInt32(reader, past, &v, &isNull));
  int64_t length = 0;
  EXPECT_EQ(ZEL_ERR_OUTOFRANGE, F().ZELRow_GetByteLength(reader, past, &length, &isNull));
  EXPECT_EQ("", Message(reader, ZEL_ERR_OUTOFRANGE));
  // Ordinals the driver's 16-bit column numbers cannot hold are bad ordinals too, not aliases of
  // column 0 or 1 (the getters the driver has none of stay 5).
  for (int32_t ordinal : {65535, 65536, 65537, 131072, -65536, -65535, -1, INT32_MIN, INT32_MAX}) {
    // Cut to 16 bits, 65536, 131072, -65536 and INT32_MIN would all become column 0, and 65537 and
    // -65535 column 1, so a getter that dropped the high bits would return a value here instead of
    // the error.
    for (const Getter& g : Getters()) {
      SCOPED_TRACE(testing::Message() << g.name << " at " << ordinal);
      // Column 0 can stand for any type, because the getters that answer ZEL_ERR_NOTSUPPORTED do
      // so whatever type they are given.
      ZELResult want = g.expected(TypeOf(0)) == ZEL_ERR_NOTSUPPORTED ? ZEL_ERR_NOTSUPPORTED
                                                                      : ZEL_ERR_OUTOFRANGE;
      EXPECT_EQ(want, g.call(reader, ordinal, &isNull));
    }
  }
  // The first character is preset so that the last check can tell that the refused call still
  // stored an empty string.
  unsigned short typeName[8] = {'?'};
  EXPECT_EQ(ZEL_ERR_NOTSUPPORTED, F().ZELRow_GetObjectTypeName(reader, 0, typeName, 7));
  EXPECT_EQ(0, typeName[0]);
}

// Finds the ordinal by the exact SQL type text, so tests need no fixed column numbers. An unknown
// type is reported as a failure and gives 0, which is still a valid ordinal for the caller.
size_t Index(const char* sqlType) {
  for (size_t i = 0; i < std::size(kCases); ++i)
    if (std::strcmp(kCases[i].sqlType, sqlType) == 0) return i;
  ADD_FAILURE() << sqlType;
  return 0;
}

TEST_P(FlatTypes, BytesHonourLengthsAndOffsets) {
  ASSERT_EQ(0, F().ZELReader_Next(reader));
  const Flat& f = F();
  int32_t bits = static_cast<int32_t>(Index("BIT(10)"));
  int32_t blob = static_cast<int32_t>(Index("BLOB"));
  int32_t integer = static_cast<int32_t>(Index("INT"));
  struct Case {
    const char* name;
    int32_t ordinal;
    // The expected bytes show how these act. With blobOffset 2 and length 2 the blob still gives
    // FF00, its first two bytes, and not 807F. valueOffset moves the place in the host's buffer,
    // and length caps how much is copied.
    int64_t blobOffset, valueOffset, length;
    // Varied between the cases, negative and too large included, while the expected bytes take no
    // account of it.
    int32_t lastIndex;
    std::string bytes;  // hex of what lands at valueOffset
  };
  const Case cases[] = {
      {"bits whole", bits, 0, 0, 8, 0, "02AA"},
      {"bits short", bits, 0, 3, 1, 99, "02"},
      {"bits offset ignored", bits, 1, 0, 8, -5, "02AA"},
      {"blob whole", blob, 0, 5, 100, 0, "FF00807F"},
      {"blob short", blob, 0, 0, 3, 7, "FF0080"},
      {"blob from its start", blob, 2, 0, 2, 0, "FF00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BYTE value[32];
    // The filler 0xEE occurs in none of the expected values, so a changed byte outside the target
    // range is noticed.
    std::memset(value, 0xEE, sizeof value);
    int64_t returned = -1;
    BOOL32 isNull = 1;
    ASSERT_EQ(0, f.ZELRow_GetBytes(reader, c.ordinal, c.blobOffset, value, c.lastIndex,
                                   c.valueOffset, c.length, &returned, &isNull));
    EXPECT_EQ(0, isNull);
    // Two hex digits make one byte: "02AA" means 2 returned even where 8 were asked for.
    EXPECT_EQ(static_cast<int64_t>(c.bytes.size() / 2), returned);
    EXPECT_EQ(c.bytes, Hex(value + c.valueOffset, static_cast<size_t>(returned)));
    for (size_t i = 0; i < sizeof value; ++i) {
      // The bytes that may change run from valueOffset for as many as were returned. For "blob
      // whole" that is 5 to 8, and the rest must keep the filler.
      bool inside = i >= static_cast<size_t>(c.valueOffset) &&
                    i < static_cast<size_t>(c.valueOffset + returned);
      if (!inside) {
        ASSERT_EQ(0xEE, value[i]) << "byte " << i << " written";
      }
    }
  }
  // The whole value in its own form, valueOffset bytes in; lastIndex is not used.
  for (int32_t lastIndex : {0, 3, -1}) {
    BYTE value[32];
    std::memset(value, 0xEE, sizeof value);
    BOOL32 isNull = 1;
    ASSERT_EQ(0, f.ZELRow_GetFixedBytes(reader, integer, value, lastIndex, 16, &isNull));
    int32_t got = 0;
    // Copied out because the buffer is a plain byte array with no promise of alignment for an
    // int32_t. The INT case holds -2147483648, which is INT32_MIN.
    std::memcpy(&got, value + 16, 4);
    EXPECT_EQ(INT32_MIN, got);
    // The integer takes bytes 16 to 19, so its neighbours 15 and 20 must still hold the filler.
    EXPECT_EQ(0xEE, value[15]);
    EXPECT_EQ(0xEE, value[20]);
  }
}

// Runs the whole suite twice, and the name function makes the test names end in Ansi or Unicode
// instead of a bare index.
INSTANTIATE_TEST_SUITE_P(Connections, FlatTypes, ::testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Unicode" : "Ansi";
                         });

}  // namespace
}  // namespace flattest
