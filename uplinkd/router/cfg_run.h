// How the configuration readers and writers reach the router: commands run
// without a shell, each failure counted and logged; the WAN service's listing;
// UCI options read into fixed fields and set from records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/fixed_text.h"
#include "platform/zkuci.h"

namespace router_cfg {

// `what` names the command without any document it carries: a WAN
// connection holds the PPPoE password. A status above 128 is an exit status
// too (the ubus client exits 256 - its error when its standard error is not
// a terminal, 254 for Invalid argument); only `signal` says it was killed.
void command_failed(const std::string &what, int status, int signal = 0);
// Every command's end: the hook learns of it, a failure is counted and logged.
void command_done(const std::string &what, int status, int signal = 0);
// Runs argv, input on its standard input; a failure is counted and logged.
// The exit status.
int run_cmd(std::initializer_list<const char *> argv, std::string_view input = {});
void uci_commit(const char *package);
// What `ubus call syswan all` printed, its failure counted and logged like
// any command's; its exit status.
int syswan_all(std::string &printed);

// Record text fields may come from translation without a terminator: they
// are read with fixed_view, never with strlen.
using platform::fixed_copy;
using platform::fixed_view;

bool all_zero(const uint8_t *p, std::size_t n);
long to_long(const char *s);
unsigned long to_ulong(const char *s);

// zkuci_get into a zeroed buffer, cut to fit, so record text fields are read
// in place; false when the option is missing.
template <std::size_t N>
bool uci_read(const char *pkg, const char *sec, const char *opt, char (&buf)[N])
{
    std::memset(buf, 0, N);
    return zkuci_get(pkg, sec, opt, buf, N) == 0;
}

void uci_set(const char *pkg, const char *sec, const char *opt, const char *value);
void uci_set(const char *pkg, const char *sec, const char *opt, std::string_view value);
void uci_set_u(const char *pkg, const char *sec, const char *opt, unsigned long v);
uint8_t flag_text(const char *s);

}  // namespace router_cfg
