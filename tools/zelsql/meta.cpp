// \dt, \d and \df over the flat metadata commands (meta.h).
#include "meta.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "print.h"
#include "text.h"

namespace zelsql {
namespace {

// The rows of one metadata command, every value as UTF-8 text (numbers in decimal), NULL as
// an absent value.
struct Value {
  // Answers \dt, \d and \df by running the driver's metadata commands and printing the results as
  // ordinary tables. Describe reads the typed text to choose between Tables, Table and Routines,
  // and lends them one command handle that it closes afterwards. Each of them quotes the name with
  // Qualified, lets Fetch copy the whole result into rows of text, picks values by position and
  // passes the cells to Print. Fetch closes its reader after reading, so a second request can
  // follow on the same handle. The fixed positions tie this code to the column order the driver
  // delivers.
  bool bNull = true;
  std::string text;
};
using Row = std::vector<Value>;

// Rows already read, handed to the printers like a reader's.
class Rows final : public RowSource {
 public:
  Rows(std::vector<Column> columns, std::vector<std::vector<Cell>> rows)
      : columns_(std::move(columns)), rows_(std::move(rows)) {}
  const std::vector<Column>& columns() const override { return columns_; }
  bool next(std::vector<Cell>* row, bool* eof) override {
    *eof = next_ >= rows_.size();
    // False together with a set eof means the end of the rows; this source has no failure of its
    // own to report.
    if (*eof) return false;
    *row = rows_[next_++];
    return true;
  }

 private:
  std::vector<Column> columns_;
  std::vector<std::vector<Cell>> rows_;
  size_t next_ = 0;
};

Cell Text(const std::string& s) { return Cell{Kind::kText, s}; }
// NULL becomes a default Cell, which keeps it apart from an empty text.
Cell Maybe(const Value& v) { return v.bNull ? Cell{} : Text(v.text); }

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Runs text on the metadata command; false when it failed (reported).
bool Fetch(Runner& runner, const Statement& where, void* meta, const std::string& text,
           std::vector<Row>* rows) {
  const Flat& f = runner.session().flat();
  // Cleared first, so the caller finds no old rows after a failure or an empty answer.
  rows->clear();
  Wide w = Utf8ToUtf16(text);
  void* reader = nullptr;
  ZELResult rc = f.ZELCommand_ExecuteImmediate(meta, &w[0], &reader);
  if (rc != 0) {
    std::string message = Message(f, meta, rc);
    return runner.session().fail(where, text + " answered " + std::to_string(rc) +
                                            (message.empty() ? "" : ": " + message));
  }
  // Success without a reader counts as an answer with no rows.
  if (reader == nullptr) return true;
  int32_t count = 0;
  f.ZELReader_GetColumnCount(reader, &count);
  std::vector<int32_t> types(static_cast<size_t>(count)), lengths(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    // Only the type and length of each column are used below; the other variables are there
    // because the call takes them all.
    unsigned short name[256];
    int32_t sub, precision, scale, flags;
    f.ZELReader_GetColumnMetadata(reader, i, name, &types[i], &sub, &lengths[i], &precision,
                                  &scale, &flags);
  }
  // Ends at the first nonzero result of Next, or after ten million rows at the latest.
  for (int guard = 0; guard < 10000000 && f.ZELReader_Next(reader) == 0; ++guard) {
    Row row(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      BOOL32 isNull = 0;
      if (types[i] == ltWIDESTRING) {
        // The length is taken as bytes, two to a unit, with two units to spare for the terminator:
        // 128 bytes give a buffer of 66 units.
        Wide buffer(static_cast<size_t>(lengths[i]) / 2 + 2, 0);
        f.ZELRow_GetWideString(reader, i, &buffer[0], &isNull);
        row[i].text = Utf16ToUtf8(buffer.c_str());
      } else {
        // Any column that is not wide text is read as a 32-bit integer and kept in decimal. That
        // is why the code further down compares kinds and flags with texts such as "4".
        int32_t number = 0;
        f.ZELRow_GetInt32(reader, i, &number, &isNull);
        row[i].text = std::to_string(number);
      }
      // A NULL number still leaves the text "0", so bNull has to be asked wherever NULL matters.
      row[i].bNull = isNull != 0;
    }
    rows->push_back(std::move(row));
  }
  f.ZELBase_Close(reader);
  return true;
}

// A name as the second word of a metadata command: in backticks when it holds a blank or a dot,
// the current database ("``") when it names none. A name with a backtick cannot be written so.
bool Part(const std::string& name, std::string* part) {
  if (name.find('`') != std::string::npos) return false;
  *part = "`" + name + "`";
  return true;
}

// "schema.name" or "name" (in the current database) as the parts of a metadata command.
bool Qualified(const std::string& typed, std::string* schema, std::string* name) {
  // s stays empty when no schema is given, and Part turns it into the empty backtick pair for the
  // current database.
  std::string s, n = typed;
  if (n.size() >= 2 && n.front() == '`' && n.back() == '`') n = n.substr(1, n.size() - 2);
  size_t dot = n.find('.');
  // The test looks at typed because n has lost its backticks by now. A name quoted as a whole
  // keeps its dot: `a.b` is one name, while a.b is name b in schema a.
  if (dot != std::string::npos && typed.front() != '`') {
    s = n.substr(0, dot);
    n = n.substr(dot + 1);
  }
  return Part(s, schema) && Part(n, name);
}

void Print(Runner& runner, const Statement& command, const std::vector<Column>& columns,
           std::vector<std::vector<Cell>> cells, double started) {
  const Options& options = runner.options();
  // A command ended for vertical output overrides the chosen format for this one result.
  const Format format = command.bVertical ? Format::kVertical : options.format;
  Rows source(columns, std::move(cells));
  auto printer = MakePrinter(options, stdout, format);
  int64_t rows = 0;
  PrintRows(source, *printer, [](int64_t) {}, &rows);
  // The row count and time are for a reader at a screen; the other formats get the rows alone.
  if (!options.bSilent && (format == Format::kTable || format == Format::kVertical)) {
    std::string text = rows == 0 ? "Empty set"
                                 : std::to_string(rows) + (rows == 1 ? " row in set" : " rows in set");
    std::printf("%s (%.2f sec)\n", text.c_str(), Now() - started);
  }
  std::fflush(stdout);
}

// Any code not listed, "1" for example, is shown as a plain table.
const char* TableKind(const std::string& type) {
  return type == "2" ? "view" : type == "4" ? "system table" : type == "16" ? "temporary" : "table";
}

Outcome Tables(Runner& runner, const Statement& command, void* meta, const std::string& pattern) {
  const double started = Now();
  std::string schema, name;
  // No pattern means all names: \dt alone asks GetTables ``.`%` Table;View, and \dt shop.a% asks
  // for `shop`.`a%`.
  if (!Qualified(pattern.empty() ? "%" : pattern, &schema, &name)) {
    runner.session().fail(command, "\\dt: a pattern with a backtick cannot be looked up");
    return Outcome::kFailed;
  }
  std::vector<Row> rows;
  if (!Fetch(runner, command, meta, "GetTables " + schema + "." + name + " Table;View", &rows))
    return Outcome::kFailed;
  std::vector<std::vector<Cell>> cells;
  for (const Row& r : rows) cells.push_back({Maybe(r[1]), Maybe(r[2]), Text(TableKind(r[3].text))});
  Print(runner, command, {{"Schema"}, {"Name"}, {"Type"}}, std::move(cells), started);
  return Outcome::kOk;
}

Outcome Table(Runner& runner, const Statement& command, void* meta, const std::string& table) {
  const double started = Now();
  std::string schema, name;
  if (table.empty() || !Qualified(table, &schema, &name)) {
    runner.session().fail(command, table.empty() ? "\\d needs a table name (\\d TABLE)"
                                                 : "\\d: a name with a backtick cannot be looked up");
    return Outcome::kFailed;
  }
  std::vector<Row> columns, indexes;
  // The percent sign asks for all columns of the table. If this request fails, the one for the
  // indexes is not sent.
  if (!Fetch(runner, command, meta, "GetColumns " + schema + "." + name + ".%", &columns) ||
      !Fetch(runner, command, meta, "GetIndexes " + schema + "." + name, &indexes))
    return Outcome::kFailed;
  // A missing table shows up as an answer without columns, not as a failed command.
  if (columns.empty()) {
    runner.session().fail(command, "\\d: no table or view " + table);
    return Outcome::kFailed;
  }
  std::vector<std::vector<Cell>> cells;
  for (const Row& r : columns)
    cells.push_back({Maybe(r[3]), Maybe(r[7]), Text(r[11].text == "1" ? "YES" : "NO"),
                     Maybe(r[12]), Text(r[13].text == "1" ? "auto_increment" : "")});
  Print(runner, command, {{"Column"}, {"Type"}, {"Null"}, {"Default"}, {"Extra"}},
        std::move(cells), started);
  // The keys, each with its columns in key order.
  std::vector<std::string> order;
  // The map sorts by name, so the vector order keeps the sequence in which the indexes arrived.
  std::map<std::string, std::pair<std::string, std::string>> keys;  // name: kind, columns
  for (const Row& r : indexes) {
    const std::string& index = r[3].text;
    // The first row of an index fixes its kind; later rows with the same name only add to its
    // column list.
    if (!keys.count(index)) {
      order.push_back(index);
      keys[index].first = r[6].text == "6" ? "PRIMARY KEY" : r[6].text == "2" ? "UNIQUE" : "INDEX";
    }
    // Rows for columns a and b, the second descending, give "a, b DESC". A key part without a
    // column name is shown as (expression).
    std::string& list = keys[index].second;
    list += (list.empty() ? "" : ", ") + (r[4].bNull ? std::string("(expression)") : r[4].text) +
            (r[7].text == "D" ? " DESC" : "");
  }
  // With no index there is no second table, and the missing keys are not an error.
  if (order.empty()) return Outcome::kOk;
  if (!runner.options().bSilent && (runner.options().format == Format::kTable ||
                                    runner.options().format == Format::kVertical))
    std::fputc('\n', stdout);
  // The vector was moved from by the first Print; clear() puts it into a known empty state before
  // it is filled again.
  cells.clear();
  for (const std::string& index : order)
    cells.push_back({Text(index), Text(keys[index].first), Text(keys[index].second)});
  Print(runner, command, {{"Index"}, {"Kind"}, {"Columns"}}, std::move(cells), started);
  return Outcome::kOk;
}

Outcome Routines(Runner& runner, const Statement& command, void* meta,
                 const std::string& pattern) {
  const double started = Now();
  std::string schema, name;
  if (!Qualified(pattern.empty() ? "%" : pattern, &schema, &name)) {
    runner.session().fail(command, "\\df: a pattern with a backtick cannot be looked up");
    return Outcome::kFailed;
  }
  std::vector<Row> routines, params;
  // One parameter list for the whole schema, matched to the routines here.
  if (!Fetch(runner, command, meta, "GetProcedures " + schema + "." + name, &routines) ||
      !Fetch(runner, command, meta, "GetProcedureParameters " + schema + ".%.%", &params))
    return Outcome::kFailed;
  // The key joins schema, name and routine type, so a procedure and a function of the same name
  // keep separate entries.
  std::map<std::string, std::pair<std::string, std::string>> signature;  // key: params, returns
  for (const Row& p : params) {
    const std::string key = p[1].text + "." + p[2].text + "." + p[3].text;
    // This kind of row describes the return value, so its type goes into the second half and stays
    // out of the parameter list.
    if (p[6].text == "4") {
      signature[key].second = p[9].text;
      continue;
    }
    // The mode is the index: 1, 2 and 3 give IN, OUT and INOUT, and any other number gives no
    // word. Two rows with modes 1 and 2 read "IN id int, OUT total int".
    static const char* const kModes[] = {"", "IN ", "OUT ", "INOUT "};
    const int mode = std::stoi(p[6].text);
    std::string& list = signature[key].first;
    list += (list.empty() ? "" : ", ") + std::string(mode >= 1 && mode <= 3 ? kModes[mode] : "") +
            p[4].text + " " + p[9].text;
  }
  std::vector<std::vector<Cell>> cells;
  for (const Row& r : routines) {
    // A routine without parameters has no entry yet; the brackets add an empty one, so its list
    // prints as empty text. Only a function shows a return type.
    const auto& s = signature[r[1].text + "." + r[2].text + "." + r[3].text];
    cells.push_back({Maybe(r[1]), Maybe(r[2]), Text(r[3].text == "2" ? "function" : "procedure"),
                     Text(s.first), r[3].text == "2" ? Text(s.second) : Cell{}});
  }
  Print(runner, command, {{"Schema"}, {"Name"}, {"Type"}, {"Parameters"}, {"Returns"}},
        std::move(cells), started);
  return Outcome::kOk;
}

}  // namespace

Outcome Describe(Runner& runner, const Statement& command) {
  // The splitter hands "\dt x" out as "\d" with the argument "t x": the typed text tells \dt x
  // from \d t, and \dtx (the table "tx") from both.
  const std::string& typed = command.typed;
  // A typed text too short for these positions counts as having a blank there, so "\dt" alone is
  // still the list form.
  const char letter = typed.size() > 2 ? typed[2] : ' ';
  const char after = typed.size() > 3 ? typed[3] : ' ';
  // For "\dt x" the letter is t and a blank follows, so it is the list. "\d t" has a blank as its
  // letter and "\dtx" has x after the t, so both describe a table.
  const bool bList = (letter == 't' || letter == 'f') &&
                     (after == ' ' || after == '\t' || after == ';' || after == '\r');
  // The list form still carries its letter: "t x" loses the t here and the blank in the loop
  // below, leaving "x".
  std::string argument = bList ? command.sql.substr(1) : command.sql;
  while (!argument.empty() && (argument.front() == ' ' || argument.front() == '\t'))
    argument.erase(0, 1);
  void* meta = runner.session().metaCommand();
  if (meta == nullptr) return Outcome::kFailed;
  // The outcome is held in a variable so that the handle is closed whichever of the three ran and
  // however it ended.
  const Outcome outcome = !bList         ? Table(runner, command, meta, argument)
                          : letter == 't' ? Tables(runner, command, meta, argument)
                                          : Routines(runner, command, meta, argument);
  runner.session().flat().ZELBase_Close(meta);
  return outcome;
}

}  // namespace zelsql
