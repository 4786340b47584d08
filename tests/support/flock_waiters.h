// Who waits for a flock(): lets a test hold a lock until another process or
// thread is known to be blocked behind it, instead of guessing with a sleep.
#pragma once

#include <cstddef>
#include <string>

namespace rt {

// Processes (threads count as their process) blocked on a flock() of the
// file `path` names, as /proc/locks lists them; 0 when it cannot tell.
std::size_t flock_waiters(const std::string &path);

// Polls flock_waiters() until at least `n` wait; false after ten seconds.
bool await_flock_waiters(const std::string &path, std::size_t n);

}  // namespace rt
