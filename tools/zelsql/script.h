// Splits a script into statements at the delimiter (";" unless a DELIMITER line changes it)
// outside quoted texts, quoted names and comments, with the server's tokenizing rules. Text
// comes in pieces (a file at once, or a line at a time from the prompt). Depends on nothing.
#pragma once

#include <cstddef>
#include <string>

namespace zelsql {

struct Statement {
  std::string sql;   // without its delimiter
  int index = 0;     // 1 for the script's first statement
  int line = 0;      // line of its first character
};

class ScriptSplitter {
 public:
  // Adds text; statements it completes come out of next().
  void feed(const std::string& text);
  // The next complete statement; at the end of input (finish() called) also the unterminated
  // rest. False when none is ready.
  bool next(Statement* out);
  // No more input follows: what is left counts as a statement.
  void finish() { bFinished_ = true; }
  // Whether text of an unfinished statement is waiting (the prompt's continuation).
  bool pending() const;
  const std::string& delimiter() const { return delimiter_; }

 private:
  // End of the quoted text, name or comment starting at i, or npos when it runs past the text.
  size_t skip(size_t i) const;
  bool takeDelimiterCommand(size_t start);
  void consume(size_t n);

  std::string buf_;
  std::string delimiter_ = ";";
  int line_ = 1;        // line of buf_[0]
  int statements_ = 0;
  bool bFinished_ = false;
};

}  // namespace zelsql
