// A small file system for tests of what a full disk does: runs a check in a
// child process that sees a fresh tmpfs of a given size mounted on a
// directory. The mount lives in the child's own mount namespace (entered
// through a user namespace when not root), so nothing outside changes.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace rt {

// `check` returns "" when all is well, else what went wrong; that text comes
// back. nullopt (with *why set) when this machine gives the test no
// namespace or mount: the caller skips.
std::optional<std::string> on_small_tmpfs(const std::string &dir, std::size_t bytes,
                                          const std::function<std::string()> &check, std::string *why);

// Writes a file in `dir` until the file system refuses (ENOSPC); false if it
// never does or fails otherwise.
bool fill_up(const std::string &dir);

}  // namespace rt
