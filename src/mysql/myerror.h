// What the MySQL layer says when something fails: the texts it names itself, the message
// record of a failure it found, and the library's own error text in the host's form. Depends on
// the client library's mysql.h (types only) and the C library.
#ifndef ZEL_MYSQL_MYERROR_H
#define ZEL_MYSQL_MYERROR_H

#include <mysql.h>
#include <stdlib.h>

// Failures the layer names itself where the library has no text of its own.
constexpr char kMsgOutOfMemory[] = "Out of memory";
constexpr char kMsgNotConnected[] = "The connection is not open";
constexpr char kMsgNoLibraryText[] = "The client library failed without giving a reason";

// A result whose columns cannot be numbered in 16 bits: refused with 5 on either path.
constexpr char kMsgTooManyColumns[] =
    "The result has more than 65535 columns, which cannot be numbered";

// A failure the layer found itself (a refused setting, a busy connection, ...): its text, in the
// ANSI code page, shown by getErrorMessageLen instead of the library's until it is cleared.
class OwnMessage {
 public:
  OwnMessage() = default;
  ~OwnMessage() { free(psz_); }
  OwnMessage(const OwnMessage &) = delete;
  OwnMessage &operator=(const OwnMessage &) = delete;
  // printf-style; a text that cannot be allocated leaves a fixed one, never none.
  void set(const char *pszFormat, ...) __attribute__((format(printf, 2, 3)));
  void clear() {
    free(psz_);
    psz_ = nullptr;
    bFailed_ = false;
  }
  const char *text() const { return psz_ ? psz_ : bFailed_ ? kMsgOutOfMemory : nullptr; }

 private:
  char *psz_ = nullptr;
  bool bFailed_ = false;
};

// The library's last error on pHandle as malloc'ed wide text (texts of a Unicode connection
// are UTF-8). A cluster's own failures (1213 certification conflict, 1047 node not ready) lead
// with the server's number, "Error 1213: ", so that a host can tell them from other failures.
unsigned short *LibraryErrorText(MYSQL *pHandle, bool bUnicode);

// Host message texts are counted in 16 bits: a longer text is cut to 65535 units in place, so
// that the length announced and the text copied agree. Its length; 0 for a null text.
unsigned short ClampMessage(unsigned short *pwzText);

#endif
