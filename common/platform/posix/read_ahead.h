// Readings of a walk's entries made ahead of it where each of its requests waits long (a network
// share, a FUSE mount): the walk times its own readings, and where they take long on average, the
// entries of each folder it lists next are read by a few threads at once, in the order that the walk
// asks for them, while the walk takes each reading in its turn. What the walk lists and changes, and
// in which order, is the same either way; on a local disk, where readings are quick, nothing is read
// ahead.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "common/platform/host.h"

namespace platform::posix {

// How long one of the walk's readings took, read ahead or not.
void NoteReadingTime(std::chrono::steady_clock::duration took);
// Where readings are slow, starts reading the entries of the open directory ahead (every entry but
// the symbolic links, which a walk below its top level does not read, in byte order of their names).
void StartReadAhead(DirectoryHandle handle, const std::vector<DirectoryEntry>& entries);
// The reading of the entry name of directory handle made ahead, waiting for it where it is being made;
// false where there is none (the walk then reads the entry itself). A reading made ahead serves a
// walk that looks through links only where the entry is no link.
bool TakeReadAhead(DirectoryHandle handle, const std::string& name, bool followLink, EntryAttributes& read);
// Ends what is read ahead in directory handle, before it is closed: the readings under way are waited for.
void EndReadAhead(DirectoryHandle handle);

// The reading that ReadEntryAttributesIn makes, without taking it from what was read ahead.
EntryAttributes ReadEntryAttributesNow(DirectoryHandle directory, const std::string& name, bool followLink,
                                       std::string hostPath, EntryType listed);

}  // namespace platform::posix
