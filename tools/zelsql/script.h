// Splits a script into statements at the delimiter (";" unless a DELIMITER line changes it), at
// \g, or at \G (vertical output), outside quoted texts, quoted names and comments, with the
// server's tokenizing rules; a line that starts with a client command (help, source, \. ...)
// comes out as that command. Text comes in pieces (a file at once, or a line at a time from the
// prompt) and is scanned once: each piece resumes where the last one stopped. Depends on nothing.
#pragma once

#include <cstddef>
#include <string>

namespace zelsql {

struct Statement {
  std::string sql;       // without its delimiter; for a client command, its argument
  std::string command;   // a client command's name as typed ("source", "\\."), else empty
  std::string typed;     // the text as typed, end mark included (for the history)
  int index = 0;         // 1 for the script's first statement (commands are not counted)
  int line = 0;          // line of its first character
  bool bVertical = false;  // ended by \G
  std::string file;        // the script read by source, for the error line; else empty
};

class ScriptSplitter {
 public:
  // isCommand says whether a line's first word (lower case, or "\x") is a client command.
  using CommandTest = bool (*)(const std::string& word);
  explicit ScriptSplitter(CommandTest isCommand = nullptr) : isCommand_(isCommand) {}
  // Fill Statement::typed (the prompt's history wants it; a script would only pay for it).
  void keepTyped() { bKeepTyped_ = true; }

  // Adds text; statements it completes come out of next().
  void feed(const std::string& text);
  // The next complete statement or command; at the end of input (finish() called) also the
  // unterminated rest. False when none is ready.
  bool next(Statement* out);
  // No more input follows: what is left counts as a statement.
  void finish() { bFinished_ = true; }
  // Whether text of an unfinished statement is waiting (the prompt's continuation).
  bool pending() const;
  // Drops the unfinished statement (Ctrl-C at the prompt).
  void clear();
  const std::string& delimiter() const { return delimiter_; }

 private:
  enum class State { kStart, kCode, kQuote, kLineComment, kBlockComment };
  // At the start of a statement: a DELIMITER line or a client command. kTaken when one was
  // consumed (and *out filled for a command), kNone when the text is a statement, kWait when
  // the line is not complete yet.
  enum class Start { kNone, kTaken, kCommand, kWait };
  Start takeLine(Statement* out);
  void consumeTo(size_t end);

  std::string buf_;
  size_t head_ = 0;  // first character not yet consumed
  size_t scan_ = 0;  // where the scan of the current statement goes on
  State state_ = State::kStart;
  char quote_ = 0;
  bool bCode_ = false;  // only comments so far: such a piece is dropped, not sent
  std::string delimiter_ = ";";
  int line_ = 1;  // line of buf_[head_]
  int statements_ = 0;
  bool bFinished_ = false;
  bool bKeepTyped_ = false;
  CommandTest isCommand_;
};

// The ? markers of a statement outside quotes and comments.
size_t CountMarkers(const std::string& sql);

}  // namespace zelsql
