#include "platform/dos/host_flushes.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <system_error>
#include <thread>

namespace {

// More flushes at once than this wait no better: the medium takes them in
// its own order. The caller is one of those who flush.
constexpr int HelpersMax = 15;

// The word a batch is handed out with: the batch's number above, and in
// the low bits how many share it (the caller and shares - 1 helpers).
constexpr uint32_t ShareBits = 5;
constexpr uint32_t ShareMask = (1u << ShareBits) - 1;
static_assert(HelpersMax + 1 <= static_cast<int>(ShareMask));

// Waits while the word holds what the waiter saw, or wakes all who wait
// on it: straight to the kernel, with no turns of spinning or yielding
// first (a batch's flushes take far longer than any spin would).
void WaitWhile(std::atomic<uint32_t>& word, uint32_t seen) {
  while (word.load(std::memory_order_acquire) == seen) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
  }
}

void WakeAll(std::atomic<uint32_t>& word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
}

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

// The helpers are started when a batch first needs them and kept for the
// rest of the process, each waiting for the next batch; they only flush.
// Each is handed its share of a batch at once (every shares-th file from
// its own place), so that a batch costs one wake of the helpers and one of
// the caller, and nobody waits for a lock while the others flush.
struct FlushHelpers {
  std::atomic<uint32_t> batch{0};  // the word of the latest batch
  std::atomic<uint32_t> helping{0};     // helpers of the batch under way not done yet
  const int* fds = nullptr;        // read by the helpers of a batch only
  int* errors = nullptr;
  int count = 0;
  int started = 0;  // helpers waiting or flushing (the caller's alone)
  pid_t owner = 0;  // the process they run in
};

// Never destroyed: the helpers wait on it until the process ends. A child
// made by fork has none of its parent's threads, so it starts its own.
FlushHelpers& Helpers() {
  static FlushHelpers* helpers = nullptr;
  pid_t self = getpid();
  if (helpers == nullptr || helpers->owner != self) {
    helpers = new FlushHelpers;
    helpers->owner = self;
  }
  return *helpers;
}

void FlushShare(const int* fds, int* errors, int count, int first, int shares) {
  for (int i = first; i < count; i += shares) errors[i] = fsync(fds[i]) == 0 ? 0 : errno;
}

// Helper place (1 to HelpersMax): the caller's share is the first.
void Help(FlushHelpers* h, int place) {
  uint32_t seen = 0;
  for (;;) {
    WaitWhile(h->batch, seen);
    uint32_t word = h->batch.load(std::memory_order_acquire);
    seen = word;
    int shares = static_cast<int>(word & ShareMask);
    if (place >= shares) continue;  // not one of this batch's
    FlushShare(h->fds, h->errors, h->count, place, shares);
    if (h->helping.fetch_sub(1, std::memory_order_acq_rel) == 1) WakeAll(h->helping);
  }
}

}  // namespace

void FlushHostFilesTogether(const int* fds, int count, int* errors) {
  if (count <= 0) return;
  FlushHelpers& h = Helpers();
  int wanted = count - 1 < HelpersMax ? count - 1 : HelpersMax;
  if (h.started < wanted) {
    // A helper takes no signal meant for the program: it starts with all
    // of them blocked, so that they still reach (and interrupt) the thread
    // that runs the program.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    for (; h.started < wanted; ++h.started) {
      try {
        std::thread(Help, &h, h.started + 1).detach();
      } catch (const std::system_error&) {
        break;  // fewer flush at once; the caller takes what is left
      }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  int shares = (wanted < h.started ? wanted : h.started) + 1;
  if (shares > 1) {
    h.fds = fds;
    h.errors = errors;
    h.count = count;
    h.helping.store(static_cast<uint32_t>(shares - 1), std::memory_order_relaxed);
    uint32_t next = ((h.batch.load(std::memory_order_relaxed) >> ShareBits) + 1) << ShareBits;
    h.batch.store(next | static_cast<uint32_t>(shares), std::memory_order_release);
    WakeAll(h.batch);
  }
  FlushShare(fds, errors, count, 0, shares);
  if (shares == 1) return;
  for (uint32_t left = h.helping.load(std::memory_order_acquire); left != 0;
       left = h.helping.load(std::memory_order_acquire)) {
    WaitWhile(h.helping, left);
  }
  h.fds = nullptr;
  h.errors = nullptr;
  h.count = 0;
}
