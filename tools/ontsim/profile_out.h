// Provisioning found in a capture, written back as the profile lines provgen
// reads: one OMCI Set per attribute ("omci CLASS INSTANCE ATTRIBUTE VALUE",
// a text spread over numbered pieces joined under its name) and one OAM
// object per line ("oam OBJECT [INSTANCE] [z] FIELD=VALUE ..."; fields at
// zero are left out, as provgen leaves them at zero). Deliveries are decoded
// by the agent's own decoders, so the profile shows what the agent reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class profile_out {
public:
    explicit profile_out(FILE *out) : out_(out) {}

    // One delivery: the joined payload of one frame. false, with `why`, when
    // it cannot be read or written as profile lines; `notes` collects what a
    // line leaves out.
    bool omci(const uint8_t *data, size_t len, std::string &why, std::vector<std::string> &notes);
    bool oam(const uint8_t *data, size_t len, std::string &why, std::vector<std::string> &notes);
    // Writes what is still held back (a text whose pieces may continue).
    void finish();

private:
    struct item {
        uint16_t cls, inst;
        std::string name;   // the attribute's
        std::string base;   // the text's name when the attribute is a piece, else ""
        int piece;          // 1-based, 0 when not a piece
        int pieces;         // of the text
        bool full;          // the piece holds no NUL
        bool cut;           // the agent keeps fewer bytes than the piece carries
        std::string value;  // as written on the line
    };
    void add(item it);
    void flush();
    void line(const item &it);

    FILE *out_;
    std::vector<item> run_;  // pieces of one text, in order
};
