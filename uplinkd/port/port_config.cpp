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

// The note tells the first problem only: one log line.
__attribute__((format(printf, 2, 3))) void note_set(char (&note)[192], const char *fmt, ...)
{
    if (note[0]) return;
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(note, sizeof note, fmt, ap);
    va_end(ap);
}

// Takes the names of one value (blank-separated) into the list.
void take(port_list &out, const char *p, char (&note)[192], bool &full)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    for (;;) {
        while (blank(*p)) ++p;
        const char *name = p;
        while (*p && !blank(*p)) ++p;
        const auto len = static_cast<std::size_t>(p - name);
        if (len == 0) return;
        bool listed = false;
        for (int i = 0; i < out.count; ++i)
            listed = listed || (std::strncmp(out.name[i], name, len) == 0 && out.name[i][len] == '\0');
        if (!port_name_usable(name, len)) {
            char shown[33] = {};  // the note becomes a log line: no control bytes
            for (std::size_t i = 0; i < len && i < 32; ++i) {
                const auto c = static_cast<unsigned char>(name[i]);
                shown[i] = c < 0x20 || c == 0x7f ? '?' : name[i];
            }
            note_set(note, "port name '%s' is not an interface name, passed over", shown);
        } else if (listed) {
            continue;
        } else if (out.count == PORT_CONFIG_MAX) {
            full = true;
        } else {
            platform::fixed_copy(out.name[out.count++], std::string_view(name, len));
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
        note_set(note, "%s/uplinkd: %s at line %d", zkuci_config_dir(), platform::uci::err_text(e), where.line);
        return port_config_status::broken;
    }

    const platform::uci::Section *sec = pkg.find("@uplinkd[0]");
    const platform::uci::Option *opt = sec ? sec->find("port") : nullptr;
    if (opt == nullptr) {
        note_set(note, "%s/uplinkd names no port: the default ports", zkuci_config_dir());
        return port_config_status::defaults;
    }
    port_list named{};
    bool full = false;
    if (opt->is_list)
        for (const std::string &item : opt->items) take(named, item.c_str(), note, full);
    else take(named, opt->value.c_str(), note, full);
    if (full) note_set(note, "only the first %d ports are watched", PORT_CONFIG_MAX);
    if (named.count == 0) {
        note_set(note, "no usable port name: the default ports");
        return port_config_status::defaults;
    }
    out = named;
    return port_config_status::file;
}
