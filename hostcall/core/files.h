// Files at the router's fixed paths. Every path given here is absolute as on
// the router and goes through the path root (paths.h), so unit tests run the
// same code in a scratch directory.
//
// Root writes files with fixed names under /tmp, where anyone may plant a
// symbolic link or a FIFO in their place: every write goes through
// open_tmp_file, which refuses both.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string_view>

#include "platform/unix_socket.h"

namespace hc {

// Opens without following a final symbolic link (O_NOFOLLOW, O_CLOEXEC,
// O_NOCTTY) and keeps the descriptor only when it is a regular file. Empty
// on failure, with errno set (ELOOP for a link, EINVAL for another kind of
// file).
platform::UniqueFd open_tmp_file(const char *path, int flags, mode_t mode = 0644);

// Replaces the file's content with data (created with mode when missing,
// truncated otherwise): "echo text > file".
bool write_tmp_file(const char *path, std::string_view data, mode_t mode = 0644);
// Appends data in one write: "echo text >> file".
bool append_tmp_file(const char *path, std::string_view data);
// Creates the file when missing, leaving its content: "touch file".
bool touch_tmp_file(const char *path);
// Removes the file; a missing one is no error: "rm -f file".
bool remove_file(const char *path);

bool path_exists(const char *path);

// The first line of a file without its line end, cut to size - 1 bytes.
// False (out empty) when the file cannot be read or is empty.
bool read_first_line(const char *path, char *out, std::size_t size);
// Up to size bytes from the start of the file; returns the count, -1 when it
// cannot be read.
long read_file(const char *path, void *buf, std::size_t size);

}  // namespace hc
