// The records of a file zelsql --load reads: RFC 4180 CSV (an unquoted empty field is NULL,
// "" an empty text) or tab-separated values with the escapes zelsql writes (\t \n \r \\ \0;
// NULL or \N a NULL). Read in pieces, so a file of any size is never held whole. Depends on the
// C and C++ libraries only.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace zelsql {

struct Field {
  bool bNull = false;
  std::string text;  // the field's bytes, quotes and escapes undone
};

class RecordReader {
 public:
  RecordReader(FILE* in, bool bTsv) : in_(in), bTsv_(bTsv) {}
  enum Result { kRecord, kEnd, kBad };
  // The next record into fields. kBad with the reason, the reader past the bad record (an
  // unterminated quote runs to the end of the file).
  Result next(std::vector<Field>* fields, std::string* why);
  // The line the last record began on, from 1.
  long line() const { return recordLine_; }

 private:
  int get();
  void unget(int c) { pending_ = c; }
  Result nextCsv(std::vector<Field>* fields, std::string* why);
  Result nextTsv(std::vector<Field>* fields, std::string* why);

  FILE* in_;
  bool bTsv_;
  int pending_ = -2;  // a character given back, -2 for none
  long line_ = 1;
  long recordLine_ = 0;
};

}  // namespace zelsql
