#include "hostcall/core/values.h"

#include <climits>

#include "platform/zkuci.h"

namespace hc {

bool leading_number(std::string_view text, int &out)
{
    out = 0;
    std::size_t i = 0;
    while (i < text.size() && is_space(text[i])) ++i;
    const bool neg = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (v <= INT_MAX) v = v * 10 + (text[i] - '0');
    if (neg) v = -v;
    out = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
    return true;
}

int leading_int(std::string_view text)
{
    int v;
    leading_number(text, v);
    return v;
}

bool read_unsigned(std::string_view text, std::size_t &pos, uint64_t &out)
{
    std::size_t i = pos;
    while (i < text.size() && is_space(text[i])) ++i;
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    uint64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const unsigned d = static_cast<unsigned>(text[i] - '0');
        v = v > (UINT64_MAX - d) / 10 ? UINT64_MAX : v * 10 + d;
    }
    out = v;
    pos = i;
    return true;
}

int uci_number(const char *package, const char *section, const char *option, std::size_t size, int missing)
{
    char buf[64];
    if (size > sizeof buf) size = sizeof buf;
    if (size == 0 || zkuci_get(package, section, option, buf, size) != 0) return missing;
    return leading_int(buf);
}

}  // namespace hc
