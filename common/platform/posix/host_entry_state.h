// What the DOS services on a POSIX system keep of an entry they read, for a later change of its
// attributes (host.h's EntryAttributes::state): a change compares with this instead of reading the
// entry again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// Whether an entry is immutable or append-only, which no change of its attributes gets past, as the
// file system says (NotKnown where it does not: it is asked of the file itself then).
enum class Immutability : uint8_t { NotKnown, Changeable, Unchangeable };

struct HostEntryState {
  uint32_t mode = 0;       // the permission bits (07777)
  uint8_t storedBits = 0;  // the DOS bits its user.DOSATTRIB holds, or an entry's defaults without one
  uint32_t owner = 0;
  bool isDirectory = false;
  bool isSpecial = false;  // a FIFO, socket or device
  Immutability immutability = Immutability::NotKnown;
  bool mountKnown = false;
  uint64_t mount = 0;  // the mount it is reached through, when mountKnown
  // The value user.DOSATTRIB held when it was read (none: absent), which a change keeps all but the
  // bits it changes of; valueRead is false where the reading got no answer.
  bool valueRead = false;
  std::optional<std::string> storedValue;
};

}  // namespace platform
