// The uci command's <package>.<section>.<option>=<value> argument: whatever
// parse_ptr accepts joins back to the same text, and a value set through it
// reads back the same from the written file without adding a section or an
// option (no text breaks out of its quotes).
#include "platform/uci_store.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace platform::uci;
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    Ptr ptr;
    if (!parse_ptr(text, ptr)) return 0;

    std::string joined = ptr.package;
    if (ptr.has_section) joined += "." + ptr.section;
    if (ptr.has_option) joined += "." + ptr.option;
    if (ptr.has_value) joined += "=" + ptr.value;
    if (joined != text) __builtin_trap();
    if (!valid_package(ptr.package) || (ptr.has_option && !valid_name(ptr.option))) __builtin_trap();
    if (ptr.package.find_first_of(".=") != std::string::npos || ptr.section.find_first_of(".=") != std::string::npos)
        __builtin_trap();

    Package p;
    if (parse("config t 'lan'\n\toption x '1'\nconfig t\n\tlist l 'a'\n", ptr.package, p, nullptr) != Err::ok)
        __builtin_trap();
    std::size_t index;
    const Err found = p.resolve(ptr.section, &index);
    if (found == Err::ok && index >= p.sections.size()) __builtin_trap();
    if (!ptr.has_option || !ptr.has_value || found != Err::ok) return 0;
    const std::size_t options = p.sections[index].options.size();
    if (p.set(ptr.section, ptr.option, ptr.value) != Err::ok) __builtin_trap();

    Package back;
    if (parse(serialize(p), ptr.package, back, nullptr) != Err::ok) __builtin_trap();
    if (back.sections.size() != p.sections.size()) __builtin_trap();
    const Section &s = back.sections[index];
    const Option *o = s.find(ptr.option);
    if (ptr.value.empty()) {
        if (o) __builtin_trap();
        return 0;
    }
    if (!o || o->is_list || o->value != ptr.value) __builtin_trap();
    if (s.options.size() > options + 1) __builtin_trap();
    return 0;
}
