// The common face of the programs: the boxed banner, the instructions, the "Error: " report with
// its error tone, the general information screen, and the start of the library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace program_frame {

// What one program shows in its frame.
struct ProgramTexts {
  std::string bannerText;  // title, " (v", version, " ", date, ") ", copyright notice
  std::string usageLine;
  std::vector<std::string> helpLines;
  int lineEndsAfterBanner = 2;
  bool emptyRowAfterHelp = false;  // the instructions end with one more line end
};

// A program: its texts, the start steps of the library modules it carries beyond the frame's own,
// and its body. The body ends through ExitWithCode or a frame routine; returning means exit code 0.
// A program without the frame (ebctext) starts only the platform console and its own modules.
struct Program {
  ProgramTexts texts;
  std::vector<void (*)()> moduleStarts;
  void (*run)();
  bool withFrame = true;
  // The argument that shows the instructions, for --help; none: the program run without arguments.
  const char* helpArgument = nullptr;
};

// Starts the platform on the native host, the error signal, the text screen and the program's
// modules, then runs it; never returns. Every program's main is this call (common/program_main.cpp),
// with the program's name. As the only argument, "--help" runs the program with the arguments that
// show its instructions, its console written to standard output as plain lines ended in CR LF and
// the exit code 0, and "--version" writes the name and the suite's version as one line to standard
// output. On Windows both are the program's own arguments, as every other word is.
[[noreturn]] void Main(int argc, char** argv, const Program& program, const char* name);
// The same start for a program already given a host (the in-process tests).
void StartProgram(const Program& program);

// Error signal settings; each signal puts them back to their defaults.
inline uint16_t SignalFrequency = 900;
inline uint16_t SignalDuration = 30;  // in 10 ms
inline uint8_t SignalCount = 1;
inline uint16_t SignalGap = 10;  // in 10 ms
inline bool SignalAsBell = false;

uint16_t BannerWidth();
void ShowBanner();
[[noreturn]] void ShowInstructions();
// The exit code that ends a program's instructions: usual, or 0 when --help asked for them.
int InstructionsExitCode(int usual);
// The message is cut to 255 characters, as every text is.
[[noreturn]] void ReportError(const std::string& message);
[[noreturn]] void ShowGeneralInformation();
void ErrorSignal();
void ResetErrorSignal();

}  // namespace program_frame
