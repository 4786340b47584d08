// A captured frame read as the agent's session reads it: the LLDPDU decoded
// by the agent's parser, its vendor TLVs reduced to the subtype the session
// dispatches on, and the provisioning payloads joined as the session joins
// them before the decoders see them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class ont_frame_kind {
    short_frame,  // shorter than an Ethernet header
    not_lldp,     // another EtherType
    undecodable,  // an LLDPDU the parser refuses
    plain,        // LLDP without vendor TLVs
    void_frame,   // a vendor TLV of another organisation, or under 4 bytes: the session ignores the frame
    too_long,     // provisioning over the session's 1600 bytes: the session drops it
    vendor,       // read: dispatch and, for provisioning and status requests, the joined payload
};

struct ont_frame {
    ont_frame_kind kind = ont_frame_kind::short_frame;
    uint8_t src[6] = {};
    int dispatch = -1;
    std::vector<int> subtypes;  // of the vendor TLVs, in order
    std::vector<uint8_t> data;  // joined payload of the dispatch subtype (6, 8, 11)
};

ont_frame ont_frame_read(const uint8_t *bytes, size_t len);
// Frames only the ONT sends: hello, provisioning, status request.
bool ont_frame_from_ont(const ont_frame &f);
