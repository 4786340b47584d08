// The ports the agent watches for the ONT, from /etc/config/uplinkd:
//
//   config uplinkd 'main'
//           list port 'eth0'
//           list port 'wan'
//
// `option port 'lan1 lan2'` (names separated by blanks) reads the same.
// Without the file, the section or the option, the default ports are
// watched. Read through the kit's UCI store (zkuci_config_dir()).
#pragma once

#include <cstddef>

inline constexpr int PORT_CONFIG_MAX = 8;
inline constexpr std::size_t PORT_NAME_SIZE = 16;  // an interface name and its NUL

struct port_list {
    int count;
    char name[PORT_CONFIG_MAX][PORT_NAME_SIZE];
};

// "eth0" to "eth3" and "wan1_4096".
inline constexpr port_list PORT_CONFIG_DEFAULTS = {5, {"eth0", "eth1", "eth2", "eth3", "wan1_4096"}};

enum class port_config_status {
    defaults,  // no file, section or option, or no usable name in it
    file,      // the names of the file
    broken,    // the file cannot be read (malformed, unreadable): the caller keeps what it has
};

// Fills `out` (the defaults unless the file names usable ports) and, when
// something in the file was passed over or could not be read, `note` with
// one line saying what (the first problem); "" otherwise.
port_config_status port_config_read(port_list &out, char (&note)[192]);

// An interface name Linux accepts: 1..15 characters, not "." or "..",
// without '/', ':', blanks or control characters.
bool port_name_usable(const char *name, std::size_t len);
