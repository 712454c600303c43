#include "common/platform/linux/signals.h"

#include <unistd.h>

#include <cerrno>

#include "common/platform/linux/linux_system.h"

namespace platform::linux_host {

int terminalFd = -1;
bool terminalRaw = false;
struct termios savedTerminal {};
struct termios rawTerminal {};
volatile sig_atomic_t terminalTouched = 0;
volatile sig_atomic_t terminalPlain = 0;
volatile sig_atomic_t consoleResumed = 0;
volatile sig_atomic_t consoleResized = 0;

namespace {

struct sigaction stopAction {};

// From a signal handler: the terminal's mode, a visible cursor and the default colours, as the
// program found them.
void PutTerminalBackFromHandler() {
  if (terminalFd >= 0) {
    if (terminalRaw) tcsetattr(terminalFd, TCSADRAIN, &savedTerminal);
    if (terminalTouched && !terminalPlain) {
      static const char reset[] = "\x1b[?25h\x1b[0m";
      ssize_t ignored = write(terminalFd, reset, sizeof reset - 1);
      (void)ignored;
    }
  }
}

void OnFatalSignal(int number) {
  PutTerminalBackFromHandler();
  // Nothing is left to do if these fail: the program ends as the signal would have ended it anyway.
  (void)signal(number, SIG_DFL);
  (void)raise(number);
}

// Ctrl-Z: the terminal is put back as the shell expects it and the program stops; once continued, it
// takes the keyboard's mode again, and the console is redrawn (TakeConsoleChanges).
void OnStopSignal(int number) {
  const int savedErrno = errno;
  const bool wasRaw = terminalRaw;
  PutTerminalBackFromHandler();
  // A handler has no one to tell of a failure here: the stop or the mode is then simply not had.
  (void)signal(number, SIG_DFL);
  sigset_t stop;
  (void)sigemptyset(&stop);
  (void)sigaddset(&stop, number);
  (void)sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  (void)raise(number);
  // Continued (fg).
  (void)sigprocmask(SIG_BLOCK, &stop, nullptr);
  (void)sigaction(number, &stopAction, nullptr);
  if (wasRaw) (void)tcsetattr(terminalFd, TCSADRAIN, &rawTerminal);
  consoleResumed = 1;
  errno = savedErrno;
}

// Continued after any stop: what the shell wrote meanwhile may cover the program's rows.
void OnContinueSignal(int /*number*/) { consoleResumed = 1; }

void OnResizeSignal(int /*number*/) { consoleResized = 1; }

}  // namespace

void PutTerminalBack() {
  if (terminalFd < 0) return;
  if (terminalRaw) tcsetattr(terminalFd, TCSADRAIN, &savedTerminal);
  terminalRaw = false;
}

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnFatalSignal;
  sigemptyset(&action.sa_mask);
  // A signal the program was started with ignored (nohup, a background job) stays ignored.
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE}) {
    struct sigaction inherited {};
    if (sigaction(number, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN && number != SIGPIPE) continue;
    sigaction(number, &action, nullptr);
  }
  if (terminalFd < 0) return;
  stopAction.sa_handler = OnStopSignal;
  sigemptyset(&stopAction.sa_mask);
  struct sigaction inherited {};
  if (sigaction(SIGTSTP, nullptr, &inherited) == 0 && inherited.sa_handler != SIG_IGN)
    sigaction(SIGTSTP, &stopAction, nullptr);
  struct sigaction watch {};
  sigemptyset(&watch.sa_mask);
  watch.sa_flags = SA_RESTART;
  watch.sa_handler = OnContinueSignal;
  sigaction(SIGCONT, &watch, nullptr);
  watch.sa_handler = OnResizeSignal;
  sigaction(SIGWINCH, &watch, nullptr);
}

void LinuxSystem::HoldEndingSignals(bool hold) {
  // Holds nest: an attribute change made inside a replacement lets nothing through before the
  // replacement is whole.
  if (hold) {
    if (signalHolds_++ > 0) return;
    sigset_t all;
    sigfillset(&all);
    // A fault is no signal that waits: held, it would end the program at once all the same.
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigdelset(&all, fault);
    sigprocmask(SIG_BLOCK, &all, &signalsBefore_);  // a valid set: it cannot fail
  } else if (signalHolds_ > 0 && --signalHolds_ == 0) {
    // A signal held meanwhile is taken here: a fatal one ends the program at this point.
    sigprocmask(SIG_SETMASK, &signalsBefore_, nullptr);
  }
}

}  // namespace platform::linux_host
