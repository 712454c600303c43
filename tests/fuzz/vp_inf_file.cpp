// The default information file chapdir reads (DEF_VP.INF) and the current directory it writes into
// the new vp.inf: the first byte chooses the console, the bytes up to the first zero byte name the
// current directory, the rest is the file. A run that succeeds leaves a whole record with the bytes
// around the fields copied; any run leaves no temporary file behind, and the console gets only its
// own bytes.
#include <string>

#include "chapdir/chapdir.h"
#include "fuzz/fuzz_run.h"

namespace {

constexpr size_t kRecordSize = 1532;
// Every field lies between these offsets.
constexpr size_t kFirstField = 50, kAfterLastField = 1202;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  platform::MemorySystem host;
  fuzz::ChooseConsole(host, data[0]);
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t cut = std::min(rest.find('\0'), rest.size());
  std::string directory(rest.substr(0, cut));
  const std::string defaults(rest.substr(std::min(cut + 1, rest.size())));
  if (directory.empty() || directory == "." || directory == ".." || directory.find('/') != std::string::npos)
    directory = "work";
  host.AddDirectory("/" + directory);
  host.currentDirectory = "/" + directory;
  host.AddFile("/ventura/DEF_VP.INF", defaults);
  host.arguments = {"C:\\VENTURA\\"};
  const int code = fuzz::Run(host, chapdir::kProgram);
  size_t files = 0;
  for (const auto& [path, node] : host.nodes)
    if (path.starts_with("/ventura/")) ++files;
  const platform::MemorySystem::Node* written = host.Find("/ventura/vp.inf");
  if (code == 0) {
    if (written == nullptr || written->data.size() != kRecordSize) fuzz::Broken("no whole vp.inf after success");
    if (written->data.compare(0, kFirstField, defaults, 0, kFirstField) != 0 ||
        written->data.compare(kAfterLastField, std::string::npos, defaults, kAfterLastField,
                              kRecordSize - kAfterLastField) != 0)
      fuzz::Broken("bytes outside the fields were not copied");
  }
  if (files != (written != nullptr ? 2u : 1u)) fuzz::Broken("a temporary file was left behind");
  fuzz::CheckConsoleBytes(host.console, host.facts.isTerminal);
  return 0;
}
