// Fixed-size values on the binary path are kept as the caller gave them and bound natively, their
// text written only when something reads it: each value must read back through getParameter and
// arrive in its column exactly as on the text path, the ones bound from their text (a negative
// year, a fraction of a second) included.
#include <gtest/gtest.h>
#include <string.h>

#include <limits>
#include <string>

#include "paramenv.h"

namespace partest {
namespace {

using objenv::Path;

struct NativeCase {
  const char *name;
  const char *column;  // the column's SQL type
  unsigned short type;
  std::string bytes;  // the value as the caller passes it
};

template <typename T>
std::string BytesOf(const T &value) {
  return std::string(reinterpret_cast<const char *>(&value), sizeof value);
}

// getParameter's answer: its code, the indicator and the bytes written.
struct ReadBack {
  SQLResult rc = -1;
  int32_t ind = 5;
  std::string bytes;
  bool operator==(const ReadBack &o) const {
    return rc == o.rc && ind == o.ind && bytes == o.bytes;
  }
};

// What a path makes of one value: getParameter before and after the execution, the
// execution's code, and the column's text.
struct Outcome {
  SQLResult set = -1;  // setParameter's answer: a date before year 0 is refused on both paths
  ReadBack before, after;
  SQLResult rc = -1;
  std::string stored;
};

ReadBack ReadParameter(Command &cmd) {
  char out[64] = {};
  ReadBack r;
  r.rc = cmd.p->getParameter(1, 0, out, sizeof out, &r.ind);
  r.bytes.assign(out, sizeof out);
  return r;
}

Outcome RunOn(Path path, const NativeCase &c) {
  Outcome o;
  Connection conn;
  EXPECT_EQ(conn.Connect(""), 0);
  EXPECT_EQ(conn.UsePath(path), 0);
  Command(conn.p).Ok(std::string("CREATE TEMPORARY TABLE par_native (c ") + c.column + ")");
  Command cmd(conn.p);
  EXPECT_EQ(cmd.Prepare("INSERT INTO par_native VALUES (?)", 1), 0);
  o.set = cmd.Set(1, c.type, c.bytes.data(), uint32_t(c.bytes.size()));
  o.before = ReadParameter(cmd);
  o.rc = cmd.Execute();
  o.after = ReadParameter(cmd);
  Command sel(conn.p);
  Cursor cur;
  EXPECT_EQ(sel.Run("SELECT CAST(c AS CHAR) FROM par_native", &cur), 0) << sel.Error();
  if (cur.p && cur.p->next() == 0) o.stored = Bytes(cur.p, 1);
  return o;
}

TEST(ParamNative, ValuesReadAndArriveAsOnTheTextPath) {
  const SQLLTIMESTAMP ts = {2024, 3, 5, 10, 20, 30, 999};
  const SQLLTIMESTAMP tsNegative = {-5, 1, 1, 0, 0, 0, 0};
  const SQLLTIMESTAMP tsZero = {0, 0, 0, 0, 0, 0, 0};
  const NativeCase cases[] = {
      {"int8", "TINYINT", ltINT8, BytesOf(int8_t(-128))},
      {"bool", "TINYINT", ltBOOL, BytesOf(int8_t(-1))},
      {"int16", "SMALLINT", ltINT16, BytesOf(std::numeric_limits<int16_t>::min())},
      {"int32", "INT", ltINT32, BytesOf(std::numeric_limits<int32_t>::max())},
      {"int64", "BIGINT", ltINT64, BytesOf(std::numeric_limits<int64_t>::min())},
      {"double", "DOUBLE", ltDOUBLE, BytesOf(0.1234567891)},
      {"tiny double", "DOUBLE", ltDOUBLE, BytesOf(1e-300)},
      {"negative double", "DOUBLE", ltDOUBLE, BytesOf(-123456.789)},
      {"date", "DATE", ltDATE, BytesOf(int32_t(738950))},
      {"first date", "DATE", ltDATE, BytesOf(int32_t(1))},
      {"negative year", "DATE", ltDATE, BytesOf(int32_t(-400))},
      {"time", "TIME(3)", ltTIME, BytesOf(int32_t(((9 * 60 + 5) * 60 + 7) * 1000))},
      {"time with millis", "TIME(3)", ltTIME, BytesOf(int32_t(43200250))},
      {"timestamp", "DATETIME(3)", ltTIMESTAMP, BytesOf(ts)},
      {"negative timestamp", "DATETIME", ltTIMESTAMP, BytesOf(tsNegative)},
      {"zero timestamp", "DATETIME", ltTIMESTAMP, BytesOf(tsZero)},
  };
  for (const NativeCase &c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome text = RunOn(Path::kText, c);
    const Outcome binary = RunOn(Path::kBinary, c);
    EXPECT_EQ(binary.set, text.set);
    EXPECT_EQ(text.set, std::string(c.name).rfind("negative", 0) == 0 && c.type != ltDOUBLE
                            ? ZEL_ERR_INVALIDTIME
                            : ZEL_OK);
    EXPECT_TRUE(binary.before == text.before);
    EXPECT_EQ(binary.rc, text.rc);
    EXPECT_TRUE(binary.after == text.after);
    if (text.rc == 0) {
      EXPECT_NE(text.stored, "") << "the value was stored";
    }
    EXPECT_EQ(binary.stored, text.stored);
  }
}

}  // namespace
}  // namespace partest
