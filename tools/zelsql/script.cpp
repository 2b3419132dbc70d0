// The statement scanner: '...' and "..." with backslash escapes and doubled quotes, `...` with
// doubled backticks, "#" and "-- " to the end of the line, "/* */" (an executed "/*! */" is kept
// whole, so a delimiter inside it does not split).
#include "script.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace zelsql {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

void ScriptSplitter::feed(const std::string& text) { buf_ += text; }

size_t ScriptSplitter::skip(size_t i) const {
  const size_t n = buf_.size();
  const char c = buf_[i];
  if (c == '\'' || c == '"' || c == '`') {
    for (size_t j = i + 1; j < n; ++j) {
      if (buf_[j] == '\\' && c != '`') {
        ++j;
      } else if (buf_[j] == c) {
        if (j + 1 < n && buf_[j + 1] == c) {
          ++j;  // a doubled quote stands for itself
        } else if (j + 1 == n && !bFinished_) {
          return std::string::npos;  // the next piece may double it
        } else {
          return j + 1;
        }
      }
    }
    return std::string::npos;
  }
  if (c == '#' || c == '-') {
    size_t end = buf_.find('\n', i);
    return end == std::string::npos ? std::string::npos : end + 1;
  }
  size_t end = buf_.find("*/", i + 2);  // "/*"
  return end == std::string::npos ? std::string::npos : end + 2;
}

bool ScriptSplitter::takeDelimiterCommand(size_t start) {
  static const char kWord[] = "delimiter";
  const size_t w = sizeof kWord - 1;
  if (buf_.size() < start + w + 1) return false;
  for (size_t k = 0; k < w; ++k) {
    if (std::tolower(static_cast<unsigned char>(buf_[start + k])) != kWord[k]) return false;
  }
  if (buf_[start + w] != ' ' && buf_[start + w] != '\t') return false;
  size_t eol = buf_.find('\n', start);
  if (eol == std::string::npos && !bFinished_) return false;
  size_t end = eol == std::string::npos ? buf_.size() : eol;
  size_t a = start + w;
  while (a < end && IsBlank(buf_[a])) ++a;
  size_t b = a;
  while (b < end && !IsBlank(buf_[b])) ++b;
  if (b > a) delimiter_ = buf_.substr(a, b - a);
  consume(eol == std::string::npos ? end : eol + 1);
  return true;
}

void ScriptSplitter::consume(size_t n) {
  line_ += static_cast<int>(std::count(buf_.begin(), buf_.begin() + static_cast<long>(n), '\n'));
  buf_.erase(0, n);
}

bool ScriptSplitter::next(Statement* out) {
  for (;;) {
    size_t start = 0;
    while (start < buf_.size() && IsBlank(buf_[start])) ++start;
    if (start == buf_.size()) {
      consume(start);
      return false;
    }
    if (takeDelimiterCommand(start)) continue;
    const size_t n = buf_.size();
    bool bCode = false;  // only comments so far: such a piece is dropped, not sent
    size_t i = start;
    size_t end = std::string::npos;
    while (i < n) {
      const char c = buf_[i];
      if (buf_.compare(i, delimiter_.size(), delimiter_) == 0) {
        end = i;
        break;
      }
      const bool bComment = c == '#' || (c == '/' && i + 1 < n && buf_[i + 1] == '*') ||
                            (c == '-' && i + 2 < n && buf_[i + 1] == '-' && IsBlank(buf_[i + 2]));
      if (bComment || c == '\'' || c == '"' || c == '`') {
        if (!bComment || (c == '/' && i + 2 < n && buf_[i + 2] == '!')) bCode = true;
        size_t after = skip(i);
        if (after == std::string::npos) {
          if (!bFinished_) return false;
          i = n;
          break;
        }
        i = after;
        continue;
      }
      if (!IsBlank(c)) bCode = true;
      ++i;
    }
    if (end == std::string::npos && !bFinished_) return false;
    const size_t stop = end == std::string::npos ? n : end;
    Statement s;
    s.sql = buf_.substr(start, stop - start);
    while (!s.sql.empty() && IsBlank(s.sql.back())) s.sql.pop_back();
    const int line = line_ + static_cast<int>(std::count(buf_.begin(), buf_.begin() + static_cast<long>(start), '\n'));
    consume(end == std::string::npos ? n : end + delimiter_.size());
    if (!bCode) continue;
    s.line = line;
    s.index = ++statements_;
    *out = std::move(s);
    return true;
  }
}

bool ScriptSplitter::pending() const {
  return std::any_of(buf_.begin(), buf_.end(), [](char c) { return !IsBlank(c); });
}

}  // namespace zelsql
