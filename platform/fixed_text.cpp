#include "platform/fixed_text.h"

#include <cstring>

namespace platform {

std::size_t fixed_copy(char *dst, std::size_t size, const char *src)
{
    if (size == 0) return 0;
    return fixed_copy(dst, size, std::string_view(src ? src : "", src ? strnlen(src, size - 1) : 0));
}

std::size_t fixed_copy(char *dst, std::size_t size, std::string_view src)
{
    if (dst == nullptr || size == 0) return 0;
    const std::size_t n = src.size() < size - 1 ? src.size() : size - 1;
    if (n) std::memmove(dst, src.data(), n);
    std::memset(dst + n, 0, size - n);
    return n;
}

std::string_view fixed_view(const char *field, std::size_t width)
{
    if (field == nullptr) return {};
    return std::string_view(field, strnlen(field, width));
}

}  // namespace platform
