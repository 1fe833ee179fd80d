#include "platform/dos/host_flushes.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// More flushes at once than this wait no better: the medium takes them in
// its own order. The caller is one of those who flush.
constexpr int HelpersMax = 15;

// The helpers are started when a batch first needs them and kept for the
// rest of the process, each waiting for the next batch; they only flush.
struct FlushHelpers {
  std::mutex lock;
  std::condition_variable work, done;
  const int* fds = nullptr;
  int* errors = nullptr;
  int count = 0;     // files of the batch under way (0: none)
  int next = 0;      // the next file nobody has taken yet
  int finished = 0;  // files whose flush has come back
  int started = 0;   // helpers waiting or flushing
  pid_t owner = 0;   // the process they run in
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

// Flushes files of the batch under way until none is left to take; the lock
// is held on entry and on return.
void TakeFiles(FlushHelpers& h, std::unique_lock<std::mutex>& held) {
  while (h.next < h.count) {
    int i = h.next++;
    held.unlock();
    int error = fsync(h.fds[i]) == 0 ? 0 : errno;
    held.lock();
    h.errors[i] = error;
    if (++h.finished == h.count) h.done.notify_all();
  }
}

void Help(FlushHelpers* h) {
  std::unique_lock<std::mutex> held(h->lock);
  for (;;) {
    h->work.wait(held, [h] { return h->next < h->count; });
    TakeFiles(*h, held);
  }
}

}  // namespace

void FlushHostFilesTogether(const int* fds, int count, int* errors) {
  if (count <= 0) return;
  FlushHelpers& h = Helpers();
  std::unique_lock<std::mutex> held(h.lock);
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
        std::thread(Help, &h).detach();
      } catch (const std::system_error&) {
        break;  // fewer flush at once; the caller takes what is left
      }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  h.fds = fds;
  h.errors = errors;
  h.count = count;
  h.next = 0;
  h.finished = 0;
  if (h.started > 0) h.work.notify_all();
  TakeFiles(h, held);
  h.done.wait(held, [&h] { return h.finished == h.count; });
  h.count = h.next = h.finished = 0;
  h.fds = nullptr;
  h.errors = nullptr;
}
