// The readings made ahead of a walk, by a few threads that live as long as the process. Only the
// system's calls, which make no state of their own for them (system_calls.h's ReadsInParallel), are
// made on those threads; everything else of the walk stays on its own.
#include "common/platform/posix/read_ahead.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "common/platform/posix/system_calls.h"

namespace platform::posix {
namespace {

// A reading that takes longer than this on average is one that waits on the other side.
constexpr auto kSlowReading = std::chrono::microseconds(100);
constexpr size_t kThreads = 16;
// How many readings a directory may have ahead of the walk (made, under way or waiting).
constexpr size_t kAhead = 256;

struct Job {
  std::string name;
  bool started = false, done = false;
  bool dropped = false;  // no longer wanted: not begun, or its reading thrown away
  EntryAttributes read;
};

// One directory's readings ahead: its names not yet asked for, in order, and the jobs made of the
// first of them.
struct Directory {
  std::vector<std::string> names;
  size_t next = 0;  // the first name of names not yet made a job
  std::deque<std::shared_ptr<Job>> jobs;
  size_t underWay = 0;  // readings being made, which use the directory's descriptor
};

struct ReadAhead {
  std::mutex lock;
  std::condition_variable work, finished;
  std::deque<std::pair<DirectoryHandle, std::shared_ptr<Job>>> queue;
  std::map<DirectoryHandle, Directory> directories;
  size_t threads = 0;
  // The average time of a reading, in nanoseconds, each new one weighing an eighth (kept without the
  // lock: a reading now and then lost to another thread's at the same moment does not matter).
  std::atomic<int64_t> averageNanoseconds = 0;
  std::atomic<size_t> directoriesAhead = 0;  // directories.size(), asked without the lock
};

// Never destroyed: its threads may wait on it while the process ends.
ReadAhead& State() {
  static auto* state = new ReadAhead;
  return *state;
}

bool Slow(const ReadAhead& state) {
  return state.averageNanoseconds.load(std::memory_order_relaxed) > std::chrono::nanoseconds(kSlowReading).count();
}

// Makes jobs of the directory's next names, up to kAhead of them; called with the lock held.
void FillUp(ReadAhead& state, DirectoryHandle handle, Directory& directory) {
  while (directory.jobs.size() < kAhead && directory.next < directory.names.size()) {
    auto job = std::make_shared<Job>();
    job->name = directory.names[directory.next++];
    directory.jobs.push_back(job);
    state.queue.emplace_back(handle, std::move(job));
  }
  state.work.notify_all();
}

// A reading that the scheduler held up (a busy machine) counts as no more than a few slow ones, so
// that one such reading does not make a local disk's walk read ahead.
void Average(ReadAhead& state, std::chrono::steady_clock::duration took) {
  const int64_t nanoseconds = std::min<int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(took).count(),
                                                4 * std::chrono::nanoseconds(kSlowReading).count());
  const int64_t average = state.averageNanoseconds.load(std::memory_order_relaxed);
  state.averageNanoseconds.store(average + (nanoseconds - average) / 8, std::memory_order_relaxed);
}

void ReadForever() {
  ReadAhead& state = State();
  std::unique_lock<std::mutex> held(state.lock);
  for (;;) {
    state.work.wait(held, [&] { return !state.queue.empty(); });
    auto [directory, job] = std::move(state.queue.front());
    state.queue.pop_front();
    if (job->dropped) continue;
    job->started = true;
    ++state.directories[directory].underWay;
    held.unlock();
    const auto start = std::chrono::steady_clock::now();
    EntryAttributes read = ReadEntryAttributesNow(directory, job->name, false, job->name, EntryType::Unknown);
    const auto took = std::chrono::steady_clock::now() - start;
    held.lock();
    Average(state, took);
    job->read = std::move(read);
    job->done = true;
    --state.directories[directory].underWay;
    state.finished.notify_all();
  }
}

}  // namespace

void NoteReadingTime(std::chrono::steady_clock::duration took) { Average(State(), took); }

void StartReadAhead(DirectoryHandle handle, const std::vector<DirectoryEntry>& entries) {
  ReadAhead& state = State();
  const std::lock_guard<std::mutex> held(state.lock);
  if (!Slow(state) || !System().ReadsInParallel() || state.directories.contains(handle)) return;
  Directory& directory = state.directories[handle];
  ++state.directoriesAhead;
  for (const DirectoryEntry& entry : entries)
    if (entry.type != EntryType::SymbolicLink) directory.names.push_back(entry.name);
  std::sort(directory.names.begin(), directory.names.end());
  // The threads are started with every signal held, and keep them held: the signals meant to end
  // the program reach the walk's own thread, which holds them across each change it makes.
  if (state.threads < kThreads) {
    System().HoldEndingSignals(true);
    for (; state.threads < kThreads; ++state.threads) std::thread(ReadForever).detach();
    System().HoldEndingSignals(false);
  }
  FillUp(state, handle, directory);
}

bool TakeReadAhead(DirectoryHandle handle, const std::string& name, bool followLink, EntryAttributes& read) {
  ReadAhead& state = State();
  if (state.directoriesAhead == 0) return false;
  std::unique_lock<std::mutex> held(state.lock);
  const auto found = state.directories.find(handle);
  if (found == state.directories.end()) return false;
  Directory& directory = found->second;
  const auto job = std::find_if(directory.jobs.begin(), directory.jobs.end(),
                                [&](const std::shared_ptr<Job>& made) { return made->name == name; });
  if (job == directory.jobs.end()) return false;
  // The names before it were passed over (they did not match the pattern): their readings go.
  const std::shared_ptr<Job> taken = *job;
  for (auto passed = directory.jobs.begin(); passed != job; ++passed) (*passed)->dropped = true;
  directory.jobs.erase(directory.jobs.begin(), job + 1);
  bool served = false;
  if (taken->started) {
    state.finished.wait(held, [&] { return taken->done; });
    served = !(followLink && taken->read.isSymbolicLink);
    if (served) {
      read = std::move(taken->read);
      read.followLink = followLink;
    }
  } else {
    // Not begun yet: the walk reads it itself rather than wait.
    taken->dropped = true;
  }
  FillUp(state, handle, directory);
  return served;
}

void EndReadAhead(DirectoryHandle handle) {
  ReadAhead& state = State();
  if (state.directoriesAhead == 0) return;
  std::unique_lock<std::mutex> held(state.lock);
  const auto found = state.directories.find(handle);
  if (found == state.directories.end()) return;
  std::erase_if(state.queue, [&](const auto& queued) { return queued.first == handle; });
  state.finished.wait(held, [&] { return found->second.underWay == 0; });
  state.directories.erase(found);
  --state.directoriesAhead;
}

}  // namespace platform::posix
