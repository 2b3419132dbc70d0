// The interactive prompt: line editing and history (libedit), statements run as they are
// completed. Depends on session.h.
#pragma once

#include "session.h"

namespace zelsql {

// Reads statements from the terminal until Ctrl-D or quit (failures are shown and the prompt
// goes on); returns the exit status, 0.
int RunPrompt(Session& session, const Options& options);

// Reads a password from the terminal without echo; empty when there is no terminal.
std::string ReadPassword(const char* prompt);

}  // namespace zelsql
