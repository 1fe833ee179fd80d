// Flushes of several host files at the same time: each waits for its
// medium on a thread of its own, so that the waits overlap.
#pragma once

// Flushes each of the count descriptors to its medium (fsync); errors[i]
// is 0 or the errno of fds[i]'s flush. Returns when all are done.
void FlushHostFilesTogether(const int* fds, int count, int* errors);
