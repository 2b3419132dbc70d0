// The printers. The table lays out the first rows it sees to find the column widths (a bounded
// window, so a result is never held whole) and prints every later row as it comes.
#include "print.h"

#include <algorithm>

#include "text.h"

namespace zelsql {
namespace {

// Rows the table waits for before it fixes the column widths.
constexpr size_t kTableWindow = 100;

// Works in two states. Until the widths are fixed, rows are copied into window_ and nothing is
// printed; flush() fixes the widths and prints the header and held rows, and later rows go
// straight out. begin() must come first to size widths_, and end() is needed because a result
// shorter than the window is printed only there.
class TablePrinter : public Printer {
 public:
  TablePrinter(FILE* out, bool bHeader) : out_(out), bHeader_(bHeader) {}
  // Resets the state too, so one printer can serve several results in turn. The names set the
  // smallest widths, even without a header line.
  void begin(const std::vector<Column>& columns) override {
    columns_ = columns;
    widths_.assign(columns.size(), 0);
    for (size_t i = 0; i < columns.size(); ++i) widths_[i] = DisplayWidth(columns[i].name);
    window_.clear();
    bFixed_ = false;
  }
  void row(const std::vector<Cell>& cells) override {
    // From row 101 on, a value wider than its column isn't cut but pushes the rest of its line to
    // the right.
    if (bFixed_) return print(cells);
    window_.push_back(cells);
    if (window_.size() >= kTableWindow) flush();
  }
  void end(int64_t rows) override {
    if (rows == 0 && !bFixed_) return;  // "Empty set" only
    flush();
    rule();
  }

 private:
  // Returns a reference, so the word has to be static: a local string would be gone on return.
  static const std::string& shown(const Cell& c) {
    static const std::string kNull = "NULL";
    return c.kind == Kind::kNull ? kNull : c.text;
  }
  void flush() {
    if (bFixed_) return;
    for (const auto& cells : window_) {
      for (size_t i = 0; i < cells.size() && i < widths_.size(); ++i)
        widths_[i] = std::max(widths_[i], DisplayWidth(shown(cells[i])));
    }
    bFixed_ = true;
    rule();
    if (bHeader_) {
      std::fputc('|', out_);
      for (size_t i = 0; i < columns_.size(); ++i) pad(columns_[i].name, widths_[i], false);
      std::fputc('\n', out_);
      rule();
    }
    for (const auto& cells : window_) print(cells);
    window_.clear();
    // clear() keeps the capacity; this asks for the memory back, as later rows of this result
    // bypass the window.
    window_.shrink_to_fit();
  }
  void rule() {
    std::fputc('+', out_);
    for (size_t w : widths_) {
      // Two extra dashes cover the space pad() puts on each side: width 4 gives six.
      for (size_t k = 0; k < w + 2; ++k) std::fputc('-', out_);
      std::fputc('+', out_);
    }
    std::fputc('\n', out_);
  }
  void pad(const std::string& text, size_t width, bool bRight) {
    const size_t n = DisplayWidth(text);
    // Both are unsigned, so a plain subtraction would wrap to a huge gap for a text wider than its
    // column.
    const size_t gap = width > n ? width - n : 0;
    std::fputc(' ', out_);
    if (bRight) std::fprintf(out_, "%*s", static_cast<int>(gap), "");
    std::fwrite(text.data(), 1, text.size(), out_);
    if (!bRight) std::fprintf(out_, "%*s", static_cast<int>(gap), "");
    std::fputs(" |", out_);
  }
  void print(const std::vector<Cell>& cells) {
    std::fputc('|', out_);
    for (size_t i = 0; i < cells.size() && i < widths_.size(); ++i)
      pad(shown(cells[i]), widths_[i], columns_[i].bRightAligned && cells[i].kind != Kind::kNull);
    std::fputc('\n', out_);
  }

  FILE* out_;
  bool bHeader_;
  std::vector<Column> columns_;
  std::vector<size_t> widths_;
  std::vector<std::vector<Cell>> window_;
  bool bFixed_ = false;
};

// --batch: one line a row, tabs between, the server client's escapes (with --raw too, so a
// row stays one line), NULL as the word.
class TsvPrinter : public Printer {
 public:
  TsvPrinter(FILE* out, bool bHeader) : out_(out), bHeader_(bHeader) {}
  void begin(const std::vector<Column>& columns) override {
    if (!bHeader_) return;
    for (size_t i = 0; i < columns.size(); ++i) field(columns[i].name, i);
    std::fputc('\n', out_);
  }
  void row(const std::vector<Cell>& cells) override {
    for (size_t i = 0; i < cells.size(); ++i)
      field(cells[i].kind == Kind::kNull ? "NULL" : cells[i].text, i);
    std::fputc('\n', out_);
  }
  void end(int64_t) override {}

 private:
  void field(const std::string& text, size_t i) {
    if (i > 0) std::fputc('\t', out_);
    for (char c : text) {
      switch (c) {
        case '\t': std::fputs("\\t", out_); break;
        case '\n': std::fputs("\\n", out_); break;
        case '\r': std::fputs("\\r", out_); break;
        // Escaping the backslash itself keeps a line end, written \n, apart from a backslash
        // followed by n, written \\n.
        case '\\': std::fputs("\\\\", out_); break;
        case '\0': std::fputs("\\0", out_); break;
        default: std::fputc(c, out_);
      }
    }
  }
  FILE* out_;
  bool bHeader_;
};

// RFC 4180: CRLF line ends, a field quoted when it holds a comma, a quote or a line end, quotes
// doubled. NULL is an empty field; an empty text is "" so the two stay apart.
class CsvPrinter : public Printer {
 public:
  CsvPrinter(FILE* out, bool bHeader) : out_(out), bHeader_(bHeader) {}
  void begin(const std::vector<Column>& columns) override {
    if (!bHeader_) return;
    for (size_t i = 0; i < columns.size(); ++i) field(columns[i].name, i, false);
    std::fputs("\r\n", out_);
  }
  void row(const std::vector<Cell>& cells) override {
    for (size_t i = 0; i < cells.size(); ++i)
      field(cells[i].text, i, cells[i].kind == Kind::kNull);
    std::fputs("\r\n", out_);
  }
  void end(int64_t) override {}

 private:
  void field(const std::string& text, size_t i, bool bNull) {
    if (i > 0) std::fputc(',', out_);
    if (bNull) return;
    // An empty text falls through to the quotes and comes out as "", while NULL has already
    // returned with nothing written.
    if (!text.empty() && text.find_first_of(",\"\r\n") == std::string::npos) {
      std::fwrite(text.data(), 1, text.size(), out_);
      return;
    }
    std::fputc('"', out_);
    for (char c : text) {
      if (c == '"') std::fputc('"', out_);
      std::fputc(c, out_);
    }
    std::fputc('"', out_);
  }
  FILE* out_;
  bool bHeader_;
};

// One object a line, members in column order: numbers as numbers, booleans and null as such,
// bytes as "0x..." hexadecimal (base64 with --raw), text as well-formed UTF-8 whatever came.
class JsonPrinter : public Printer {
 public:
  JsonPrinter(FILE* out, bool bRaw) : out_(out), bRaw_(bRaw) {}
  void begin(const std::vector<Column>& columns) override { columns_ = columns; }
  void row(const std::vector<Cell>& cells) override {
    std::fputc('{', out_);
    for (size_t i = 0; i < cells.size() && i < columns_.size(); ++i) {
      if (i > 0) std::fputc(',', out_);
      text(columns_[i].name);
      std::fputc(':', out_);
      const Cell& c = cells[i];
      switch (c.kind) {
        case Kind::kNull: std::fputs("null", out_); break;
        case Kind::kBoolean: std::fputs(c.text == "0" ? "false" : "true", out_); break;
        case Kind::kNumber:
          // Infinities and NaN have no JSON number.
          if (c.text.find_first_of("ni") != std::string::npos) {
            // Texts with an n or an i, such as nan or -inf, become quoted strings. Digits, signs,
            // the point and the exponent's e contain neither, so 1e+20 stays a bare number.
            text(c.text);
          } else {
            std::fputs(c.text.c_str(), out_);
          }
          break;
        // Base64 is applied here, but the hexadecimal form must already be in the cell's text.
        case Kind::kBytes: text(bRaw_ ? Base64(c.text) : c.text); break;
        default: text(c.text);
      }
    }
    std::fputs("}\n", out_);
  }
  void end(int64_t) override {}

 private:
  void text(const std::string& raw) {
    const std::string s = WellFormedUtf8(raw);
    std::fputc('"', out_);
    for (char ch : s) {
      // Where char is signed, bytes from 0x80 up would be negative, and the test against 0x20
      // would escape parts of UTF-8 characters as control characters.
      unsigned char c = static_cast<unsigned char>(ch);
      switch (c) {
        case '"': std::fputs("\\\"", out_); break;
        case '\\': std::fputs("\\\\", out_); break;
        case '\n': std::fputs("\\n", out_); break;
        case '\r': std::fputs("\\r", out_); break;
        case '\t': std::fputs("\\t", out_); break;
        default:
          if (c < 0x20) {
            std::fprintf(out_, "\\u%04x", c);
          } else {
            std::fputc(ch, out_);
          }
      }
    }
    std::fputc('"', out_);
  }
  FILE* out_;
  bool bRaw_;
  std::vector<Column> columns_;
};

// One column a line, names aligned on the right, a rule before each row.
class VerticalPrinter : public Printer {
 public:
  explicit VerticalPrinter(FILE* out) : out_(out) {}
  void begin(const std::vector<Column>& columns) override {
    columns_ = columns;
    width_ = 0;
    for (const Column& c : columns) width_ = std::max(width_, DisplayWidth(c.name));
    // Restarts the numbering, so each result's first row is 1.
    n_ = 0;
  }
  void row(const std::vector<Cell>& cells) override {
    std::fprintf(out_, "*************************** %lld. row ***************************\n",
                 static_cast<long long>(++n_));
    for (size_t i = 0; i < cells.size() && i < columns_.size(); ++i) {
      const std::string& name = columns_[i].name;
      // width_ is the widest name's width, so the padding can't be negative. With the names id and
      // total, id gets three spaces.
      std::fprintf(out_, "%*s%s: %s\n", static_cast<int>(width_ - DisplayWidth(name)), "",
                   name.c_str(), cells[i].kind == Kind::kNull ? "NULL" : cells[i].text.c_str());
    }
  }
  void end(int64_t) override {}

 private:
  FILE* out_;
  std::vector<Column> columns_;
  size_t width_ = 0;
  int64_t n_ = 0;
};

}  // namespace

// Takes the format separately and doesn't read options.format, so a caller can print one result
// differently. The printers never close out, which must stay open while they are in use.
std::unique_ptr<Printer> MakePrinter(const Options& options, FILE* out, Format format) {
  const bool bHeader = !options.bNoHeader;
  switch (format) {
    case Format::kTsv: return std::make_unique<TsvPrinter>(out, bHeader);
    case Format::kCsv: return std::make_unique<CsvPrinter>(out, bHeader);
    case Format::kJson: return std::make_unique<JsonPrinter>(out, options.bRaw);
    case Format::kVertical: return std::make_unique<VerticalPrinter>(out);
    case Format::kTable: break;
  }
  return std::make_unique<TablePrinter>(out, bHeader);
}

// Calls the printer in the order it relies on: begin, one row per record, end. It returns true
// only if the source reported its end; otherwise reading stopped early, and *rows still counts the
// rows passed on.
bool PrintRows(RowSource& source, Printer& printer, const std::function<void(int64_t)>& onRow,
               int64_t* rows) {
  printer.begin(source.columns());
  // Reused for every row, so a printer that holds rows back must copy them, as TablePrinter does.
  std::vector<Cell> cells;
  bool eof = false;
  int64_t n = 0;
  while (source.next(&cells, &eof)) {
    printer.row(cells);
    ++n;
    // The count is of rows handed over, which a table may still be holding. An empty onRow is
    // skipped, since calling it would throw.
    if (onRow) onRow(n);
  }
  // Also runs when reading stopped early, so a table still prints its held rows and closes its
  // frame.
  printer.end(n);
  *rows = n;
  return eof;
}

}  // namespace zelsql
