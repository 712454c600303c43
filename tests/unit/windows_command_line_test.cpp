// The Windows host's command line as words: the program's name left out, then white space, quotes
// and backslashes as the C runtime takes them. The splitter needs no Windows header, so these cases
// run on Linux as well as under Wine.
#include "common/platform/windows/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::windows::CommandLineWords;

struct Case {
  const wchar_t* line;
  std::vector<std::wstring> words;
};

void ExpectWords(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(c.line)));
    EXPECT_EQ(CommandLineWords(c.line), c.words);
  }
}

TEST(WindowsCommandLine, ProgramNameEndsAtWhiteSpaceOutsideQuotesAndIsLeftOut) {
  ExpectWords({
      {L"", {}},
      {L"prog", {}},
      {L"prog   ", {}},
      {L"prog\ta", {L"a"}},
      {LR"("C:\Program Files\dosutils\flagmod.exe" /S)", {L"/S"}},
      {LR"(C:\Tools\"Two Words"\revlines.exe a)", {L"a"}},
      // A backslash escapes no quote in the name: the group ends at the quote after it.
      {LR"("C:\Tools\" a b)", {L"a", L"b"}},
  });
}

TEST(WindowsCommandLine, QuotesGroupAndBackslashesEscapeOnlyTheQuotesTheyStandBefore) {
  ExpectWords({
      {L"p   a  b\t\tc   ", {L"a", L"b", L"c"}},
      {LR"(p "a b" c)", {L"a b", L"c"}},
      {LR"(p a"b c"d)", {L"ab cd"}},
      {LR"(p "" x)", {L"", L"x"}},
      {LR"(p "a b)", {L"a b"}},
      // Backslashes before anything but a quote are themselves.
      {LR"(p a\b c\\ d\)", {LR"(a\b)", LR"(c\\)", LR"(d\)"}},
      {LR"(p "Desktop Work\")", {LR"(Desktop Work")"}},
      // 2n+1 backslashes and a quote give n and a quote of the word; 2n give n and a grouping quote.
      {LR"(p a\"b)", {LR"(a"b)"}},
      {LR"(p a\\\"b)", {LR"(a\"b)"}},
      {LR"(p a\\"b c")", {LR"(a\b c)"}},
      {LR"(p "a\"b" c)", {LR"(a"b)", L"c"}},
      // Inside a group two quotes give one and the group goes on; outside one they open and close it.
      {LR"(p "a""b c" d)", {LR"(a"b c)", L"d"}},
      {LR"(p a""b)", {L"ab"}},
      {LR"(p """")", {LR"(")"}},
  });
}

}  // namespace
