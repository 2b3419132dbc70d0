// Connection-string settings: a wide "key=value,key=value" text parsed into name/value pairs,
// read by name. Depends on wideutils.h and zel/sqldriver.h.
//
// Field prefixes: psz narrow text, pwz wide text, i signed count, pp array of pointers,
// e enumeration.
#ifndef ZEL_UTIL_CONNSTRING_H
#define ZEL_UTIL_CONNSTRING_H

#include <stddef.h>
#include <stdint.h>

#include "zel/sqldriver.h"

// Longest key (bytes) and value (UTF-16 units) a pair holds; longer ones keep their first part.
enum { NameValueMaxLen = 128 };
// Starting capacity of a connection string's list, and the step it grows by.
enum { DefaultConnectionSettings = 40 };

// Remove trailing blanks in place.
void Trim(char *psz);
void Trim(unsigned short *pwz);

// How a stored value relates to the text it was parsed from. A reader of a setting refuses a
// value that is not whole rather than use a shortened path or statement.
enum ValueState : uint8_t {
  vsWhole,      // as written
  vsCut,        // longer than NameValueMaxLen: the first part is kept
  vsBadQuotes,  // a quoted value without its closing quote, or with text after it
};

// One setting. Null texts are stored as empty ones.
class NameValuePair {
 public:
  // Stores both texts as given (only cut to the buffers).
  NameValuePair(const char *name, const unsigned short *value);
  ~NameValuePair();
  NameValuePair(const NameValuePair &) = delete;
  NameValuePair &operator=(const NameValuePair &) = delete;

  // Store the text without leading and trailing blanks.
  void SetName(const char *name);
  void SetValue(const unsigned short *value);
  // Stores uLen units of value as they are (a quoted value keeps its blanks).
  void SetQuotedValue(const unsigned short *value, size_t uLen, bool bWellFormed);
  const char *GetName() const { return pszName; }
  const unsigned short *GetValue() const { return pwzValue; }

  char *pszName;             // NameValueMaxLen + 1 bytes
  unsigned short *pwzValue;  // NameValueMaxLen + 1 units
  ValueState eValueState;    // of the last value stored
};

// Growable array of pairs; released pairs stay allocated for reuse.
// Invariant: iLast <= iAllocated <= iSize.
class NameValueList {
 public:
  explicit NameValueList(int n);
  ~NameValueList();
  NameValueList(const NameValueList &) = delete;
  NameValueList &operator=(const NameValueList &) = delete;

  void ReSize(int n);  // grows only
  int Add(const char *name, const unsigned short *value);  // index of the new pair
  int GetIndex(const char *name) const;                    // ASCII case ignored; -1 when absent
  int SetNameValuePair(const char *name, const unsigned short *value);
  int SetNameValuePair(const unsigned short *name, const unsigned short *value);  // ANSI name
  // As above for a value that was written in double quotes (already unquoted, uLen units).
  int SetQuotedPair(const unsigned short *name, const unsigned short *value, size_t uLen,
                    bool bWellFormed);
  const unsigned short *GetValue(const char *name) const;  // null when absent
  const unsigned short *GetValue(int i) const;             // null when out of range
  const char *GetName(int i) const;
  ValueState GetValueState(int i) const;  // vsWhole when out of range
  int Remove(int i);              // the new count
  int Remove(const char *name);   // the removed index, or -1
  int Clear();                    // 0; the pairs stay for reuse
  void FreeList();

  int iSize;       // slots in ppList
  int iAllocated;  // slots 0..iAllocated-1 hold a pair object
  int iLast;       // pairs in use: slots 0..iLast-1
  NameValuePair **ppList;
};

class ConnectionString {
 public:
  explicit ConnectionString(const unsigned short *text);
  ~ConnectionString();
  ConnectionString(const ConnectionString &) = delete;
  ConnectionString &operator=(const ConnectionString &) = delete;

  void setConnectionString(const unsigned short *text);
  // Parses text into list (cleared first); text itself is not changed. Null text: empty list.
  static void StringToConnectionSettings(const unsigned short *text, NameValueList *list);
  // Stores one element starting at p (a scratch copy, written to); next element or null.
  // A value whose first unit after the blanks is a double quote runs to the matching quote, a
  // doubled double quote standing for one, so it may hold commas and outer blanks.
  static unsigned short *NextKeyValue(unsigned short *p, NameValueList *list);

  // A setting's value by name (ASCII case ignored), null when absent. The names a driver reads
  // are its own (the MySQL layer's settings table); this class knows none of them.
  const unsigned short *GetProperty(const char *name) const;
  int GetBooleanProperty(const char *name) const;  // 1 for "TRUE" (ASCII case ignored), else 0
  int RemoveProperty(const char *name);            // the removed index, or -1

  NameValueList *pNameValues;

 private:
  static unsigned short *NextQuotedValue(unsigned short *key, unsigned short *q,
                                         NameValueList *list);
};

#endif
