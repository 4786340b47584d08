// `uci` on the project's own store: the commands the router's programs and
// scripts use, with the output and exit statuses of OpenWrt's uci, options
// included (a wrong one prints getopt's complaint and the usage, and exits
// 0, as uci does). Changes are written at once, so `commit` and `revert`
// only check the package, `changes` has nothing to list, and the options
// naming change-file directories have nothing to act on.
#include "platform/uci_get.h"
#include "platform/uci_store.h"

#include <strings.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using platform::uci::Err;
using platform::uci::ErrDetail;
using platform::uci::Option;
using platform::uci::Package;
using platform::uci::parse_ptr;
using platform::uci::Ptr;
using platform::uci::Section;
using platform::uci::Store;

namespace {

// Exit statuses of `uci add`, which returns libuci's error number; a
// failed write exits 1, as it does from every other command.
int add_status(Err e)
{
    switch (e) {
    case Err::ok: return 0;
    case Err::invalid: return 2;
    case Err::not_found: return 3;
    case Err::io: return 1;
    case Err::parse: return 5;
    }
    return 1;
}

struct Cli {
    const char *appname = "uci";
    std::string confdir = "/etc/config";
    std::string delimiter = " ";
    bool quiet = false;
    bool show_ext = true;       // anonymous sections as @type[n] in show
    bool export_names = false;  // name anonymous sections in export
    bool keep_apart = false;    // -P: changes must stay out of the configuration

    void error(Err e, const ErrDetail *where = nullptr) const
    {
        if (!quiet) std::fprintf(stderr, "uci: %s\n", platform::uci::describe(e, where).c_str());
    }
};

void usage(const char *appname)
{
    std::fprintf(stderr,
                 "Usage: %s [<options>] <command> [<arguments>]\n\n"
                 "Commands:\n"
                 "\texport     [<config>]\n"
                 "\tchanges    [<config>]\n"
                 "\tcommit     [<config>]\n"
                 "\trevert     <config>\n"
                 "\tadd        <config> <section-type>\n"
                 "\tadd_list   <config>.<section>.<option>=<string>\n"
                 "\tdel_list   <config>.<section>.<option>=<string>\n"
                 "\tshow       [<config>[.<section>[.<option>]]]\n"
                 "\tget        <config>.<section>[.<option>]\n"
                 "\tset        <config>.<section>[.<option>]=<value>\n"
                 "\tdelete     <config>[.<section>[[.<option>][=<id>]]]\n"
                 "\n"
                 "Options:\n"
                 "\t-c <path>  set the search path for config files (default: /etc/config)\n"
                 "\t-d <str>   set the delimiter for list values in uci show\n"
                 "\t-n         name unnamed sections on export\n"
                 "\t-N         don't name unnamed sections (default)\n"
                 "\t-q         quiet mode (don't print error messages)\n"
                 "\t-X         do not use extended syntax on 'show'\n"
                 "\t-P <path>  refuse changes (uci would keep them in change files)\n"
                 "\t-C -p -t <path>, -f <file>, -m -s -S: accepted, no effect\n"
                 "\n"
                 "Changes are written at once; commit has nothing left to do.\n",
                 appname);
}

void print_quoted(std::string_view v)
{
    std::string out;
    platform::uci::append_quoted(out, v);
    std::fwrite(out.data(), 1, out.size(), stdout);
}

void print_value(const Cli &cli, const Option &o)
{
    if (!o.is_list) {
        print_quoted(o.value);
        std::fputc('\n', stdout);
        return;
    }
    for (std::size_t i = 0; i < o.items.size(); ++i) {
        if (i) std::fputs(cli.delimiter.c_str(), stdout);
        print_quoted(o.items[i]);
    }
    std::fputc('\n', stdout);
}

void show_section(const Cli &cli, const Package &p, const Section &s, const std::string &ref)
{
    std::printf("%s.%s=%s\n", p.name.c_str(), ref.c_str(), s.type.c_str());
    for (const Option &o : s.options) {
        std::printf("%s.%s.%s=", p.name.c_str(), ref.c_str(), o.name.c_str());
        print_value(cli, o);
    }
}

void show_package(const Cli &cli, const Package &p)
{
    for (std::size_t i = 0; i < p.sections.size(); ++i) {
        const Section &s = p.sections[i];
        std::string ref = s.name;
        if (cli.show_ext && s.anonymous) {
            // The index counts every section of the type, named or not.
            std::size_t idx = 0;
            for (std::size_t k = 0; k < i; ++k) idx += p.sections[k].type == s.type;
            ref = "@" + s.type + "[" + std::to_string(idx) + "]";
        }
        show_section(cli, p, s, ref);
    }
}

// Loads the package a pointer names, printing the error when it fails.
bool load(const Cli &cli, const std::string &pkg, Package &p)
{
    ErrDetail where;
    const Err e = Store(cli.confdir).load(pkg, p, &where);
    if (e == Err::ok) return true;
    cli.error(e, &where);
    return false;
}

int cmd_show(const Cli &cli, const Ptr &ptr)
{
    Package p;
    if (!load(cli, ptr.package, p)) return 1;
    if (!ptr.has_section) {
        show_package(cli, p);
        return 0;
    }
    std::size_t i;
    if (const Err e = p.resolve(ptr.section, &i); e != Err::ok) {
        cli.error(e);
        return 1;
    }
    const Section &s = p.sections[i];
    if (!ptr.has_option) {
        show_section(cli, p, s, s.name);
        return 0;
    }
    const Option *o = s.find(ptr.option);
    if (!o) {
        cli.error(Err::not_found);
        return 1;
    }
    std::printf("%s.%s.%s=", p.name.c_str(), s.name.c_str(), o->name.c_str());
    print_value(cli, *o);
    return 0;
}

int cmd_export(const Cli &cli, const Ptr &ptr)
{
    Package p;
    if (!load(cli, ptr.package, p)) return 1;
    std::printf("package %s\n", p.name.c_str());
    const std::string body = platform::uci::serialize(p, cli.export_names);
    std::fwrite(body.data(), 1, body.size(), stdout);
    return 0;
}

int cmd_check(const Cli &cli, const Ptr &ptr)
{
    Package p;
    return load(cli, ptr.package, p) ? 0 : 1;
}

int cmd_changes(const Cli &cli, const Ptr &ptr) { return cmd_check(cli, ptr); }

using PackageCmd = int (*)(const Cli &, const Ptr &);

// show, export, commit, changes: one package, or every package when none is
// named (errors then only printed).
int package_cmd(const Cli &cli, PackageCmd fn, int argc, char **argv)
{
    if (argc > 2) return 255;
    if (argc == 2) {
        Ptr ptr;
        if (!parse_ptr(argv[1], ptr)) {
            cli.error(Err::parse);
            return 1;
        }
        return fn(cli, ptr);
    }
    for (const std::string &name : Store(cli.confdir).list()) {
        Ptr ptr;
        ptr.package = name;
        fn(cli, ptr);
    }
    return 0;
}

int cmd_get(const Cli &cli, const Ptr &ptr)
{
    if (ptr.has_value) return 1;
    Package p;
    if (!load(cli, ptr.package, p)) return 1;
    std::string text;
    if (const Err e = platform::uci::get_text(p, ptr, &text, cli.delimiter); e != Err::ok) {
        cli.error(e);
        return 1;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

Err do_set(const Ptr &ptr, Package &p)
{
    if (!ptr.has_value || !ptr.has_section) return Err::invalid;
    std::size_t i;
    const Err found = p.resolve(ptr.section, &i);
    if (found == Err::invalid) return Err::invalid;
    if (ptr.has_option) {
        if (found != Err::ok) return Err::invalid;  // uci refuses options of a missing section
        return p.set(ptr.section, ptr.option, ptr.value);
    }
    // <package>.<section>=<type>: create, retype or (empty type) delete.
    if (ptr.value.empty()) return found == Err::ok ? p.remove_section(ptr.section) : Err::ok;
    if (!platform::uci::valid_type(ptr.value)) return Err::invalid;
    if (found == Err::ok) {
        p.sections[i].type = ptr.value;
        return Err::ok;
    }
    if (!platform::uci::valid_name(ptr.section)) return Err::invalid;
    p.add_section(ptr.value, ptr.section);
    return Err::ok;
}

Err do_delete(const Ptr &ptr, Package &p)
{
    if (!ptr.has_section) return Err::invalid;
    std::size_t i;
    if (const Err e = p.resolve(ptr.section, &i); e != Err::ok) return e;
    if (!ptr.has_option) return p.remove_section(ptr.section);
    Option *o = p.sections[i].find(ptr.option);
    if (!o) return Err::not_found;
    if (o->is_list && !ptr.value.empty()) {
        // <option>=<n> removes the n-th item of a list.
        const long idx = std::strtol(ptr.value.c_str(), nullptr, 10);
        if (idx >= 0 && static_cast<std::size_t>(idx) < o->items.size()) o->items.erase(o->items.begin() + idx);
        if (o->items.empty()) return p.remove(ptr.section, ptr.option);
        return Err::ok;
    }
    return p.remove(ptr.section, ptr.option);
}

Err do_add_list(const Ptr &ptr, Package &p)
{
    if (!ptr.has_option || !ptr.has_value) return Err::invalid;
    if (p.resolve(ptr.section, nullptr) != Err::ok) return Err::invalid;
    return p.add_list(ptr.section, ptr.option, ptr.value);
}

Err do_del_list(const Ptr &ptr, Package &p)
{
    if (!ptr.has_option || !ptr.has_value) return Err::invalid;
    Section *s = p.find(ptr.section);
    if (!s) return Err::invalid;
    Option *o = s->find(ptr.option);
    if (!o || !o->is_list) return Err::ok;
    std::erase(o->items, ptr.value);
    if (o->items.empty()) return p.remove(ptr.section, ptr.option);
    return Err::ok;
}

using EditFn = Err (*)(const Ptr &, Package &);

int edit_cmd(const Cli &cli, EditFn fn, const Ptr &ptr)
{
    ErrDetail where;
    const Err e = Store(cli.confdir)
                      .update(
                          ptr.package, false, [&](Package &p) { return fn(ptr, p); }, &where);
    if (e == Err::ok) return 0;
    cli.error(e, &where);
    return 1;
}

// With -P, OpenWrt's uci keeps changes in change files and never commits
// them; writing them at once would make lasting what was meant to pass.
bool refuse_change(const Cli &cli)
{
    if (!cli.keep_apart) return false;
    if (!cli.quiet) std::fputs("uci: -P: changes are written to the configuration at once, never kept apart\n", stderr);
    return true;
}

int cmd_add(const Cli &cli, int argc, char **argv)
{
    if (argc != 3) return 255;
    if (refuse_change(cli)) return 1;
    const std::string type = argv[2];
    std::string name;
    ErrDetail where;
    const Err e = Store(cli.confdir)
                      .update(
                          argv[1], false,
                          [&](Package &p) {
                              if (!platform::uci::valid_type(type)) return Err::invalid;
                              name = p.add_section(type, "").name;
                              return Err::ok;
                          },
                          &where);
    if (e != Err::ok) {
        cli.error(e, &where);
        return add_status(e);
    }
    std::printf("%s\n", name.c_str());
    return 0;
}

int run(Cli &cli, int argc, char **argv)
{
    const char *cmd = argv[0];
    auto is = [&](const char *name) { return strcasecmp(cmd, name) == 0; };
    if (is("show")) return package_cmd(cli, cmd_show, argc, argv);
    if (is("export")) return package_cmd(cli, cmd_export, argc, argv);
    if (is("commit")) return package_cmd(cli, cmd_check, argc, argv);
    if (is("changes")) return package_cmd(cli, cmd_changes, argc, argv);
    if (is("add")) return cmd_add(cli, argc, argv);
    if (is("help")) {
        usage(cli.appname);
        return 0;
    }
    EditFn edit = nullptr;
    bool get = false, revert = false;
    if (is("get")) get = true;
    else if (is("revert")) revert = true;
    else if (is("set")) edit = do_set;
    else if (is("delete") || is("del")) edit = do_delete;
    else if (is("add_list")) edit = do_add_list;
    else if (is("del_list")) edit = do_del_list;
    else return 255;
    if (argc != 2) return 255;
    Ptr ptr;
    if (!parse_ptr(argv[1], ptr)) {
        cli.error(Err::parse);
        return 1;
    }
    if (get) return cmd_get(cli, ptr);
    if (revert) return cmd_check(cli, ptr);
    int index;
    if (edit == do_delete && ptr.has_value && std::sscanf(ptr.value.c_str(), "%d", &index) != 1) return 1;
    if (refuse_change(cli)) return 1;
    return edit_cmd(cli, edit, ptr);
}

}  // namespace

int main(int argc, char **argv)
{
    Cli cli;
    if (argc > 0 && argv[0]) cli.appname = argv[0];
    int c;
    // uci's own option letters, options anywhere on the line; 'L' is among
    // them but means nothing, so it lands in the usage as it does there.
    while ((c = getopt(argc, argv, "c:C:d:f:LmnNp:P:qsSt:X")) != -1) {
        switch (c) {
        case 'c': cli.confdir = optarg; break;
        case 'd': cli.delimiter = optarg; break;
        case 'n': cli.export_names = true; break;
        case 'N': cli.export_names = false; break;
        case 'q': cli.quiet = true; break;
        case 'X': cli.show_ext = false; break;
        case 'P': cli.keep_apart = true; break;
        case 'C':  // override directory, change files: nothing staged, nothing to find
        case 'p':
        case 't':
        case 'f':  // input of batch and import, which this uci lacks
        case 'm':
        case 's':  // the parser is always strict: a broken file is never rewritten
        case 'S': break;
        default: usage(cli.appname); return 0;
        }
    }
    if (optind >= argc) {
        usage(cli.appname);
        return 0;
    }
    const int ret = run(cli, argc - optind, argv + optind);
    std::fflush(stdout);
    if (ret == 255) usage(cli.appname);
    return ret;
}
