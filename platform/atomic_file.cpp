#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/unix_socket.h"

namespace platform {

bool write_file_atomic(const char *path, std::string_view text, mode_t mode)
{
    if (path == nullptr || path[0] == '\0') return false;
    const std::string tmp = std::string(path) + ".new";
    UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode));
    if (!fd) return false;
    // The mode asked for, whatever the umask left of it.
    bool ok = ::fchmod(fd.get(), mode) == 0 && write_all(fd.get(), text.data(), text.size()) == text.size();
    ok = ::close(fd.release()) == 0 && ok;
    if (!ok || ::rename(tmp.c_str(), path) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace platform
