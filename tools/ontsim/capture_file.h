// The frames of a capture file (pcap, as tcpdump writes it), read with
// libpcap. Only the development tools link this; the shipped programs never
// read captures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct captured_frame {
    uint32_t number;  // 1-based, as tcpdump and wireshark count them
    int64_t time_us;  // capture time
    uint32_t wire_len;
    std::vector<uint8_t> bytes;  // from the destination MAC on
};

struct capture_contents {
    std::vector<captured_frame> frames;
    // Frames of another link type, and where reading stopped early (a cut
    // file): number of the frame that could not be read, 0 when none.
    uint32_t foreign = 0;
    uint32_t cut_at = 0;
    std::string cut_reason;
};

// Reads every frame of an Ethernet or Linux cooked capture; a cooked frame
// gets the Ethernet header its link-layer address and protocol describe.
// false, with `error` set, when the file cannot be opened or is of another
// link type.
bool capture_read(const char *path, capture_contents &out, std::string &error);
