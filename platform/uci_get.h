// `uci get` answered in-process: the same exit status and the same text,
// read from the store under the lock OpenWrt's uci takes to read.
//
// OpenWrt's uci reads a package from <override dir>/<package> when that file
// exists (newer uci), else from the configuration directory, and then applies
// the changes staged in <changes dir>/<package> by `uci set` without a
// commit. The store knows neither, so a package with either is answered by
// running `uci get` itself.
#pragma once

#include "platform/uci_store.h"

#include <string>
#include <string_view>

namespace platform {

struct UciDirs {
    const char *config = nullptr;            // null: zkuci_config_dir()
    const char *changes = "/tmp/.uci";       // staged, uncommitted changes
    const char *override_ = "/var/run/uci";  // files read instead of the configuration directory's
};

// The exit status of `uci get <key>` (0 found; 1 missing, malformed or
// unreadable; what the command returned when it had to run) and, with
// `out`, what it prints: the option's value or the section's type, then a
// newline; nothing for a package alone.
int uci_get(const char *key, std::string *out = nullptr, const UciDirs &dirs = {});

namespace uci {

// The option as `uci get` prints it, without the newline: a list's items
// joined by `delimiter`, each item that holds whitespace single-quoted.
std::string option_text(const Option &o, std::string_view delimiter = " ");

// What `uci get` prints for `ptr` in the loaded package `p`: ok with the
// text in *out, or the error it reports (not_found, invalid).
Err get_text(const Package &p, const Ptr &ptr, std::string *out, std::string_view delimiter = " ");

}  // namespace uci
}  // namespace platform
