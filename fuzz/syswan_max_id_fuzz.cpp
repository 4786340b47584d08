// What `ubus call syswan maxId` prints decides the id of the next connection.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/syswan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    const unsigned id = platform::syswan::max_id_from_output(text);
    // A non-zero id was printed after the key, digit for digit.
    if (id != 0) {
        const std::size_t key = text.find("\"maxId\"");
        if (key == std::string::npos || text.find(std::to_string(id), key) == std::string::npos) __builtin_trap();
    }
    return 0;
}
