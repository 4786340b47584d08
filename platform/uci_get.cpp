#include "platform/uci_get.h"

#include "platform/runner.h"
#include "platform/zkuci.h"

#include <sys/stat.h>

namespace platform {
namespace uci {

std::string option_text(const Option &o, std::string_view delimiter)
{
    if (!o.is_list) return o.value;
    std::string out;
    for (std::size_t i = 0; i < o.items.size(); ++i) {
        if (i) out += delimiter;
        const std::string &item = o.items[i];
        if (item.find_first_of(" \t\r\n") == std::string::npos) out += item;
        else append_quoted(out, item);
    }
    return out;
}

Err get_text(const Package &p, const Ptr &ptr, std::string *out, std::string_view delimiter)
{
    out->clear();
    if (!ptr.has_section) return Err::ok;
    std::size_t i;
    if (const Err e = p.resolve(ptr.section, &i); e != Err::ok) return e;
    const Section &s = p.sections[i];
    if (!ptr.has_option) {
        *out = s.type + "\n";
        return Err::ok;
    }
    const Option *o = s.find(ptr.option);
    if (!o) return Err::not_found;
    *out = option_text(*o, delimiter) + "\n";
    return Err::ok;
}

}  // namespace uci

namespace {

bool has_file(const char *dir, const std::string &pkg, bool nonempty)
{
    if (!dir) return false;
    struct stat st;
    const std::string path = std::string(dir) + "/" + pkg;
    return ::stat(path.c_str(), &st) == 0 && (!nonempty || st.st_size > 0);
}

}  // namespace

int uci_get(const char *key, std::string *out, const UciDirs &dirs)
{
    if (out) out->clear();
    uci::Ptr ptr;
    if (!key || !uci::parse_ptr(key, ptr) || ptr.has_value) return 1;
    // uci empties the file of staged changes at a commit but leaves it there.
    if (has_file(dirs.changes, ptr.package, true) || has_file(dirs.override_, ptr.package, false)) {
        RunOptions opt;
        opt.capture = out != nullptr;
        RunResult res;
        const int status = run({"uci", "get", key}, opt, &res);
        if (out) *out = std::move(res.output);
        return status;
    }
    const uci::Store store(dirs.config ? dirs.config : zkuci_config_dir());
    uci::Package p;
    if (store.load(ptr.package, p) != uci::Err::ok) return 1;
    std::string text;
    if (uci::get_text(p, ptr, &text) != uci::Err::ok) return 1;
    if (out) *out = std::move(text);
    return 0;
}

}  // namespace platform
