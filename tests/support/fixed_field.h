// Fills a record's fixed text field as a provisioning view holds it: the
// text cut to the field, the rest zero, no terminator when it is full.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace rt {

template <class C, std::size_t N>
void put(C (&field)[N], std::string_view text)
{
    static_assert(sizeof(C) == 1, "a byte or character field");
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(N, text.size()));
}

}  // namespace rt
