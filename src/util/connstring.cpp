// Connection-string parsing into a reusable list of name/value pairs, read by name.
#include "connstring.h"

#include <stdlib.h>
#include <string.h>

#include "wideutils.h"

namespace {

const unsigned short kTRUE[] = {'T', 'R', 'U', 'E', 0};
const unsigned short kEmpty[] = {0};

inline char foldAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - ('a' - 'A')) : c; }

// A key as a pair stores it: leading and trailing blanks removed, at most NameValueMaxLen bytes.
void normaliseName(char *dest, const char *name) {
  if (name == nullptr) name = "";
  while (*name == ' ') ++name;
  // Leading blanks are skipped before the cut, so they use up none of the NameValueMaxLen bytes.
  // Trailing ones go after it, because the cut itself can leave a blank at the end. dest needs
  // NameValueMaxLen + 1 bytes.
  size_t n = strnlen(name, NameValueMaxLen);
  memcpy(dest, name, n);
  dest[n] = '\0';
  Trim(dest);
}

// Stored names never exceed NameValueMaxLen bytes, so a longer name matches on its first part.
bool sameName(const char *stored, const char *name) {
  size_t i = 0;
  // A stored name that ends early differs here by its terminator, so the loop never reads past it.
  for (; i < NameValueMaxLen && name[i] != '\0'; ++i)
    if (foldAscii(stored[i]) != foldAscii(name[i])) return false;
  // When name ends first, stored must end too, or "port" would match a stored "portal".
  return i == NameValueMaxLen || stored[i] == '\0';
}

size_t wideLenMax(const unsigned short *p, size_t max) {
  size_t n = 0;
  while (n < max && p[n] != 0) ++n;
  return n;
}

}  // namespace

void Trim(char *psz) {
  if (psz == nullptr) return;
  size_t n = strlen(psz);
  while (n > 0 && psz[n - 1] == ' ') psz[--n] = '\0';
}

void Trim(unsigned short *pwz) {
  if (pwz == nullptr) return;
  size_t n = size_t(WCHARLen(pwz));
  while (n > 0 && pwz[n - 1] == ' ') pwz[--n] = 0;
}

// ---- NameValuePair ----------------------------------------------------------------------------

NameValuePair::NameValuePair(const char *name, const unsigned short *value)
    : pszName(static_cast<char *>(calloc(NameValueMaxLen + 1, 1))),
      pwzValue(static_cast<unsigned short *>(calloc(NameValueMaxLen + 1, sizeof(unsigned short)))),
      eValueState(vsWhole) {
  // Neither copy writes a terminator: calloc zeroed both buffers, and each has one unit more than
  // the longest copy.
  if (name != nullptr) memcpy(pszName, name, strnlen(name, NameValueMaxLen));
  if (value != nullptr)
    memcpy(pwzValue, value, wideLenMax(value, NameValueMaxLen) * sizeof(unsigned short));
}

NameValuePair::~NameValuePair() {
  free(pszName);
  free(pwzValue);
}

void NameValuePair::SetName(const char *name) { normaliseName(pszName, name); }

void NameValuePair::SetValue(const unsigned short *value) {
  if (value == nullptr) value = kEmpty;
  while (*value == ' ') ++value;
  // Trailing blanks do not make a value too long; the kept part loses its own as well.
  size_t uLen = size_t(WCHARLen(value));
  while (uLen > 0 && value[uLen - 1] == ' ') --uLen;
  // uLen is the length before any cut, which is how 130 letters come out as vsCut while 128
  // letters and 5 blanks stay vsWhole.
  SetQuotedValue(value, uLen, true);
  // Matters when the cut falls inside a run of blanks: of 100 letters, 40 blanks and 5 letters,
  // 128 units are kept and the last 28 go here.
  Trim(pwzValue);
}

void NameValuePair::SetQuotedValue(const unsigned short *value, size_t uLen, bool bWellFormed) {
  size_t n = uLen < size_t(NameValueMaxLen) ? uLen : size_t(NameValueMaxLen);
  memcpy(pwzValue, value, n * sizeof(unsigned short));
  pwzValue[n] = 0;
  // Bad quotes outrank a cut: a value that is both reports vsBadQuotes.
  eValueState = !bWellFormed ? vsBadQuotes : uLen > size_t(NameValueMaxLen) ? vsCut : vsWhole;
}

// ---- NameValueList ----------------------------------------------------------------------------

NameValueList::NameValueList(int n) : iSize(0), iAllocated(0), iLast(0), ppList(nullptr) {
  ReSize(n);
}

NameValueList::~NameValueList() { FreeList(); }

void NameValueList::ReSize(int n) {
  if (n <= iSize) return;
  auto **list = static_cast<NameValuePair **>(calloc(size_t(n), sizeof(NameValuePair *)));
  // On failure the old array and iSize stay, so the list remains usable and Add can tell that it
  // did not grow.
  if (list == nullptr) return;
  // The pair objects move over as they are; the slots above iAllocated stay null.
  for (int i = 0; i < iAllocated; ++i) list[i] = ppList[i];
  free(ppList);
  ppList = list;
  iSize = n;
}

// Appends without looking for an existing name; SetNameValuePair does that search. With 40 slots,
// the 40th pair already asks for 80. If that growth fails the pair still fits, and -1 comes only
// when no slot is left.
int NameValueList::Add(const char *name, const unsigned short *value) {
  // Keep a free slot beyond the new pair; ">=" also covers a list created with no slots.
  if (iLast + 1 >= iSize) ReSize(iSize + DefaultConnectionSettings);
  if (iLast >= iSize) return -1;  // the array could not grow
  NameValuePair *pair;
  // A slot below iAllocated holds a pair left by Clear or Remove. Its name, value and state are
  // all overwritten below, so nothing old shows through.
  if (iLast < iAllocated) {
    pair = ppList[iLast];
  } else {
    pair = new NameValuePair(nullptr, nullptr);
    ppList[iLast] = pair;
    ++iAllocated;
  }
  pair->SetName(name);
  pair->SetValue(value);
  return iLast++;
}

int NameValueList::GetIndex(const char *name) const {
  if (name == nullptr) return -1;
  for (int i = 0; i < iLast; ++i)
    if (sameName(ppList[i]->pszName, name)) return i;
  return -1;
}

int NameValueList::SetNameValuePair(const char *name, const unsigned short *value) {
  char key[NameValueMaxLen + 1];
  // Stored names are normalised, so the key must be as well before the search: " Host " then finds
  // "Host". A repeated key replaces the value but keeps the first pair's position and spelling.
  normaliseName(key, name);
  int i = GetIndex(key);
  if (i < 0) return Add(key, value);
  ppList[i]->SetValue(value);
  return i;
}

int NameValueList::SetNameValuePair(const unsigned short *name, const unsigned short *value) {
  AnsiBuffer narrow(name);
  return SetNameValuePair(narrow.Data != nullptr ? narrow.Data : "", value);
}

int NameValueList::SetQuotedPair(const unsigned short *name, const unsigned short *value,
                                 size_t uLen, bool bWellFormed) {
  int i = SetNameValuePair(name, kEmpty);
  // The quoted text is stored in a second step because SetNameValuePair would trim its outer
  // blanks. The first step only finds or creates the pair.
  if (i >= 0) ppList[i]->SetQuotedValue(value, uLen, bWellFormed);
  return i;
}

const unsigned short *NameValueList::GetValue(const char *name) const {
  return GetValue(GetIndex(name));
}

// The result points into the pair's own buffer: setting the same name again rewrites the text
// under it, and FreeList ends its life.
const unsigned short *NameValueList::GetValue(int i) const {
  return (i < 0 || i >= iLast) ? nullptr : ppList[i]->pwzValue;
}

const char *NameValueList::GetName(int i) const {
  return (i < 0 || i >= iLast) ? nullptr : ppList[i]->pszName;
}

ValueState NameValueList::GetValueState(int i) const {
  return (i < 0 || i >= iLast) ? vsWhole : ppList[i]->eValueState;
}

int NameValueList::Remove(int i) {
  if (i < 0 || i >= iLast) return iLast;
  // The removed pair parks just past the pairs in use, ready for the next Add.
  NameValuePair *pair = ppList[i];
  for (int j = i; j < iLast - 1; ++j) ppList[j] = ppList[j + 1];
  // Parking keeps every pair object in the array, so FreeList still finds it. Removing index 1
  // from A, B, C gives A, C, B with iLast 2; the order of the others holds.
  ppList[iLast - 1] = pair;
  pair->pszName[0] = '\0';
  return --iLast;
}

int NameValueList::Remove(const char *name) {
  int i = GetIndex(name);
  if (i >= 0) Remove(i);
  return i;
}

int NameValueList::Clear() {
  iLast = 0;
  return 0;
}

void NameValueList::FreeList() {
  // Runs to iAllocated rather than iLast, so parked pairs are deleted too. With the counts at zero
  // afterwards, a later Add starts a new array.
  for (int i = 0; i < iAllocated; ++i) delete ppList[i];
  free(ppList);
  ppList = nullptr;
  iSize = iAllocated = iLast = 0;
}

// ---- ConnectionString -------------------------------------------------------------------------

ConnectionString::ConnectionString(const unsigned short *text)
    : pNameValues(new NameValueList(DefaultConnectionSettings)) {
  setConnectionString(text);
}

ConnectionString::~ConnectionString() { delete pNameValues; }

void ConnectionString::setConnectionString(const unsigned short *text) {
  StringToConnectionSettings(text, pNameValues);
}

void ConnectionString::StringToConnectionSettings(const unsigned short *text,
                                                  NameValueList *list) {
  if (list == nullptr) return;
  list->Clear();
  if (text == nullptr) return;
  size_t n = size_t(WCHARLen(text)) + 1;
  auto *copy = static_cast<unsigned short *>(malloc(n * sizeof(unsigned short)));
  if (copy == nullptr) return;
  // The parser writes terminators and unquoted text into its input, hence the copy.
  memcpy(copy, text, n * sizeof(unsigned short));
  // Each round stores one element. An empty text, or the end after a last comma as in "a=1,",
  // still gives a round, which stores an empty name with an empty value.
  for (unsigned short *p = copy; p != nullptr;) p = NextKeyValue(p, list);
  free(copy);
}

// The value opens with the quote at q; it is unquoted in place. Only blanks may follow the
// closing quote before the next comma; anything else, or no closing quote, marks the value.
unsigned short *ConnectionString::NextQuotedValue(unsigned short *key, unsigned short *q,
                                                  NameValueList *list) {
  unsigned short *in = q + 1;
  // Output starts on the opening quote, one unit behind the input, so writing never overtakes
  // reading.
  unsigned short *out = q;
  bool bClosed = false;
  while (*in != 0) {
    if (*in == '"') {
      if (in[1] != '"') {
        bClosed = true;
        ++in;
        break;
      }
      // Skips the first of two quotes and lets the second be copied: "a""b" becomes a"b, 3 units
      // long.
      ++in;
    }
    *out++ = *in++;
  }
  bool bWellFormed = bClosed;
  while (*in == ' ') ++in;
  // Stray text is dropped up to the comma, so parsing resumes at the next key: "ab"cd,k=v stores
  // ab as vsBadQuotes and goes on with k. Without a closing quote the value has already taken the
  // rest of the text, commas included.
  if (*in != 0 && *in != ',') {
    bWellFormed = false;
    while (*in != 0 && *in != ',') ++in;
  }
  unsigned short *next = *in == ',' ? in + 1 : nullptr;
  // The unquoted text has no terminator of its own, so its length goes along.
  list->SetQuotedPair(key, q, size_t(out - q), bWellFormed);
  return next;
}

unsigned short *ConnectionString::NextKeyValue(unsigned short *p, NameValueList *list) {
  unsigned short *eq = p;
  while (*eq != 0 && *eq != '=') ++eq;
  if (*eq == 0) {
    list->SetNameValuePair(p, kEmpty);
    return nullptr;
  }
  *eq = 0;
  unsigned short *value = eq + 1;
  unsigned short *first = value;
  while (*first == ' ') ++first;
  if (*first == '"') return NextQuotedValue(p, first, list);
  // Only a comma ends a plain value, so a further '=' belongs to it: "opt=a=b" stores "a=b".
  unsigned short *end = value;
  while (*end != 0 && *end != ',') ++end;
  // Read before the terminator overwrites the comma.
  const bool more = *end == ',';
  *end = 0;
  list->SetNameValuePair(p, value);
  return more ? end + 1 : nullptr;
}

const unsigned short *ConnectionString::GetProperty(const char *name) const {
  return pNameValues->GetValue(name);
}

int ConnectionString::GetBooleanProperty(const char *name) const {
  const unsigned short *v = GetProperty(name);
  // Only the word itself counts, so "1" and "yes" give 0. Blanks around a plain value were trimmed
  // when it was stored; those inside quotes remain and also give 0.
  return v != nullptr && *v != 0 && WCHARCmpi(v, kTRUE) == 0;
}

int ConnectionString::RemoveProperty(const char *name) { return pNameValues->Remove(name); }
