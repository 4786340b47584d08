// Texts from provisioning views into record fields: cut to fit, and refused
// when they hold a control character.
#include <cstring>

#include "platform/fixed_text.h"
#include "uplinkd/router/convert.h"

namespace {

constexpr std::size_t TEXT_MAX = 127;

}  // namespace

void router_copy_omci_str(char *dst, std::size_t dst_size, const void *src, std::size_t src_len)
{
    const std::size_t limit = src_len < TEXT_MAX ? src_len : TEXT_MAX;
    platform::fixed_copy(dst, dst_size, platform::fixed_view(static_cast<const char *>(src), limit));
}

int router_text_has_control(const void *text, std::size_t len)
{
    if (text == nullptr) return 0;
    const auto *s = static_cast<const uint8_t *>(text);
    for (std::size_t i = 0; i < len && s[i] != 0; ++i)
        if (s[i] < 0x20 || s[i] == 0x7F) return 1;
    return 0;
}

int router_take_text(char *dst, std::size_t dst_size, const void *src, std::size_t src_len)
{
    if (dst == nullptr || dst_size == 0 || dst_size > TEXT_MAX + 1) return 0;
    char tmp[TEXT_MAX + 1];
    router_copy_omci_str(tmp, dst_size, src, src_len);
    if (router_text_has_control(tmp, dst_size)) return 0;
    std::memcpy(dst, tmp, dst_size);
    return 1;
}
