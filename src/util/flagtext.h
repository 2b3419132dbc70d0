// The words a flag may be written as, shared by the connection properties and the
// connection-string settings so that both read "1", "yes" and "on" alike. Depends on nothing.
#ifndef ZEL_UTIL_FLAGTEXT_H
#define ZEL_UTIL_FLAGTEXT_H

#include <stddef.h>

// What a flag's text says: on (1, true, yes, on), off (0, false, no, off), empty (nothing but
// blanks), or none of these. ASCII case and blanks around the word are ignored.
enum FlagText { kFlagOff = 0, kFlagOn = 1, kFlagEmpty = 2, kFlagBad = 3 };

FlagText ParseFlagText(const char *pszText);            // null counts as empty
FlagText ParseFlagWide(const unsigned short *pwzText);  // UTF-16; null counts as empty

// The accepted words, for messages: "1, 0, true, false, yes, no, on, off".
extern const char kFlagWords[];

#endif
