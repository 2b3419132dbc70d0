// What the MySQL layer says when something fails (myerror.h).
#include "myerror.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include "mylib.h"
#include "wideutils.h"

// Formats the layer's own failure texts, converts the client library's error text to wide
// characters and limits message lengths. OwnMessage::set drops the old text before formatting, so
// its arguments must not point into text(); a failed allocation is remembered in bFailed_, from
// which text() picks its fixed message. LibraryErrorText returns a new wide text.
void OwnMessage::set(const char *pszFormat, ...) {
  clear();
  va_list args;
  va_start(args, pszFormat);
  char *psz = nullptr;
  bFailed_ = vasprintf(&psz, pszFormat, args) < 0;
  va_end(args);
  psz_ = bFailed_ ? nullptr : psz;
}

unsigned short *LibraryErrorText(MYSQL *pHandle, bool bUnicode) {
  const char *pszText = pmysql_error(pHandle);
  unsigned int uErrno = pmysql_errno ? pmysql_errno(pHandle) : 0;
  char *pszLed = nullptr;
  if (uErrno == 1213 || uErrno == 1047) {
    if (asprintf(&pszLed, "Error %u: %s", uErrno, pszText) < 0)
      pszLed = nullptr;  // the plain text then
    else
      pszText = pszLed;
  }
  unsigned short *pwz = bUnicode ? PUTF8ToPWChar(pszText) : PCharToPWChar(pszText);
  // Freed only after the conversion, since pszText may point into it; null when no number was put
  // in front.
  free(pszLed);
  return pwz;
}

unsigned short ClampMessage(unsigned short *pwzText) {
  if (!pwzText) return 0;
  const int32_t n = WCHARLen(pwzText);
  if (n <= 0xFFFF) return static_cast<unsigned short>(n);
  // A text of 70000 units keeps units 0 to 65534, and the terminator at index 65535 makes its
  // length match the value returned.
  pwzText[0xFFFF] = 0;
  return 0xFFFF;
}
