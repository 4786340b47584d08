// Replacing a small file so that a reader sees the old text or the new one,
// never half of either: written beside it, then renamed over it.
#pragma once

#include <sys/types.h>

#include <string_view>

namespace platform {

// Writes `text` to "<path>.new" (mode `mode`) and renames it over `path`.
// One writer per path at a time. False, with `path` untouched and the
// temporary file gone, when any step fails.
bool write_file_atomic(const char *path, std::string_view text, mode_t mode = 0644);

}  // namespace platform
