// glowctl's readers of state files that other programs write (/tmp and /proc)
// and its night-mode time parser, on whatever those files may hold. The input
// is the whole content of one state file; its text up to the first NUL is
// also given to parse_hhmm.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "glowctl/night_mode.h"
#include "glowctl/state_files.h"
#include "glowctl/sys.h"
#include "tests/support/scratch_dir.h"

namespace {

void check(bool ok)
{
    if (!ok) __builtin_trap();
}

const rt::ScratchDir &root()
{
    static const rt::ScratchDir dir("glowctl_state_fuzz", ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "");
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const rt::ScratchDir &dir = root();
    check(dir.ok());
    glow_set_root(dir.c_str());
    const std::string text(reinterpret_cast<const char *>(data), size);
    check(dir.write("tmp/state", text));
    const std::string path = dir.file("tmp/state");

    const int flag = read_flag_file(path.c_str());
    check(flag == 0 || flag == 1);
    check(sta_count(path.c_str()) == -1 || text.find("Total user nums:") != std::string::npos);

    // The widths the daemon reads lines with; the buffer is exactly max + 1
    // bytes, as at the callers, so a write past it trips AddressSanitizer.
    for (int max : {15, 31, 63, 127, 255}) {
        std::unique_ptr<char[]> out(new char[max + 1]);
        bool opened = false;
        const bool got = first_line("/tmp/state", out.get(), max, &opened);
        check(opened);
        if (!got) continue;
        const std::size_t end = std::min(text.find_first_of(std::string("\r\n\0", 3)), text.size());
        const std::size_t want = std::min<std::size_t>(static_cast<std::size_t>(max), end);
        check(std::strlen(out.get()) == want && text.compare(0, want, out.get()) == 0);
    }

    int minutes = -1;
    if (parse_hhmm(text.c_str(), &minutes)) {
        check(minutes >= 0 && minutes < 24 * 60);
        char back[8];
        std::snprintf(back, sizeof back, "%02d:%02d", minutes / 60, minutes % 60);
        int again = -1;
        check(parse_hhmm(back, &again) == 1 && again == minutes);
    }
    return 0;
}
