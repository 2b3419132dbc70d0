// Where a statement's VALUES row lies, so that a batch on the text path can send many parameter
// sets as one multi-row statement. Pure text work: depends on mymarkers.h (the marker scanner) only.
#ifndef ZEL_MYSQL_MYBATCHTEXT_H
#define ZEL_MYSQL_MYBATCHTEXT_H

#include <stddef.h>

#include "mymarkers.h"

// An INSERT or REPLACE whose markers all lie in its one VALUES row: the row is [uRowStart,
// uRowEnd) of the text, its parentheses included, and what follows it (the tail: nothing, a
// closing ";" or ON DUPLICATE KEY UPDATE without markers) is the same for every set.
struct ValuesRow {
  size_t uRowStart = 0;
  size_t uRowEnd = 0;
};

// Whether the text is such a statement; false for anything it cannot be sure of (comments,
// bytes beyond ASCII, several statements, markers outside the row, a RETURNING clause, ...),
// which then runs once per set. uMarkers is the count the host declared.
bool FindValuesRow(const char *pszText, size_t uLen, const MarkerRules &rules, size_t uMarkers,
                   ValuesRow *pRow);

#endif
