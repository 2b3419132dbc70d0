// The statement scanner: '...' and "..." with backslash escapes and doubled quotes, `...` with
// doubled backticks, "#" and "-- " to the end of the line, "/* */" (an executed "/*! */" is kept
// whole, so a delimiter inside it does not split). Its state survives between pieces, so a long
// statement is scanned once however many pieces it comes in.
#include "script.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace zelsql {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string Trim(const std::string& text) {
  size_t a = 0, b = text.size();
  while (a < b && IsBlank(text[a])) ++a;
  while (b > a && IsBlank(text[b - 1])) --b;
  return text.substr(a, b - a);
}

}  // namespace

void ScriptSplitter::feed(const std::string& text) {
  // What was consumed goes once it is at least half the buffer: each byte moves a bounded
  // number of times.
  if (head_ > 0 && head_ * 2 >= buf_.size()) {
    buf_.erase(0, head_);
    scan_ -= std::min(scan_, head_);
    head_ = 0;
  }
  buf_ += text;
}

void ScriptSplitter::consumeTo(size_t end) {
  line_ += static_cast<int>(std::count(buf_.begin() + static_cast<long>(head_),
                                       buf_.begin() + static_cast<long>(end), '\n'));
  head_ = end;
  scan_ = end;
}

void ScriptSplitter::clear() {
  consumeTo(buf_.size());
  state_ = State::kStart;
}

ScriptSplitter::Start ScriptSplitter::takeLine(Statement* out) {
  const size_t n = buf_.size();
  // The first word, lower case: letters, or a backslash and one character.
  std::string word;
  size_t i = head_;
  if (buf_[i] == '\\') {
    if (i + 1 >= n) return bFinished_ ? Start::kNone : Start::kWait;
    const char c = buf_[i + 1];
    if (c == 'g' || c == 'G' || c == 'c') return Start::kNone;  // the scanner's marks
    word = std::string("\\") + c;
    i += 2;
  } else {
    while (i < n && std::isalpha(static_cast<unsigned char>(buf_[i]))) {
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(buf_[i])));
      ++i;
    }
    if (i == n && !bFinished_) return Start::kWait;  // the word may go on
    if (i < n && !IsBlank(buf_[i]) && buf_.compare(i, delimiter_.size(), delimiter_) != 0)
      return Start::kNone;
  }
  const bool bDelimiter = word == "delimiter" && i < n && (buf_[i] == ' ' || buf_[i] == '\t');
  if (!bDelimiter && (isCommand_ == nullptr || !isCommand_(word))) return Start::kNone;
  size_t eol = buf_.find('\n', i);
  if (eol == std::string::npos && !bFinished_) return Start::kWait;
  size_t end = eol == std::string::npos ? n : eol;
  size_t next = eol == std::string::npos ? n : eol + 1;
  // A command ends at the delimiter too, so "use db; SELECT 1" goes on with the SELECT (the
  // DELIMITER line's own text is its new delimiter, whatever it holds).
  if (!bDelimiter) {
    const size_t d = buf_.find(delimiter_, i);
    if (d != std::string::npos && d < end) {
      end = d;
      next = d + delimiter_.size();
    }
  }
  std::string argument = Trim(buf_.substr(i, end - i));
  const int line = line_;
  const std::string typed = buf_.substr(head_, end - head_);
  consumeTo(next);
  if (bDelimiter) {
    size_t b = 0;
    while (b < argument.size() && !IsBlank(argument[b])) ++b;
    if (b > 0) delimiter_ = argument.substr(0, b);
    return Start::kTaken;
  }
  Statement s;
  s.command = word;
  s.sql = argument;
  s.typed = typed;
  s.line = line;
  *out = std::move(s);
  return Start::kCommand;
}

bool ScriptSplitter::next(Statement* out) {
  for (;;) {
    const size_t n = buf_.size();
    if (state_ == State::kStart) {
      size_t i = head_;
      while (i < n && IsBlank(buf_[i])) ++i;
      consumeTo(i);
      if (head_ == n) return false;
      const Start start = takeLine(out);
      if (start == Start::kWait) return false;
      if (start == Start::kCommand) return true;
      if (start == Start::kTaken) continue;
      state_ = State::kCode;
      scan_ = head_;
      bCode_ = false;
    }
    size_t end = std::string::npos;  // where the statement's text stops
    size_t after = 0;                // where the next one starts
    bool bVertical = false;
    bool bMark = false;  // ended by \g or \G
    bool bCleared = false;
    bool bSuspended = false;
    // Each mark needs a few characters after it; without them (and more to come) the scan
    // waits where it is.
    auto have = [&](size_t k) {
      if (scan_ + k < n) return true;
      if (!bFinished_) bSuspended = true;
      return false;
    };
    while (scan_ < n && end == std::string::npos && !bSuspended) {
      const char c = buf_[scan_];
      switch (state_) {
        case State::kQuote:
          if (c == '\\' && quote_ != '`') {
            if (!have(1)) {
              if (!bSuspended) scan_ = n;
              break;
            }
            scan_ += 2;
          } else if (c == quote_) {
            if (have(1) && buf_[scan_ + 1] == quote_) {
              scan_ += 2;  // a doubled quote stands for itself
            } else if (!bSuspended) {
              state_ = State::kCode;
              ++scan_;
            }
          } else {
            const size_t next = buf_.find_first_of(quote_ == '`' ? std::string("`")
                                                                 : std::string(1, quote_) + "\\",
                                                   scan_);
            scan_ = next == std::string::npos ? n : next;
          }
          break;
        case State::kLineComment: {
          const size_t eol = buf_.find('\n', scan_);
          if (eol == std::string::npos) {
            scan_ = n;
          } else {
            scan_ = eol + 1;
            state_ = State::kCode;
          }
          break;
        }
        case State::kBlockComment: {
          const size_t close = buf_.find("*/", scan_);
          if (close == std::string::npos) {
            scan_ = n > scan_ + 1 ? n - 1 : scan_;  // a '*' at the end may start the close
            if (!bFinished_) bSuspended = true;
            else scan_ = n;
          } else {
            scan_ = close + 2;
            state_ = State::kCode;
          }
          break;
        }
        case State::kCode:
        case State::kStart: {
          const size_t d = delimiter_.size();
          if (c == delimiter_[0]) {
            const size_t avail = std::min(d, n - scan_);
            if (buf_.compare(scan_, avail, delimiter_, 0, avail) == 0) {
              if (avail == d) {
                end = scan_;
                after = scan_ + d;
                break;
              }
              if (!bFinished_) {
                bSuspended = true;
                break;
              }
            }
          }
          if (c == '\\') {
            if (!have(1)) {
              if (bSuspended) break;
              bCode_ = true;
              ++scan_;
              break;
            }
            const char m = buf_[scan_ + 1];
            if (m == 'g' || m == 'G' || m == 'c') {
              end = scan_;
              after = scan_ + 2;
              bVertical = m == 'G';
              bMark = m != 'c';
              bCleared = m == 'c';
              break;
            }
            bCode_ = true;
            ++scan_;
          } else if (c == '#') {
            state_ = State::kLineComment;
            ++scan_;
          } else if (c == '-') {
            if (!have(2)) {
              if (bSuspended) break;
              bCode_ = true;
              ++scan_;
            } else if (buf_[scan_ + 1] == '-' && IsBlank(buf_[scan_ + 2])) {
              state_ = State::kLineComment;
              scan_ += 3;
            } else {
              bCode_ = true;
              ++scan_;
            }
          } else if (c == '/') {
            if (!have(1)) {
              if (bSuspended) break;
              bCode_ = true;
              ++scan_;
            } else if (buf_[scan_ + 1] != '*') {
              bCode_ = true;
              ++scan_;
            } else if (!have(2)) {
              if (bSuspended) break;
              state_ = State::kBlockComment;
              scan_ += 2;
            } else {
              if (buf_[scan_ + 2] == '!') bCode_ = true;
              state_ = State::kBlockComment;
              scan_ += 2;
            }
          } else if (c == '\'' || c == '"' || c == '`') {
            state_ = State::kQuote;
            quote_ = c;
            bCode_ = true;
            ++scan_;
          } else {
            if (!IsBlank(c)) bCode_ = true;
            ++scan_;
          }
          break;
        }
      }
    }
    if (end == std::string::npos) {
      if (!bFinished_ || bSuspended) return false;
      if (head_ == n) return false;
      end = n;  // the unterminated rest
      after = n;
    }
    Statement s;
    s.sql = buf_.substr(head_, end - head_);
    while (!s.sql.empty() && IsBlank(s.sql.back())) s.sql.pop_back();
    if (bKeepTyped_) s.typed = buf_.substr(head_, after - head_);
    s.line = line_;
    s.bVertical = bVertical;
    consumeTo(after);
    state_ = State::kStart;
    if (bCleared) continue;
    // Only comments are dropped; a \g or \G with nothing before it still answers.
    if (!bCode_ && !bMark) continue;
    if (!bCode_) s.sql.clear();
    s.index = ++statements_;
    *out = std::move(s);
    return true;
  }
}

bool ScriptSplitter::pending() const {
  return std::any_of(buf_.begin() + static_cast<long>(head_), buf_.end(),
                     [](char c) { return !IsBlank(c); });
}

size_t CountMarkers(const std::string& sql) {
  size_t count = 0;
  const size_t n = sql.size();
  for (size_t i = 0; i < n; ++i) {
    const char c = sql[i];
    if (c == '\'' || c == '"' || c == '`') {
      for (++i; i < n; ++i) {
        if (sql[i] == '\\' && c != '`') {
          ++i;
        } else if (sql[i] == c) {
          if (i + 1 < n && sql[i + 1] == c) ++i;
          else break;
        }
      }
    } else if (c == '#' || (c == '-' && i + 2 < n && sql[i + 1] == '-' && IsBlank(sql[i + 2]))) {
      const size_t eol = sql.find('\n', i);
      i = eol == std::string::npos ? n : eol;
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*' && !(i + 2 < n && sql[i + 2] == '!')) {
      const size_t close = sql.find("*/", i + 2);
      i = close == std::string::npos ? n : close + 1;
    } else if (c == '?') {
      ++count;
    }
  }
  return count;
}

}  // namespace zelsql
