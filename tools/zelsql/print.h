// Result printing: every output format is a printer over one row loop. A row source hands out
// the column names and, row by row, each value already rendered as text with its kind; the
// printers only lay it out. Depends on options.h (the formats) and the C++ library.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "options.h"

namespace zelsql {

enum class Kind { kNull, kNumber, kBoolean, kText, kBytes };

struct Cell {
  Kind kind = Kind::kNull;
  std::string text;  // UTF-8; for kBytes the hexadecimal digits, or the bytes with --raw
};

struct Column {
  std::string name;
  bool bRightAligned = false;  // numbers line up on the right in the table
};

class RowSource {
 public:
  virtual ~RowSource() = default;
  virtual const std::vector<Column>& columns() const = 0;
  // Fills the next row: true with a row; false at the end (*eof true) or on a failure.
  virtual bool next(std::vector<Cell>* row, bool* eof) = 0;
};

class Printer {
 public:
  virtual ~Printer() = default;
  virtual void begin(const std::vector<Column>& columns) = 0;
  virtual void row(const std::vector<Cell>& cells) = 0;
  // After the last row, with the count.
  virtual void end(int64_t rows) = 0;
};

// A printer of format (the options' own, or vertical for \G).
std::unique_ptr<Printer> MakePrinter(const Options& options, FILE* out, Format format);

// The one row loop: begin, every row as it is read, end. onRow runs after each row (progress).
// False when the source failed; the rows before were printed.
bool PrintRows(RowSource& source, Printer& printer, const std::function<void(int64_t)>& onRow,
               int64_t* rows);

}  // namespace zelsql
