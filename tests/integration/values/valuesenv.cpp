/*
 * Reads database columns through two host interfaces and renders what the getters answer as text,
 * so one expected string can serve both. A session must be opened first; a query then leaves its
 * reader inside the session, where it is stepped row by row and read column by column until the
 * next query or parameter send closes it. A read describes the column to size a buffer, calls the
 * getter, formats the raw value with the helpers shared by both sessions, and lastly replaces the
 * text if the value was NULL or the call failed. Callers count columns from 0 on either interface.
 */
#include "valuesenv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "flatenv.h"

namespace valtest {

const char *GetName(Get get) {
  // Indexed by the numeric value of Get, so the names must keep the enum's order: Get::kBcd is 4
  // and picks "Bcd". A getter added to the enum needs its name at the same position here, or the
  // lookup shifts or runs past the end.
  static const char *const kNames[] = {"Int8", "Int16", "Int32", "Int64", "Bcd",   "TimeStamp",
                                       "Time", "Date",  "String", "Wide", "Bytes", "Blob"};
  return kNames[static_cast<int>(get)];
}

// Keeps the two hosts of a profile next to each other, object first: profiles A and B give
// A/object, A/flat, B/object, B/flat.
std::vector<Way> Ways() {
  std::vector<Way> ways;
  for (const objenv::Profile &p : objenv::Profiles())
    for (Host h : {Host::kObject, Host::kFlat}) ways.push_back({p, h});
  return ways;
}

// Folds value and failure into one string, so a table of cases can expect "rc 7" in the same place
// as a value. The message is left out.
std::string Rendered(const Answer &answer) {
  return answer.rc == 0 ? answer.text : "rc " + std::to_string(answer.rc);
}

namespace {

// Joins two settings lists without a stray comma when either is empty; both empty gives "".
std::string Join(const std::string &a, const std::string &b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return a + "," + b;
}

// Digits are packed two to a byte, high half first. The low six bits of iSignSpecialPlaces hold
// the scale and the top bit the sign. Precision 5, scale 2 and bytes 12 34 50 (hex) give "123.45".
std::string BcdText(const FMTBcd &bcd) {
  const int digits = bcd.iPrecision;
  const int scale = bcd.iSignSpecialPlaces & 0x3F;
  std::string out = (bcd.iSignSpecialPlaces & 0x80) ? "-" : "";
  for (int i = 0; i < digits; ++i) {
    // The point goes before the first fractional digit. With scale 0 the index equals digits,
    // which the loop never reaches, so no point is written; with scale equal to precision the text
    // starts with the point.
    if (i == digits - scale) out += '.';
    const uint8_t byte = bcd.iFraction[i / 2];
    out += static_cast<char>('0' + ((i % 2) ? byte & 15 : byte >> 4));
  }
  return out;
}

// %03u is a minimum width, not a limit: a fraction above 999 prints in full and so shows up in a
// comparison.
std::string StampText(const SQLLTIMESTAMP &t) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u.%03u", t.year, t.month, t.day,
                t.hour, t.minute, t.second, static_cast<unsigned>(t.fraction));
  return text;
}

// Splits milliseconds since midnight by division and remainder: 3661001 gives "01:01:01.001".
// Hours are not wrapped at 24, so 86400000 prints as "24:00:00.000" instead of passing for
// midnight.
std::string TimeText(int32_t ms) {
  char text[64];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", ms / 3600000, ms / 60000 % 60,
                ms / 1000 % 60, ms % 1000);
  return text;
}

// The string is built with an explicit length, so zero bytes inside the data are kept.
std::string Hex(const void *data, size_t n) {
  return zeltest::hex(std::string(static_cast<const char *>(data), n));
}

// ---- the driver object interface ----

class ObjectSession : public Session {
 public:
  // The cursor is released first; the members then go in reverse order of declaration, so command_
  // is destroyed before conn_, whose connection it was created on.
  ~ObjectSession() override { CloseReader(); }

  int Open(const objenv::Profile &profile, const std::string &settings,
           std::string *message) override {
    unicode_ = profile.unicode;
    int rc = conn_.Open(unicode_ ? "utf8mb4" : "", "", Join(profile.Settings(), settings));
    if (rc == 0) rc = conn_.UsePath(profile.path());
    if (rc != 0 && message != nullptr) *message = ConnectionMessage();
    // Created only after both connecting and choosing the path succeeded. Run and Query take a
    // null command_ as the sign that the session is not open.
    if (rc == 0) command_ = std::make_unique<objenv::Command>(conn_.p);
    return rc;
  }

  // ASSERT macros need a void function and leave only this one, so a caller carries on after a
  // failure unless it checks for it. The cursor is a local one: a statement that returns rows
  // fails the test instead of replacing cursor_.
  void Run(const std::string &sql) override {
    ASSERT_TRUE(command_);
    objenv::Cursor cur;
    ASSERT_EQ(0, command_->Run(sql, &cur)) << sql << ": " << command_->Error();
    ASSERT_EQ(nullptr, cur.p) << sql;
  }

  int Query(const std::string &sql, std::string *message) override {
    // cursor_ is reused as the output of the new query, so the reader of the previous one has to
    // be released before it.
    CloseReader();
    if (!command_) return -1;
    int rc = command_->Run(sql, &cursor_);
    if (rc != 0 && message != nullptr) *message = command_->Error();
    return rc;
  }

  int Next() override { return cursor_.p ? cursor_.p->next() : -1; }

  // Needs the reader of a successful Query. The calls stop at the first failing code, which lands
  // in rc; the fields not yet asked for stay 0.
  Desc Describe(int column) override {
    Desc d;
    // This interface counts columns from 1, the callers from 0.
    const unsigned short c = static_cast<unsigned short>(column + 1);
    unsigned short type = 0, sub = 0;
    short precision = 0, scale = 0;
    uint32_t length = 0;
    d.rc = cursor_.p->getColumnType(c, &type, &sub);
    if (d.rc == 0) d.rc = cursor_.p->getColumnPrecision(c, &precision);
    if (d.rc == 0) d.rc = cursor_.p->getColumnScale(c, &scale);
    if (d.rc == 0) d.rc = cursor_.p->getColumnLength(c, &length);
    d.type = type;
    d.sub = sub;
    d.precision = precision;
    d.scale = scale;
    d.length = static_cast<int>(length);
    return d;
  }

  Answer Read(int column, Get get) override {
    SQL5Cursor *cur = cursor_.p;
    const unsigned short c = static_cast<unsigned short>(column + 1);
    const Desc d = Describe(column);
    // Larger than the column says: a getter that wrote past its length still shows.
    std::vector<unsigned char> buffer(static_cast<size_t>(d.length) * 2 + 64, 0);
    void *data = buffer.data();
    BOOL isNull = 0;
    Answer a;
    switch (get) {
      case Get::kInt8: {
        signed char v = 0;
        a.rc = cur->getInt8(c, &v, &isNull);
        a.text = std::to_string(v);
        break;
      }
      case Get::kInt16: {
        short v = 0;
        a.rc = cur->getShort(c, &v, &isNull);
        a.text = std::to_string(v);
        break;
      }
      case Get::kInt32: {
        int32_t v = 0;
        a.rc = cur->getLong(c, &v, &isNull);
        a.text = std::to_string(v);
        break;
      }
      case Get::kInt64: {
        int64_t v = 0;
        a.rc = cur->getInt64(c, &v, &isNull);
        a.text = std::to_string(v);
        break;
      }
      case Get::kBcd: {
        FMTBcd v{};
        a.rc = cur->getBcd(c, &v, &isNull);
        a.text = BcdText(v);
        break;
      }
      case Get::kTimeStamp: {
        SQLLTIMESTAMP v{};
        v.fraction = 12345;  // must be overwritten
        a.rc = cur->getTimeStamp(c, &v, &isNull);
        a.text = StampText(v);
        break;
      }
      case Get::kTime: {
        int32_t v = 0;
        a.rc = cur->getTime(c, &v, &isNull);
        a.text = TimeText(v);
        break;
      }
      case Get::kDate: {
        int32_t v = 0;
        a.rc = cur->getDate(c, &v, &isNull);
        a.text = flattest::DateText(v);
        break;
      }
      case Get::kString:
        a.rc = cur->getString(c, static_cast<char *>(data), &isNull);
        a.text = static_cast<char *>(data);
        break;
      case Get::kWide:
        a.rc = cur->getWideString(c, static_cast<unsigned short *>(data), &isNull);
        a.text = zeltest::utf8(static_cast<unsigned short *>(data));
        break;
      case Get::kBytes:
        a.rc = cur->getBytes(c, buffer.data(), &isNull);
        // A varbytes value starts with its byte count in two bytes, low byte first: 03 01 (hex)
        // means 3 + 256 = 259 bytes, which follow from offset 2. Other types have no count, so the
        // full described length is printed.
        if (d.type == ltVARBYTES)
          a.text = Hex(buffer.data() + 2, buffer[0] | (buffer[1] << 8));
        else
          a.text = Hex(buffer.data(), static_cast<size_t>(d.length));
        break;
      case Get::kBlob: {
        uint32_t size = 0;
        a.rc = cur->getBlobSize(c, &size, &isNull);
        if (a.rc == 0 && !isNull) {
          // The size is asked first and the buffer made to fit. The extra byte keeps the pointer
          // valid for an empty blob, which thus reads as "" and not as "NULL"; assigning with the
          // size keeps embedded zeros.
          std::vector<char> blob(size + 1u, 0);
          a.rc = cur->getBlob(c, blob.data(), &isNull, size);
          a.text.assign(blob.data(), size);
        }
        break;
      }
    }
    // Whatever was formatted above came from an untouched or meaningless value if the column is
    // NULL or the getter failed, so it is replaced here, once for all getters.
    if (a.rc == 0 && isNull) a.text = "NULL";
    if (a.rc != 0) {
      a.text.clear();
      a.message = CursorMessage();
    }
    return a;
  }

  void CloseReader() override { cursor_.Reset(); }

  int Send(const std::string &sql, int type, const void *value, std::string *message) override {
    CloseReader();
    SQLCommand *cmd = command_->p;
    objenv::Wide text(sql);
    int rc = cmd->prepare(text.W(), 1);
    // A timestamp is passed as its structure; dates and times are 32-bit integers, hence 4 bytes.
    const uint32_t size = type == ltTIMESTAMP ? sizeof(SQLLTIMESTAMP) : 4;
    if (rc == 0)
      rc = cmd->setParameter(1, 0, paramIN, static_cast<unsigned short>(type), 0, 0, 0, size,
                             const_cast<void *>(value), 0);
    if (rc == 0) rc = cmd->execute(cursor_.Out());
    // The message is fetched before the reader is closed, so it is read right after the call that
    // failed.
    if (rc != 0 && message != nullptr) *message = command_->Error();
    CloseReader();
    return rc;
  }

 private:
  std::string ConnectionMessage() {
    unsigned short length = 0;
    if (conn_.p == nullptr || conn_.p->getErrorMessageLen(&length) != 0) return "";
    // One unit more than the reported length, zero-filled, so the text is terminated for the
    // conversion.
    std::vector<unsigned short> text(length + 1u, 0);
    conn_.p->getErrorMessage(text.data());
    return zeltest::utf8(text.data());
  }
  // Has no null check on the cursor because Read, its caller, has already used it.
  std::string CursorMessage() {
    unsigned short length = 0;
    if (cursor_.p->getErrorMessageLen(&length) != 0) return "";
    std::vector<unsigned short> text(length + 1u, 0);
    cursor_.p->getErrorMessage(text.data());
    return zeltest::utf8(text.data());
  }

  bool unicode_ = false;
  // The order of these three matters: destruction runs backwards, so the cursor goes before the
  // command and the command before the connection.
  objenv::Connection conn_;
  std::unique_ptr<objenv::Command> command_;
  objenv::Cursor cursor_;
};

// ---- the flat exports ----

using flattest::F;

// The same contract over exported functions that return a code and fill handles. Error texts are
// asked from a handle, so each failure must be looked up on the object whose call returned it.
class FlatSession : public Session {
 public:
  ~FlatSession() override {
    // Closes from the innermost object outwards, since each handle was obtained through the next
    // one in this order.
    CloseReader();
    command_.Close();
    connection_.Close();
    driver_.Close();
  }

  int Open(const objenv::Profile &profile, const std::string &settings,
           std::string *message) override {
    int rc = flattest::LoadDriver(driver_);
    if (rc == 0) rc = F().ZELDriver_CreateConnection(driver_, connection_.Out());
    if (rc != 0) return rc;
    flattest::Props props;
    flattest::ConnectProps(props);
    if (profile.unicode) props.Set("ServerCharSet", "utf8mb4");
    const std::string all = Join(profile.Settings(), settings);
    // Profile and case settings travel together as one property, which is left out altogether when
    // there are none.
    if (!all.empty()) props.Set("ConnectionString", all);
    if (profile.binary) props.Set("prepare sql", "true");
    rc = F().ZELConnection_Connect(connection_, props.Count(), props.Names(), props.Values());
    if (rc != 0) {
      if (message != nullptr) *message = flattest::Message(connection_, rc);
      return rc;
    }
    flattest::Wide type("Zel.SQL");
    return F().ZELConnection_CreateCommand(connection_, type.W(), command_.Out());
  }

  void Run(const std::string &sql) override {
    flattest::Wide text(sql);
    void *reader = nullptr;
    ZELResult rc = F().ZELCommand_ExecuteImmediate(command_, text.W(), &reader);
    ASSERT_EQ(0, rc) << sql << ": " << flattest::Message(command_, rc);
    ASSERT_EQ(nullptr, reader) << sql;
  }

  int Query(const std::string &sql, std::string *message) override {
    CloseReader();
    flattest::Wide text(sql);
    ZELResult rc = F().ZELCommand_ExecuteImmediate(command_, text.W(), reader_.Out());
    if (rc != 0 && message != nullptr) *message = flattest::Message(command_, rc);
    return rc;
  }

  int Next() override { return reader_.h ? F().ZELReader_Next(reader_) : -1; }

  // Columns already count from 0 here, so the index passes unchanged. The name and flags are
  // received only because the call has outputs for them.
  Desc Describe(int column) override {
    Desc d;
    unsigned short name[512];
    int32_t flags = 0;
    d.rc = F().ZELReader_GetColumnMetadata(reader_, column, name, &d.type, &d.sub, &d.length,
                                           &d.precision, &d.scale, &flags);
    return d;
  }

  Answer Read(int column, Get get) override {
    // The row getters take the reader's own handle: it stands for the row that Next last moved to.
    void *r = reader_.h;
    const Desc d = Describe(column);
    std::vector<unsigned char> buffer(static_cast<size_t>(d.length) * 2 + 64, 0);
    void *data = buffer.data();
    BOOL32 isNull = 0;
    Answer a;
    switch (get) {
      case Get::kInt8: {
        char v = 0;
        a.rc = F().ZELRow_GetInt8(r, column, &v, &isNull);
        // Whether plain char is signed depends on the platform; the cast makes a byte of FF (hex)
        // print as -1 everywhere.
        a.text = std::to_string(static_cast<signed char>(v));
        break;
      }
      case Get::kInt16: {
        short v = 0;
        a.rc = F().ZELRow_GetInt16(r, column, &v, &isNull);
        a.text = std::to_string(v);
        break;
      }
      case Get::kInt32: {
        int32_t v = 0;
        a.rc = F().ZELRow_GetInt32(r, column, &v, &isNull);
        a.text = std::to_string(v);
        break;
      }
      case Get::kInt64: {
        int64_t v = 0;
        a.rc = F().ZELRow_GetInt64(r, column, &v, &isNull);
        a.text = std::to_string(v);
        break;
      }
      case Get::kBcd: {
        FMTBcd v{};
        a.rc = F().ZELRow_GetBcd(r, column, &v, &isNull);
        a.text = BcdText(v);
        break;
      }
      case Get::kTimeStamp: {
        SQLLTIMESTAMP v{};
        // A getter that leaves the fraction alone shows as ".12345", five digits where a real
        // value has three.
        v.fraction = 12345;
        a.rc = F().ZELRow_GetTimeStamp(r, column, &v, &isNull);
        a.text = StampText(v);
        break;
      }
      case Get::kTime: {
        int32_t v = 0;
        a.rc = F().ZELRow_GetTime(r, column, &v, &isNull);
        a.text = TimeText(v);
        break;
      }
      case Get::kDate: {
        int32_t v = 0;
        a.rc = F().ZELRow_GetDate(r, column, &v, &isNull);
        a.text = flattest::DateText(v);
        break;
      }
      case Get::kString:
        a.rc = F().ZELRow_GetString(r, column, static_cast<char *>(data), &isNull);
        a.text = static_cast<char *>(data);
        break;
      case Get::kWide:
        a.rc = F().ZELRow_GetWideString(r, column, static_cast<unsigned short *>(data), &isNull);
        a.text = zeltest::utf8(static_cast<unsigned short *>(data));
        break;
      case Get::kBytes:
      // Both getters use one byte call and differ only in rendering, hexadecimal or raw text. The
      // length is asked first, and the text is cut to the count actually delivered. No prefix is
      // skipped, unlike in the object session.
      case Get::kBlob: {
        int64_t length = 0;
        a.rc = F().ZELRow_GetByteLength(r, column, &length, &isNull);
        if (a.rc == 0 && !isNull) {
          std::vector<unsigned char> bytes(static_cast<size_t>(length) + 1, 0);
          int64_t got = 0;
          a.rc = F().ZELRow_GetBytes(r, column, 0, bytes.data(), 0, 0, length, &got, &isNull);
          if (get == Get::kBytes)
            a.text = Hex(bytes.data(), static_cast<size_t>(got));
          else
            a.text.assign(reinterpret_cast<char *>(bytes.data()), static_cast<size_t>(got));
        }
        break;
      }
    }
    if (a.rc == 0 && isNull) a.text = "NULL";
    if (a.rc != 0) {
      a.text.clear();
      a.message = flattest::Message(r, a.rc);
    }
    return a;
  }

  void CloseReader() override { reader_.Close(); }

  int Send(const std::string &sql, int type, const void *value, std::string *message) override {
    CloseReader();
    flattest::Wide text(sql);
    flattest::Handle row;
    int rc = F().ZELCommand_Prepare(command_, text.W(), 1);
    // Follows the handle used by the latest call, so that the message below comes from the object
    // that failed: the command, then the parameter row, then the command again for the execute.
    void *failed = command_.h;
    if (rc == 0) rc = F().ZELCommand_CreateParameterRow(command_, row.Out());
    if (rc == 0) {
      failed = row.h;
      rc = F().ZELParameterRow_SetParameterType(static_cast<ZELParameterRow *>(row.h), 0, nullptr,
                                                0, paramIN, type, 0, 0, 0, 0);
    }
    if (rc == 0) {
      // The setter is chosen by type, and value is read accordingly: a timestamp structure, or a
      // 32-bit integer for dates and for anything else, which is sent as a time. The parameter has
      // index 0 here but 1 in the object session.
      if (type == ltTIMESTAMP)
        rc = F().ZELWritableRow_SetTimeStamp(
            row, 0, const_cast<SQLLTIMESTAMP *>(static_cast<const SQLLTIMESTAMP *>(value)));
      else if (type == ltDATE)
        rc = F().ZELWritableRow_SetDate(row, 0, *static_cast<const int32_t *>(value));
      else
        rc = F().ZELWritableRow_SetTime(row, 0, *static_cast<const int32_t *>(value));
    }
    if (rc == 0) {
      failed = command_.h;
      rc = F().ZELCommand_Execute(command_, reader_.Out());
    }
    if (rc != 0 && message != nullptr) *message = flattest::Message(failed, rc);
    CloseReader();
    return rc;
  }

 private:
  flattest::Handle driver_, connection_, command_, reader_;
};

}  // namespace

// The session comes back unopened; Open has to succeed before anything else is called on it.
std::unique_ptr<Session> NewSession(Host host) {
  if (host == Host::kFlat) return std::make_unique<FlatSession>();
  return std::make_unique<ObjectSession>();
}

}  // namespace valtest
