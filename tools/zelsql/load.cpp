// zelsql --load FILE --into TABLE: the file's records as the parameter sets of one prepared
// INSERT, sent through the driver's batches, batch-size sets at a time.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "records.h"
#include "session.h"
#include "text.h"

namespace zelsql {
namespace {

// Streams a delimited file into a table through one prepared INSERT. loadFile first settles the
// columns or at least their number, then prepares the statement and a single parameter row. Each
// record is written into that row and added to the driver's batch; flush executes the batch when
// it is full, before a bad line ends the load, and once more at the end. The vector lines runs
// parallel to the batch, so a failing set can be traced to its place in the file. Guard objects
// close the row, then the command, then the file, on whichever path the function returns.
double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A name as a quoted identifier: names are data, whatever they hold.
std::string Quoted(const std::string& name) {
  std::string out = "`";
  for (char c : name) {
    if (c == '`') out += '`';
    out += c;
  }
  return out + "`";
}

// "db.table" names a table of another database; a name of the current one otherwise.
std::string TableName(const std::string& into) {
  // Only the first dot separates: shop.a.b becomes `shop`.`a.b`.
  const size_t dot = into.find('.');
  if (dot == std::string::npos) return Quoted(into);
  return Quoted(into.substr(0, dot)) + "." + Quoted(into.substr(dot + 1));
}

// Returns at least one name. Blanks are kept and an empty piece counts: "a,,b" gives a, an empty
// name and b.
std::vector<std::string> SplitColumns(const std::string& list) {
  std::vector<std::string> names;
  size_t from = 0;
  for (;;) {
    const size_t comma = list.find(',', from);
    names.push_back(list.substr(from, comma == std::string::npos ? comma : comma - from));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return names;
}

}  // namespace

int Session::loadFile() {
  const std::string& path = options_.loadFile;
  Statement where;
  where.file = path;
  FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    std::fprintf(stderr, "zelsql: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
    return kExitUsage;
  }
  struct Closer {
    FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{in};
  RecordReader reader(in, options_.format == Format::kTsv);
  std::vector<Field> fields;
  std::string why;

  // The columns: --columns, else the header line (with -N the file has none, and the table's own
  // order applies).
  std::vector<std::string> columns;
  if (!options_.loadColumns.empty()) columns = SplitColumns(options_.loadColumns);
  // The header line is read even when --columns is given, since it would otherwise be loaded as
  // data; its names are then dropped.
  if (!options_.bNoHeader) {
    const RecordReader::Result r = reader.next(&fields, &why);
    if (r == RecordReader::kBad) {
      where.line = reader.line();
      // The comma discards what fail returns and hands back the exit code.
      return fail(where, "the header line: " + why), kExitSqlError;
    }
    if (r == RecordReader::kEnd) {
      where.line = 1;
      return fail(where, "the file is empty: no header line"), kExitSqlError;
    }
    if (columns.empty())
      for (const Field& f : fields) columns.push_back(f.text);
  }
  size_t width = columns.size();
  long skipped = 0;
  bool bHaveFirst = false;  // with neither header nor --columns the first record gives the width
  // Under --force, bad lines are passed over until a record can be read. That record stays in
  // fields, and bHaveFirst makes the main loop start with it instead of reading on.
  if (width == 0) {
    for (;;) {
      const RecordReader::Result r = reader.next(&fields, &why);
      if (r == RecordReader::kEnd) break;
      if (r == RecordReader::kRecord) {
        width = fields.size();
        bHaveFirst = true;
        break;
      }
      where.line = reader.line();
      if (!options_.bForce) return fail(where, why), kExitSqlError;
      std::fprintf(stderr, "zelsql: line %ld skipped: %s\n", reader.line(), why.c_str());
      ++skipped;
    }
    if (width == 0) {
      if (!options_.bSilent) std::printf("Loaded 0 rows into %s (0.00 sec)\n", options_.loadInto.c_str());
      return kExitOk;
    }
  }

  // For table t with columns a and b this gives INSERT INTO `t` (`a`, `b`) VALUES (?, ?). Without
  // names the list is left out and only the markers carry the width.
  std::string sql = "INSERT INTO " + TableName(options_.loadInto);
  if (!columns.empty()) {
    sql += " (";
    for (size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + Quoted(columns[i]);
    sql += ")";
  }
  sql += " VALUES (";
  for (size_t i = 0; i < width; ++i) sql += i ? ", ?" : "?";
  sql += ")";

  void* command = newCommand("Zel.SQL");
  if (command == nullptr) return kExitSqlError;
  struct CommandCloser {
    const Flat& f;
    void* h;
    ~CommandCloser() { f.ZELBase_Close(h); }
  } commandCloser{f_, command};
  Wide text = Utf8ToUtf16(sql);
  ZELResult rc = f_.ZELCommand_Prepare(command, &text[0], static_cast<int32_t>(width));
  if (rc != 0) return report(where, command, rc), kExitSqlError;
  void* row = nullptr;
  rc = f_.ZELCommand_CreateParameterRow(command, &row);
  if (rc != 0) return report(where, command, rc), kExitSqlError;
  struct RowCloser {
    const Flat& f;
    void* h;
    ~RowCloser() { f.ZELBase_Close(h); }
  } rowCloser{f_, row};
  auto* prow = static_cast<ZELParameterRow*>(row);
  // The room, in UTF-16 units, that each parameter was last described with. It starts at -1 so
  // that even an empty text, 0 units long, gets its column described.
  std::vector<int64_t> described(width, -1);

  const long batchSize = options_.batchSize > 0 ? options_.batchSize : 1000;
  const bool bProgress = isatty(2) != 0 && !options_.bSilent;
  const double started = Seconds();
  double lastProgress = started;
  long loaded = 0;
  std::vector<long> lines;  // the file line of each set in the batch
  lines.reserve(static_cast<size_t>(batchSize));

  // Sends the waiting sets and empties lines on success and failure alike. False means that the
  // error was already reported.
  auto flush = [&]() -> bool {
    if (lines.empty()) return true;
    int64_t rows = 0, done = 0;
    const ZELResult erc = f_.ZELCommand_ExecuteBatch(command, &rows, &done);
    if (erc != 0) {
      loaded += static_cast<long>(std::max<int64_t>(done, 0));
      where.line = done >= 0 && done < static_cast<int64_t>(lines.size()) ? lines[done] : 0;
      report(where, command, erc);
      lines.clear();
      return false;
    }
    loaded += static_cast<long>(done);
    lines.clear();
    return true;
  };

  bool bOk = true;
  for (;;) {
    RecordReader::Result r = bHaveFirst ? RecordReader::kRecord : reader.next(&fields, &why);
    bHaveFirst = false;
    if (r == RecordReader::kEnd) break;
    // A wrong number of fields is turned into a bad record, so it shares the skip or stop handling
    // below.
    if (r == RecordReader::kRecord && fields.size() != width) {
      why = std::to_string(fields.size()) + " field" + (fields.size() == 1 ? "" : "s") +
            " where " + std::to_string(width) + " are expected";
      r = RecordReader::kBad;
    }
    if (r == RecordReader::kBad) {
      where.line = reader.line();
      // If that flush fails, its own error stands alone. bOk is false either way, which keeps the
      // flush after the loop from running.
      if (!options_.bForce) {
        // What was read before the bad line still goes in, so that the count says what is there.
        if (flush()) fail(where, why);
        bOk = false;
        break;
      }
      std::fprintf(stderr, "zelsql: line %ld skipped: %s\n", reader.line(), why.c_str());
      ++skipped;
      continue;
    }
    // rc is 0 whenever a record starts, as any other value leaves the outer loop; the first
    // failing call skips the remaining fields.
    for (size_t i = 0; i < width && rc == 0; ++i) {
      const int32_t ordinal = static_cast<int32_t>(i);
      if (fields[i].bNull) {
        // A NULL needs a described column too. One unit and 4 bytes is what room * 2 + 2 gives for
        // a room of 1, and a longer text later describes the column anew.
        if (described[i] < 0) {
          rc = f_.ZELParameterRow_SetParameterType(prow, ordinal, nullptr, 0, paramIN,
                                                   ltWIDESTRING, 0, 4, 1, 0);
          described[i] = 1;
        }
        if (rc == 0) rc = f_.ZELWritableRow_SetNull(row, ordinal);
        continue;
      }
      Wide w = Utf8ToUtf16(fields[i].text);
      const int64_t units = static_cast<int64_t>(w.size());
      // A first text of 5 units gets room for 32, or 66 bytes; one of 40 units then raises it to
      // 64, or 130 bytes.
      if (units > described[i]) {
        // Room grows by doubling, so that a column is described again only a few times.
        const int64_t room = std::max<int64_t>(units, std::max<int64_t>(described[i] * 2, 32));
        rc = f_.ZELParameterRow_SetParameterType(prow, ordinal, nullptr, 0, paramIN, ltWIDESTRING,
                                                 0, room * 2 + 2, room, 0);
        described[i] = room;
      }
      // The terminator is added after units was taken, so the size passed on does not count it.
      w.push_back(0);
      if (rc == 0) rc = f_.ZELWritableRow_SetWideString(row, ordinal, &w[0], units * 2);
    }
    // The handle to ask for the message: the row for a failed value, the command for a failed
    // AddBatch.
    void* failedOn = row;
    if (rc == 0) {
      rc = f_.ZELCommand_AddBatch(command);
      failedOn = command;
    }
    if (rc != 0) {
      where.line = reader.line();
      report(where, failedOn, rc, false);
      bOk = false;
      break;
    }
    lines.push_back(reader.line());
    // A failed batch ends the load even under --force, which covers only lines that are no proper
    // record.
    if (static_cast<long>(lines.size()) >= batchSize && !(bOk = flush())) break;
    if (bProgress) {
      const double now = Seconds();
      // At most two updates a second. The first comes half a second after the start, so the
      // division never meets a zero time.
      if (now - lastProgress >= 0.5) {
        lastProgress = now;
        std::fprintf(stderr, "\r%ld rows, %.0f rows/s ", loaded, loaded / (now - started));
      }
    }
  }
  // Sends the last, partly filled batch; skipped after a failure.
  if (bOk) bOk = flush();
  // Blanks out the progress text so that the summary starts on an empty line.
  if (bProgress) std::fprintf(stderr, "\r%*s\r", 40, "");
  if (!options_.bSilent) {
    // loaded adds up what the driver reported as done, not the records read from the file.
    std::printf("Loaded %ld row%s into %s (%.2f sec)", loaded, loaded == 1 ? "" : "s",
                options_.loadInto.c_str(), Seconds() - started);
    if (skipped) std::printf(", %ld bad line%s skipped", skipped, skipped == 1 ? "" : "s");
    std::printf("\n");
  }
  return bOk ? kExitOk : kExitSqlError;
}

}  // namespace zelsql
