#include "uplinkd/port/port_config.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/fixed_text.h"
#include "platform/uci_store.h"
#include "platform/zkuci.h"

namespace {

constexpr const char *kPackage = "uplinkd";

// Appends one problem to the note, "; " between problems.
__attribute__((format(printf, 2, 3))) void note_add(char (&note)[192], const char *fmt, ...)
{
    std::size_t n = std::strlen(note);
    if (n + 3 >= sizeof note) return;
    if (n) {
        std::memcpy(note + n, "; ", 3);
        n += 2;
    }
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(note + n, sizeof note - n, fmt, ap);
    va_end(ap);
}

bool listed(const port_list &l, std::string_view name)
{
    for (int i = 0; i < l.count; ++i)
        if (platform::fixed_view(l.name[i]) == name) return true;
    return false;
}

// Takes the names of one value (blank-separated) into the list.
void take(port_list &out, std::string_view value, char (&note)[192], bool &full)
{
    while (!value.empty()) {
        const std::size_t start = value.find_first_not_of(" \t\n");
        if (start == std::string_view::npos) break;
        value.remove_prefix(start);
        const std::size_t end = value.find_first_of(" \t\n");
        const std::string_view name = value.substr(0, end);
        value.remove_prefix(end == std::string_view::npos ? value.size() : end);
        if (!port_name_usable(name.data(), name.size())) {
            char shown[33] = {};  // the note becomes a log line: no control bytes
            for (std::size_t i = 0; i < name.size() && i < 32; ++i) {
                const auto c = static_cast<unsigned char>(name[i]);
                shown[i] = c < 0x20 || c == 0x7f ? '?' : name[i];
            }
            note_add(note, "port name '%s' is not an interface name, passed over", shown);
        } else if (listed(out, name)) {
            continue;
        } else if (out.count == PORT_CONFIG_MAX) {
            full = true;
        } else {
            platform::fixed_copy(out.name[out.count++], name);
        }
    }
}

}  // namespace

bool port_name_usable(const char *name, std::size_t len)
{
    if (name == nullptr || len == 0 || len >= PORT_NAME_SIZE) return false;
    const std::string_view n(name, len);
    if (n == "." || n == "..") return false;
    for (char c : n) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f || c == '/' || c == ':') return false;
    }
    return true;
}

bool port_list_equal(const port_list &a, const port_list &b)
{
    if (a.count != b.count) return false;
    for (int i = 0; i < a.count; ++i)
        if (std::strcmp(a.name[i], b.name[i]) != 0) return false;
    return true;
}

port_config_status port_config_read(port_list &out, char (&note)[192])
{
    note[0] = '\0';
    out = PORT_CONFIG_DEFAULTS;

    const platform::uci::Store store(zkuci_config_dir());
    platform::uci::Package pkg;
    platform::uci::ErrDetail where;
    const platform::uci::Err e = store.load(kPackage, pkg, &where);
    if (e == platform::uci::Err::not_found) return port_config_status::defaults;
    if (e != platform::uci::Err::ok) {
        note_add(note, "%s: %s", store.path_of(kPackage).c_str(), platform::uci::describe(e, &where).c_str());
        return port_config_status::broken;
    }

    const platform::uci::Section *sec = pkg.find("@uplinkd[0]");
    const platform::uci::Option *opt = sec ? sec->find("port") : nullptr;
    if (opt == nullptr) {
        note_add(note, "%s names no port: the default ports", store.path_of(kPackage).c_str());
        return port_config_status::defaults;
    }
    port_list named{};
    bool full = false;
    if (opt->is_list)
        for (const std::string &item : opt->items) take(named, item, note, full);
    else take(named, opt->value, note, full);
    if (full) note_add(note, "only the first %d ports are watched", PORT_CONFIG_MAX);
    if (named.count == 0) {
        note_add(note, "no usable port name: the default ports");
        return port_config_status::defaults;
    }
    out = named;
    return port_config_status::file;
}
