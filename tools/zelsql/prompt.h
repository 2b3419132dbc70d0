// The interactive prompt: line editing and history (libedit), statements run as they are
// completed, Ctrl-C clearing the line or stopping the running statement. Depends on
// commands.h.
#pragma once

#include "commands.h"

namespace zelsql {

// Reads statements from the terminal until Ctrl-D or quit (failures are shown and the prompt
// goes on); returns the exit status, 0.
int RunPrompt(Runner& runner, const Options& options);

// Reads a password from the terminal without echo; empty when there is no terminal.
std::string ReadPassword(const char* prompt);

// Ctrl-C from now on: during a statement the session's cancel() runs (on a thread of its own),
// at the prompt the line is cleared. Until StopInterrupts the signal no longer ends zelsql.
void StartInterrupts(Session& session);
void StopInterrupts();

}  // namespace zelsql
