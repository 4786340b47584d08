#include "hostcall/core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "hostcall/core/paths.h"

namespace hc {
namespace {

constexpr std::size_t kPathMax = 512;

bool rooted(const char *path, char (&buf)[kPathMax])
{
    if (!path || !hc_path(buf, sizeof buf, path)) {
        errno = ENAMETOOLONG;
        return false;
    }
    return true;
}

bool write_with(const char *path, int flags, mode_t mode, std::string_view data)
{
    platform::UniqueFd fd = open_tmp_file(path, flags, mode);
    // Truncated only once it is known to be a regular file.
    return fd && ((flags & O_APPEND) || ::ftruncate(fd.get(), 0) == 0) &&
           platform::write_all(fd.get(), data.data(), data.size()) == data.size();
}

}  // namespace

platform::UniqueFd open_tmp_file(const char *path, int flags, mode_t mode)
{
    char full[kPathMax];
    if (!rooted(path, full)) return {};
    // O_NONBLOCK: opening a FIFO planted in the file's place must not hang.
    platform::UniqueFd fd(::open(full, flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode));
    if (!fd) return {};
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return {};
    }
    int fl = ::fcntl(fd.get(), F_GETFL);
    if (fl >= 0) ::fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

bool write_tmp_file(const char *path, std::string_view data, mode_t mode)
{
    return write_with(path, O_WRONLY | O_CREAT, mode, data);
}

bool append_tmp_file(const char *path, std::string_view data)
{
    return write_with(path, O_WRONLY | O_CREAT | O_APPEND, 0644, data);
}

bool touch_tmp_file(const char *path)
{
    platform::UniqueFd fd = open_tmp_file(path, O_WRONLY | O_CREAT, 0644);
    return fd && ::futimens(fd.get(), nullptr) == 0;
}

bool remove_file(const char *path)
{
    char full[kPathMax];
    if (!rooted(path, full)) return false;
    return ::unlink(full) == 0 || errno == ENOENT;
}

bool path_exists(const char *path)
{
    char full[kPathMax];
    return rooted(path, full) && ::access(full, F_OK) == 0;
}

long read_file(const char *path, void *buf, std::size_t size)
{
    char full[kPathMax];
    if (!rooted(path, full)) return -1;
    platform::UniqueFd fd(::open(full, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) return -1;
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::read(fd.get(), static_cast<char *>(buf) + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long>(got);
}

bool read_first_line(const char *path, char *out, std::size_t size)
{
    if (!out || size == 0) return false;
    out[0] = '\0';
    char buf[512];
    long n = read_file(path, buf, sizeof buf - 1);
    if (n <= 0) return false;
    buf[n] = '\0';
    std::size_t len = std::strcspn(buf, "\r\n");
    if (len >= size) len = size - 1;
    std::memcpy(out, buf, len);
    out[len] = '\0';
    return true;
}

}  // namespace hc
