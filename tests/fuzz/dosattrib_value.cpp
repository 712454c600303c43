// A stored user.DOSATTRIB value, written by any tool (Samba, Wine, another user). The first byte
// chooses the entry (file or directory, dot name or not, its permission bits, whether the file
// system keeps user attributes), the second the attributes to set, the rest is the value. Whatever
// the value, the attributes read are a DOS attribute set that agrees with the entry, setting what
// was read writes nothing, and what is set reads back.
#include <string>

#include "common/platform/directory.h"
#include "common/platform/posix/dos_attribute_value.h"
#include "fuzz/fuzz_run.h"

namespace {

constexpr uint32_t kModes[] = {0644, 0444, 0464, 0600, 0400, 0755, 0555, 0000};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t choice = data[0];
  const bool isDirectory = (choice & 1) != 0;
  const std::string path = (choice & 2) ? "/work/.entry" : "/work/ENTRY";
  const uint32_t mode = kModes[(choice >> 2) & 7];
  platform::MemorySystem host;
  host.extendedAttributesSupported = (choice & 0x20) == 0;
  if (isDirectory)
    host.AddDirectory(path);
  else
    host.AddFile(path, "", mode);
  platform::MemorySystem::Node& node = *host.Find(path);
  node.mode = mode;
  const std::string value(reinterpret_cast<const char*>(data) + 2, size - 2);
  if (!value.empty()) node.extendedAttributes["user.DOSATTRIB"] = value;
  platform::InstallSystem(host);
  host.currentDirectory = "/work";

  const std::string typed = path.substr(6);
  const platform::HostResult<uint16_t> read = platform::GetFileAttributes(typed);
  if (read.Failed()) fuzz::Broken("the attributes cannot be read");
  const uint16_t attributes = read.Value();
  if (attributes & ~0x37) fuzz::Broken("attributes beyond the DOS set: " + std::to_string(attributes));
  if (((attributes & 0x10) != 0) != isDirectory) fuzz::Broken("the directory bit disagrees with the entry");
  // A file is read-only without write bits, or with 01h in a value that the file system keeps.
  const auto stored = platform::DecodeDosAttributeValue(value);
  const bool storedReadOnly =
      host.extendedAttributesSupported && stored && stored->attributesValid && (stored->attributes & 0x01) != 0;
  if (!isDirectory && ((attributes & 0x01) != 0) != ((mode & 0222) == 0 || storedReadOnly))
    fuzz::Broken("read-only disagrees with the write bits and the stored value");

  const auto before = node.extendedAttributes;
  if (platform::SetFileAttributes(typed, attributes & ~0x10).Failed()) fuzz::Broken("setting what was read failed");
  if (node.extendedAttributes != before || node.mode != mode) fuzz::Broken("setting what was read wrote something");

  const uint16_t wanted = data[1] & 0x27;
  const int error = platform::SetFileAttributes(typed, wanted).Error();
  if (!host.extendedAttributesSupported) return 0;
  if (error != 0) fuzz::Broken("setting attributes failed with " + std::to_string(error));
  const platform::HostResult<uint16_t> again = platform::GetFileAttributes(typed);
  if (again.Failed() || again.Value() != (wanted | (isDirectory ? 0x10 : 0)))
    fuzz::Broken("attributes set do not read back");
  return 0;
}
