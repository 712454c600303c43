// The Windows process as it starts and ends: its command line and standard handles, its console,
// and the host the frame starts.
#include <mutex>
#include <string>
#include <string_view>

#include "common/platform/host.h"
#include "common/platform/windows/command_line.h"
#include "common/platform/windows/windows_host.h"

namespace platform {

using windows::CommandLineWords;
using windows::Narrow;

WindowsHost::WindowsHost() {
  for (const std::wstring& word : CommandLineWords(GetCommandLineW())) arguments.push_back(Narrow(word));
  standardInput = GetStdHandle(STD_INPUT_HANDLE);
  standardOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  standardError = GetStdHandle(STD_ERROR_HANDLE);
  FindConsole();
}

namespace {

WindowsHost* runningHost = nullptr;

}  // namespace

WindowsHost& windows::RunningHost() { return *runningHost; }

using windows::RunningHost;

// The command line is read as Windows gives it, in UTF-16, not from argv.
void StartHost(int /*argc*/, char** /*argv*/) {
  static WindowsHost host;
  runningHost = &host;
}

bool HostStarted() { return runningHost != nullptr; }

void HostStopUnstarted(std::string_view line, int code) {
  const HANDLE standardError = GetStdHandle(STD_ERROR_HANDLE);
  DWORD written = 0;
  // The process ends with the code either way.
  (void)WriteFile(standardError, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  (void)WriteFile(standardError, "\r\n", 2, &written, nullptr);
  ExitProcess(static_cast<UINT>(code));
}

const std::vector<std::string>& HostArguments() { return RunningHost().arguments; }

// CommandLineWords splits the line so.
bool HostBackslashQuotesAQuote() { return true; }

void HostExit(int code) {
  WindowsHost& host = RunningHost();
  {
    std::lock_guard<std::mutex> held(host.drawing);
    host.PutConsoleBack();
  }
  // A reader that has seen the end of standard input is let finish first: Wine may kill a process
  // that ends while one of its threads is ending (exit code 137). One still waiting in ReadFile is
  // ended with the process.
  bool inputEnded = false;
  {
    std::lock_guard<std::mutex> lock(host.input.lock);
    inputEnded = host.input.ended;
  }
  if (host.input.reader.joinable()) {
    if (inputEnded)
      host.input.reader.join();
    else
      host.input.reader.detach();
  }
  ExitProcess(static_cast<UINT>(code));
}

}  // namespace platform
