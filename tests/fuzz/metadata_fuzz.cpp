// The metadata command parser as a metadata command runs it: the text prepared, then executed,
// which cuts it into words and name parts in place. Every name found must lie inside the text.
#include <stddef.h>
#include <stdint.h>

#include "fuzzinput.h"
#include "metadata_fake.h"
#include "wideutils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzzinput::Input in{data, size};
  const uint8_t quoteKind = in.Byte();
  std::vector<unsigned short> text = fuzzinput::Wide(in.data, in.size);
  auto *command = new FakeMetaDataCommand();
  static const unsigned short kQuotes[] = {'\'', '"', '`', '[', 0};
  command->quote = kQuotes[quoteKind % 5];
  command->prepare(text.data(), 0);
  ZELReader *reader = nullptr;
  command->execute(&reader);
  // "GetDatabase" hands out a reader of its own; it goes before the command.
  if (reader) reader->close();
  const size_t units = text.size();
  const unsigned short *begin = command->commandText;
  for (const unsigned short *field :
       {command->commandName, command->schemaName, command->catalogName, command->tableName,
        command->columnName, command->procedureName, command->paramName, command->packageName}) {
    if (!field) continue;
    if (!begin || field < begin || field >= begin + units ||
        static_cast<size_t>(WCHARLen(field)) >= units - static_cast<size_t>(field - begin))
      __builtin_trap();
  }
  // A second execute of the same text does not parse again.
  reader = nullptr;
  command->execute(&reader);
  if (reader) reader->close();
  command->close();
  return 0;
}
