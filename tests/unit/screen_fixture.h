// An in-memory console for the library's tests: a MemorySystem with the console started, and readers
// of what the virtual screen holds.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/platform/code_page.h"
#include "common/platform/platform.h"
#include "common/program_frame.h"
#include "common/text_screen.h"
#include "support/memory_system.h"

namespace test_support {

class ScreenTest : public ::testing::Test {
 protected:
  // A console of the given kind: a colour terminal (video mode 3) unless colours is 0.
  void StartScreen(bool terminal = false, int colours = 0, int columns = 80, int rows = 25) {
    host.facts.isTerminal = terminal;
    host.facts.colours = colours;
    host.facts.columns = columns;
    host.facts.rows = rows;
    platform::InstallSystem(host);
    text_screen::InitTextScreen();
    program_frame::ResetErrorSignal();
  }
  void SetUp() override { StartScreen(); }

  // A row of the screen as UTF-8, trailing blanks removed.
  static std::string Row(int row) {
    const int columns = platform::VideoModeInfo().columns;
    std::string text;
    for (int column = 1; column <= columns; ++column)
      platform::AppendUtf8(text,
                           platform::Cp437ToUnicode(platform::ReadVideoByte(((row - 1) * columns + column - 1) * 2)));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  static uint8_t Character(int column, int row) {
    return platform::ReadVideoByte(((row - 1) * platform::VideoModeInfo().columns + column - 1) * 2);
  }
  static uint8_t Attribute(int column, int row) {
    return platform::ReadVideoByte(((row - 1) * platform::VideoModeInfo().columns + column - 1) * 2 + 1);
  }
  // Runs code that ends the program; the exit code.
  template <typename Body>
  int ExitCodeOf(Body body) {
    try {
      body();
    } catch (const platform::ProgramExit& exit) {
      return exit.code;
    }
    ADD_FAILURE() << "the program did not end";
    return -1;
  }

  // Starts a program as its main would and runs it with these arguments; the exit code it ends with.
  int RunProgram(const program_frame::Program& program, std::vector<std::string> arguments) {
    host.arguments = std::move(arguments);
    return ExitCodeOf([&program] {
      program_frame::StartProgram(program);
      program.run();
      platform::ExitWithCode(0);
    });
  }

  platform::MemorySystem host;
};

}  // namespace test_support
