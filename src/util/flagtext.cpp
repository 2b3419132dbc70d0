/*
 * Turns a flag's text into on, off, empty or bad. Both entry points run one template, which
 * narrows the text to the part between outer blanks and tabs, then compares that part with a word
 * table without changing or copying the input.
 */
#include "flagtext.h"

const char kFlagWords[] = "1, 0, true, false, yes, no, on, off";

namespace {

// Reads units of either width through one loop: T is char or unsigned short.
template <typename T>
FlagText Parse(const T *p) {
  if (!p) return kFlagEmpty;
  while (*p == ' ' || *p == '\t') ++p;
  const T *end = p;
  while (*end) ++end;
  while (end > p && (end[-1] == ' ' || end[-1] == '\t')) --end;
  if (end == p) return kFlagEmpty;
  static const struct {
    const char *word;
    FlagText value;
  } kWords[] = {{"1", kFlagOn},   {"true", kFlagOn},   {"yes", kFlagOn}, {"on", kFlagOn},
                {"0", kFlagOff},  {"false", kFlagOff}, {"no", kFlagOff}, {"off", kFlagOff}};
  for (const auto &w : kWords) {
    const char *q = w.word;
    const T *t = p;
    for (; t < end && *q; ++t, ++q) {
      unsigned c = static_cast<unsigned>(*t);
      if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
      if (c != static_cast<unsigned char>(*q)) break;
    }
    // Both sides must end together: "o" stops inside "on" and "only" runs past it, so neither
    // matches.
    if (t == end && *q == 0) return w.value;
  }
  return kFlagBad;
}

}  // namespace

FlagText ParseFlagText(const char *pszText) { return Parse(pszText); }

FlagText ParseFlagWide(const unsigned short *pwzText) { return Parse(pwzText); }
