#include "platform/dos/host_flushes.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// More threads than this wait no better: the medium takes the flushes in
// its own order.
constexpr int ThreadsMax = 16;

void FlushEvery(const int* fds, int count, int* errors, int first, int step) {
  for (int i = first; i < count; i += step) errors[i] = fsync(fds[i]) == 0 ? 0 : errno;
}

}  // namespace

void FlushHostFilesTogether(const int* fds, int count, int* errors) {
  if (count <= 0) return;
  int threads = count < ThreadsMax ? count : ThreadsMax;
  std::vector<std::thread> helpers;
  helpers.reserve(static_cast<size_t>(threads - 1));
  int started = 1;
  for (; started < threads; ++started) {
    try {
      helpers.emplace_back(FlushEvery, fds, count, errors, started, threads);
    } catch (const std::system_error&) {
      break;  // the files of the threads not started are flushed here
    }
  }
  FlushEvery(fds, count, errors, 0, threads);
  for (std::thread& t : helpers) t.join();
  for (int first = started; first < threads; ++first) FlushEvery(fds, count, errors, first, threads);
}
