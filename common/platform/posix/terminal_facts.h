// What the console terminal can show, as its type's description and the user's environment say.
#pragma once

#include <optional>
#include <string>

#include "common/platform/host.h"
#include "common/platform/posix/system_calls.h"
#include "common/platform/posix/terminfo.h"

namespace platform::posix {

// The compiled terminfo entry of a terminal type, looked for as the terminal library looks for it;
// nullopt when none is found.
std::optional<std::string> FindTerminfoEntry(SystemCalls& system, const std::string& term);

// Decides from TERM, its terminfo entry, NO_COLOR and COLORTERM whether the console terminal is sent
// plain lines, whether it is sent colour, and how many colours it shows; facts says whether it is the
// machine's own display, which shows 8 colours without a description.
void DecideTerminal(SystemCalls& system, ConsoleFacts& facts);

// What a terminal that moves its cursor, but not with the ANSI sequences, is drawn with, as TERM's
// entry gives it; nullopt for an ANSI terminal.
std::optional<TerminalStrings> OwnTerminalStrings(SystemCalls& system);

}  // namespace platform::posix
