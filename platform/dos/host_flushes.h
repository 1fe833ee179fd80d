// Flushes of several host files at the same time: up to 16 wait for their
// medium at once, the caller and threads kept for it, so that the waits
// overlap. Nothing else runs on those threads.
#pragma once

// Flushes each of the count descriptors to its medium (fsync); errors[i]
// is 0 or the errno of fds[i]'s flush. Returns when all are done.
void FlushHostFilesTogether(const int* fds, int count, int* errors);
