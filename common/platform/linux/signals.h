// The signals of a Linux program: the terminal put back as it was found whatever ends the program,
// Ctrl-Z and the shell's fg, a new terminal size, and the signals held off while an entry is part way
// through a change (LinuxSystem::HoldEndingSignals). The terminal's state is plain data here, for the
// handlers.
#pragma once

#include <signal.h>
#include <termios.h>

namespace platform::linux_host {

// The terminal state to put back at exit and on a fatal signal.
extern int terminalFd;  // the controlling terminal, or -1 without one
extern bool terminalRaw;
extern struct termios savedTerminal;
extern struct termios rawTerminal;
extern volatile sig_atomic_t terminalTouched;
// A terminal that is sent plain text never gets an escape sequence, not even the one that puts it back.
extern volatile sig_atomic_t terminalPlain;
// Set by the handlers, taken by LinuxSystem::TakeConsoleChanges.
extern volatile sig_atomic_t consoleResumed;
extern volatile sig_atomic_t consoleResized;

// Puts the terminal's mode back as it was found.
void PutTerminalBack();
// The handlers of the signals that end the program, and, with a terminal, of Ctrl-Z, of the shell's
// continue and of a new terminal size; a signal the program was started with ignored stays ignored.
void InstallSignalHandlers();

}  // namespace platform::linux_host
