// The connection-string parser as the connection calls it: the whole text through the
// constructor, then every typed accessor.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "connstring.h"
#include "fuzzinput.h"
#include "wideutils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<unsigned short> text = fuzzinput::Wide(data, size);
  ConnectionString settings(text.data());
  const NameValueList *list = settings.pNameValues;
  for (int i = 0; i < list->iLast; ++i) {
    // Each pair keeps a terminated name and value within its buffers.
    const char *name = list->GetName(i);
    const unsigned short *value = list->GetValue(i);
    if (!name || !value || strnlen(name, NameValueMaxLen + 1) > NameValueMaxLen ||
        WCHARLen(value) > NameValueMaxLen)
      __builtin_trap();
    if (list->GetIndex(name) < 0) __builtin_trap();
  }
  settings.GetProperty("Database");
  settings.GetProperty("Password");
  settings.GetBooleanProperty("CommitRetain");
  // Parsing again into the same list reuses its pairs.
  settings.setConnectionString(text.data());
  return 0;
}
