// The client's describe commands, \dt [PATTERN], \d TABLE and \df [PATTERN], as one row of the
// command table: each runs the flat metadata commands ("GetTables", "GetColumns", "GetIndexes",
// "GetProcedures", "GetProcedureParameters") and prints their rows in the session's format.
// Depends on commands.h.
#pragma once

#include "commands.h"

namespace zelsql {

// The three share the splitter's word "\d": the letter right after it (\dt, \df) picks the list,
// anything else is a table name.
Outcome Describe(Runner& runner, const Statement& command);

}  // namespace zelsql
