#include "support/run_program.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace test_support {

namespace {

constexpr const char* FakeTimeLibrary = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

void SetVariable(std::vector<std::string>& variables, const std::string& name, const std::string& value) {
  const std::string prefix = name + "=";
  for (std::string& variable : variables) {
    if (variable.compare(0, prefix.size(), prefix) == 0) {
      variable = prefix + value;
      return;
    }
  }
  variables.push_back(prefix + value);
}

void UnsetVariable(std::vector<std::string>& variables, const std::string& name) {
  const std::string prefix = name + "=";
  std::erase_if(variables,
                [&](const std::string& variable) { return variable.compare(0, prefix.size(), prefix) == 0; });
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The test's ASAN_OPTIONS and one more: a sanitized build refuses to start when another library is
// preloaded before its runtime.
std::string SanitizerOptionsWithClock() {
  const char* options = getenv("ASAN_OPTIONS");
  const std::string given = options != nullptr ? options : "";
  return given + (given.empty() ? "" : ":") + "verify_asan_link_order=0";
}

// A word quoted for the shell.
std::string ShellQuoted(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

void CloseIfOpen(int& descriptor) {
  if (descriptor >= 0) close(descriptor);
  descriptor = -1;
}

}  // namespace

std::string ProgramPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* directory = getenv("DOSUTILS_PROGRAM_DIR");
  return std::string(directory != nullptr && *directory != '\0' ? directory : DOSUTILS_BINARY_DIR) + "/" + program;
}

PreparedProgram PrepareProgram(const std::string& program, const std::vector<std::string>& arguments,
                               const std::vector<std::pair<std::string, std::string>>& environment,
                               const std::vector<std::string>& unsetEnvironment,
                               const std::optional<std::string>& frozenClock) {
  PreparedProgram prepared;
  prepared.path = ProgramPath(program);
  prepared.arguments.push_back(prepared.path);
  prepared.arguments.insert(prepared.arguments.end(), arguments.begin(), arguments.end());
  std::vector<std::string>& variables = prepared.environment;
  for (char** entry = environ; *entry != nullptr; ++entry) variables.emplace_back(*entry);
  UnsetVariable(variables, "NO_COLOR");
  UnsetVariable(variables, "COLORTERM");
  // The terminal descriptions are the system's, whatever this machine's user keeps or points to.
  UnsetVariable(variables, "TERMINFO");
  UnsetVariable(variables, "TERMINFO_DIRS");
  SetVariable(variables, "HOME", "/nonexistent");
  for (const std::string& name : unsetEnvironment) UnsetVariable(variables, name);
  if (frozenClock) {
    SetVariable(variables, "LD_PRELOAD", FakeTimeLibrary);
    SetVariable(variables, "FAKETIME", *frozenClock);
    SetVariable(variables, "FAKETIME_DONT_FAKE_MONOTONIC", "1");
    SetVariable(variables, "ASAN_OPTIONS", SanitizerOptionsWithClock());
  }
  for (const auto& [name, value] : environment) SetVariable(variables, name, value);
  return prepared;
}

std::string WhyNoOrdinaryUser() {
  static const std::string why = [] {
    if (geteuid() != 0) return std::string("only root can hand files to user 65534 and run programs as that user");
    const RunOptions options = WithArguments({"--reuid=65534", "--regid=65534", "--clear-groups", "/bin/true"});
    if (RunProgram("/usr/bin/setpriv", options).exitCode != 0)
      return std::string("setpriv cannot run a program as user 65534 here");
    return std::string();
  }();
  return why;
}

std::string ClockCommandPrefix(const std::string& clock) {
  return std::string("env LD_PRELOAD=") + FakeTimeLibrary +
         " FAKETIME_DONT_FAKE_MONOTONIC=1 FAKETIME=" + ShellQuoted(clock) +
         " ASAN_OPTIONS=" + ShellQuoted(SanitizerOptionsWithClock()) + " ";
}

void RemoveClockLeftovers(int processId) {
  const std::string id = std::to_string(processId);
  for (const std::string& name : {"/dev/shm/faketime_shm_" + id, "/dev/shm/sem.faketime_sem_" + id})
    unlink(name.c_str());
}

void PrepareForFork(PreparedProgram& program) {
  program.argumentPointers = Pointers(program.arguments);
  program.environmentPointers = Pointers(program.environment);
}

void ExecuteInChild(PreparedProgram& program, const std::array<int, 3>& streams, const std::string& workingDirectory,
                    int errorPipe) {
  // Every signal at its default, whatever the test runner was started with (a background job of a
  // script ignores SIGINT and SIGQUIT, nohup SIGHUP): a test that wants one ignored says so itself.
  for (int number = 1; number < NSIG; ++number) signal(number, SIG_DFL);
  // A program ended by a signal that dumps core leaves no core file behind.
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  bool ready = true;
  for (int target = 0; target < 3 && ready; ++target) {
    if (streams[target] >= 0) ready = dup2(streams[target], target) >= 0;
  }
  if (ready && (workingDirectory.empty() || chdir(workingDirectory.c_str()) == 0))
    execve(program.path.c_str(), program.argumentPointers.data(), program.environmentPointers.data());
  int error = errno;
  (void)!write(errorPipe, &error, sizeof error);
  _exit(127);
}

RunResult RunProgram(const std::string& program, const RunOptions& options) {
  RunResult result{127, 0, "", ""};
  // The parent writes standard input into a pipe the program may have closed.
  signal(SIGPIPE, SIG_IGN);

  // No terminal, so no terminal type either, whatever the test runner's terminal is.
  std::vector<std::string> unset = options.unsetEnvironment;
  unset.emplace_back("TERM");
  PreparedProgram prepared =
      PrepareProgram(program, options.arguments, options.environment, unset, options.frozenClock);
  const std::string& path = prepared.path;

  int outputPipe[2] = {-1, -1}, errorPipe[2] = {-1, -1}, inputPipe[2] = {-1, -1}, execPipe[2] = {-1, -1};
  int outputFile = -1;
  bool pipesMade = pipe2(errorPipe, O_CLOEXEC) == 0 && pipe2(execPipe, O_CLOEXEC) == 0;
  if (pipesMade && options.standardInput) pipesMade = pipe2(inputPipe, O_CLOEXEC) == 0;
  if (pipesMade && options.standardOutputPath.empty()) pipesMade = pipe2(outputPipe, O_CLOEXEC) == 0;
  if (!pipesMade) {
    ADD_FAILURE() << "pipe: " << strerror(errno);
    return result;
  }
  if (!options.standardOutputPath.empty()) {
    outputFile = open(options.standardOutputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (outputFile < 0) {
      ADD_FAILURE() << "open " << options.standardOutputPath << ": " << strerror(errno);
      return result;
    }
  } else if (options.closedStandardOutput) {
    CloseIfOpen(outputPipe[0]);
  } else if (options.slowNonBlockingStandardOutput) {
    fcntl(outputPipe[1], F_SETPIPE_SZ, 4096);
    fcntl(outputPipe[1], F_SETFL, fcntl(outputPipe[1], F_GETFL) | O_NONBLOCK);
  }

  // Input that fits in the pipe is there before the program starts, so a program that looks for
  // waiting input at once finds it; the rest follows as the program reads.
  std::string pendingInput = options.standardInput.value_or("");
  if (inputPipe[1] >= 0) {
    fcntl(inputPipe[1], F_SETFL, O_NONBLOCK);
    const ssize_t written = write(inputPipe[1], pendingInput.data(), pendingInput.size());
    if (written > 0) pendingInput.erase(0, static_cast<size_t>(written));
  }

  PrepareForFork(prepared);
  pid_t child = fork();
  if (child < 0) {
    ADD_FAILURE() << "fork: " << strerror(errno);
    return result;
  }
  if (child == 0) {
    setsid();
    int input = options.standardInput ? inputPipe[0] : open("/dev/null", O_RDONLY | O_CLOEXEC);
    ExecuteInChild(prepared, {input, outputFile >= 0 ? outputFile : outputPipe[1], errorPipe[1]},
                   options.workingDirectory, execPipe[1]);
  }

  CloseIfOpen(outputFile);
  CloseIfOpen(outputPipe[1]);
  CloseIfOpen(errorPipe[1]);
  CloseIfOpen(inputPipe[0]);
  CloseIfOpen(execPipe[1]);

  int execError = 0;
  if (read(execPipe[0], &execError, sizeof execError) == static_cast<ssize_t>(sizeof execError)) {
    ADD_FAILURE() << "cannot start " << path << ": " << strerror(execError);
  }
  CloseIfOpen(execPipe[0]);

  if (inputPipe[1] >= 0 && pendingInput.empty()) CloseIfOpen(inputPipe[1]);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeoutMilliseconds);
  bool exited = false, timedOut = false;
  int status = 0;
  while (true) {
    if (!exited) {
      pid_t waited = waitpid(child, &status, WNOHANG);
      if (waited == child) exited = true;
    }
    if (exited && outputPipe[0] < 0 && errorPipe[0] < 0) break;

    const auto remaining =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (remaining.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd descriptors[3];
    int count = 0;
    for (int descriptor : {outputPipe[0], errorPipe[0]}) {
      if (descriptor >= 0) descriptors[count++] = {descriptor, POLLIN, 0};
    }
    if (inputPipe[1] >= 0) descriptors[count++] = {inputPipe[1], POLLOUT, 0};
    // With every stream closed only the exit is left to wait for; poll in short steps for it.
    int waitMilliseconds = count == 0 ? 5 : static_cast<int>(std::min<long long>(remaining.count(), 50));
    int ready = poll(descriptors, count, waitMilliseconds);
    if (ready < 0 && errno != EINTR) {
      ADD_FAILURE() << "poll: " << strerror(errno);
      timedOut = true;
      break;
    }
    for (int index = 0; index < count && ready > 0; ++index) {
      if (descriptors[index].revents == 0) continue;
      int descriptor = descriptors[index].fd;
      if (descriptor == inputPipe[1]) {
        ssize_t written = write(descriptor, pendingInput.data(), pendingInput.size());
        if (written > 0) pendingInput.erase(0, static_cast<size_t>(written));
        if ((written < 0 && errno != EAGAIN && errno != EINTR) || pendingInput.empty()) CloseIfOpen(inputPipe[1]);
        continue;
      }
      char buffer[65536];
      const bool slowly = descriptor == outputPipe[0] && options.slowNonBlockingStandardOutput;
      if (slowly) usleep(2000);
      ssize_t got = read(descriptor, buffer, slowly ? 4096 : sizeof buffer);
      if (got > 0) {
        (descriptor == outputPipe[0] ? result.standardOutput : result.transcript)
            .append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        CloseIfOpen(descriptor == outputPipe[0] ? outputPipe[0] : errorPipe[0]);
      }
    }
  }

  if (timedOut) {
    ADD_FAILURE() << path << " did not finish within " << options.timeoutMilliseconds << " ms; killed";
    kill(-child, SIGKILL);
    kill(child, SIGKILL);
    if (!exited) waitpid(child, &status, 0);
  }
  CloseIfOpen(outputPipe[0]);
  CloseIfOpen(errorPipe[0]);
  CloseIfOpen(inputPipe[1]);

  if (options.frozenClock) RemoveClockLeftovers(child);

  // A Windows program's transcript ends its lines in CR LF; the tests, written for both systems, read
  // them as line feeds once every line end has been seen to be one.
  const char* system = getenv("DOSUTILS_PROGRAM_SYSTEM");
  if (system != nullptr && std::string(system) == "windows") {
    std::string lines;
    for (size_t at = 0; at < result.transcript.size(); ++at) {
      const char c = result.transcript[at];
      if (c == '\r' && at + 1 < result.transcript.size() && result.transcript[at + 1] == '\n') continue;
      if (c == '\n' && (at == 0 || result.transcript[at - 1] != '\r'))
        ADD_FAILURE() << path << ": a line of the transcript ends in a line feed alone, at byte " << at;
      lines += c;
    }
    result.transcript = std::move(lines);
  }

  if (WIFSIGNALED(status)) {
    result.exitCode = -1;
    result.signal = WTERMSIG(status);
  } else {
    result.exitCode = WEXITSTATUS(status);
    result.signal = 0;
  }
  return result;
}

}  // namespace test_support
