// CSV and TSV records, one character at a time from the stream's own buffer.
#include "records.h"

namespace zelsql {

// Splits CSV or TSV input into fields, one character at a time. next() picks the grammar by bTsv_,
// and both grammars draw their characters through get(), which hands out a character put back by
// unget() before it touches the stream. The empty marker is -2 rather than EOF, so that the end of
// the file can be put back as well. A malformed record is read on to its line end or the end of
// the file, so the caller can report kBad and continue.
int RecordReader::get() {
  int c;
  if (pending_ != -2) {
    c = pending_;
    pending_ = -2;
  } else {
    c = std::getc(in_);
  }
  if (c == '\n') ++line_;
  return c;
}

RecordReader::Result RecordReader::next(std::vector<Field>* fields, std::string* why) {
  fields->clear();
  recordLine_ = line_;
  return bTsv_ ? nextTsv(fields, why) : nextCsv(fields, why);
}

// The end of the file before a first character is kEnd, so a final line end adds no extra record,
// while an empty line is a record of one NULL field. For example a,,"" gives the text a, a NULL
// and an empty text.
RecordReader::Result RecordReader::nextCsv(std::vector<Field>* fields, std::string* why) {
  int c = get();
  if (c == EOF) return kEnd;
  Field field;
  bool bQuoted = false;   // the field opened with a quote
  bool bClosed = false;   // and its closing quote was seen
  bool bAny = false;      // anything at all in the field
  for (;; c = get()) {
    if (bQuoted && !bClosed) {
      if (c == EOF) {
        *why = "a quoted field is not closed before the end of the file";
        return kBad;
      }
      if (c == '"') {
        // The next character decides: a second quote makes one literal quote; anything else goes
        // back and is judged as what follows the closing quote.
        const int d = get();
        if (d == '"') {
          field.text += '"';
          continue;
        }
        unget(d);
        bClosed = true;
        continue;
      }
      field.text += static_cast<char>(c);
      continue;
    }
    if (c == ',' || c == '\n' || c == '\r' || c == EOF) {
      if (c == '\r') {
        const int d = get();
        if (d != '\n') unget(d);
      }
      field.bNull = !bQuoted && field.text.empty();
      fields->push_back(std::move(field));
      field = Field();
      if (c != ',') return kRecord;
      bQuoted = bClosed = bAny = false;
      continue;
    }
    if (bClosed) {
      // Skip to the end of the record, so that the next one starts clean.
      while (c != '\n' && c != EOF) c = get();
      *why = "text after a closing quote";
      return kBad;
    }
    // A quote opens a quoted field only as its first character; in a"b it is ordinary text.
    if (c == '"' && !bAny) {
      bQuoted = bAny = true;
      continue;
    }
    bAny = true;
    field.text += static_cast<char>(c);
  }
}

RecordReader::Result RecordReader::nextTsv(std::vector<Field>* fields, std::string* why) {
  int c = get();
  if (c == EOF) return kEnd;
  Field field;
  bool bEscaped = false;    // the field held an escape, so it is no bare NULL
  bool bNullEscape = false;  // the field is \N
  for (;; c = get()) {
    if (c == '\t' || c == '\n' || c == EOF) {
      if (c != '\t' && !field.text.empty() && field.text.back() == '\r') field.text.pop_back();
      // An empty field stays an empty text here, unlike in CSV; a bare NULL or \N is needed for a
      // null.
      field.bNull = bNullEscape || (field.text == "NULL" && !bEscaped);
      if (field.bNull) field.text.clear();
      fields->push_back(std::move(field));
      field = Field();
      bEscaped = bNullEscape = false;
      if (c != '\t') return kRecord;
      continue;
    }
    if (bNullEscape) {
      while (c != '\n' && c != EOF) c = get();
      *why = "\\N stands for NULL only as a whole field";
      return kBad;
    }
    if (c == '\\') {
      int d = get();
      bEscaped = true;
      switch (d) {
        case 't': field.text += '\t'; break;
        case 'n': field.text += '\n'; break;
        case 'r': field.text += '\r'; break;
        case '0': field.text += '\0'; break;
        case '\\': field.text += '\\'; break;
        case 'N':
          if (field.text.empty()) {
            bNullEscape = true;
            break;
          }
          [[fallthrough]];
        default:
          while (d != '\n' && d != EOF) d = get();
          *why = "an unknown escape (\\t \\n \\r \\0 \\\\ and a whole field \\N are known)";
          return kBad;
      }
      continue;
    }
    field.text += static_cast<char>(c);
  }
}

}  // namespace zelsql
