// provgen: turns a readable provisioning profile into the OMCI messages and
// OAM payloads an ONT would send, one hex line each, for `ontsim omci HEX`
// and `ontsim oam HEX`.
//
// Profile lines (blank lines and lines starting with '#' are skipped):
//   omci CLASS INSTANCE ATTRIBUTE VALUE
//   oam OBJECT [INSTANCE] [z] FIELD=VALUE FIELD=VALUE ...
// An OMCI VALUE is the rest of the line: a number, a dotted IPv4 address, an
// IPv6 or MAC address for attributes of that width, else a text. A text
// attribute split by the ONT into pieces (name1, name2, ...) is named without
// the digit and spread over the pieces. One Set message per attribute.
// OAM OBJECTs: tr069 stun mqtt radio24 radio5 ssid wan4 wan46; FIELD names
// are the value layout's fields that the decoder knows; 'z' sends the object in a compressed container.
// OAM texts cannot hold blanks.
//
// provgen --from-capture FILE.pcap goes the other way: the provisioning in a
// capture of the ONT link, as profile lines (capture_profile.h).
#include <arpa/inet.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/wire.h"
#ifdef ONTSIM_CAPTURE
#include "tools/ontsim/capture_profile.h"
#endif
#include "uplinkd/oam/oam_object.h"
#include "uplinkd/omci/omci_attr.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put_be(Bytes &b, uint64_t v, size_t width)
{
    for (size_t i = 0; i < width; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * (width - 1 - i))));
}

bool parse_number(const std::string &s, uint64_t &out)
{
    if (s.empty()) return false;
    char *end = nullptr;
    out = std::strtoull(s.c_str(), &end, 0);
    return end && *end == '\0';
}

// The bytes of `value` for a field of `width` bytes: number, address or text.
Bytes encode_value(const std::string &value, size_t width)
{
    Bytes b;
    uint64_t n = 0;
    in_addr v4{};
    uint8_t v6[16];
    unsigned mac[6];
    if (width <= 4 && parse_number(value, n)) {
        put_be(b, n, width);
    } else if (width == 4 && inet_pton(AF_INET, value.c_str(), &v4) == 1) {
        uint32_t host = ntohl(v4.s_addr);
        put_be(b, host, 4);
    } else if (width == 16 && inet_pton(AF_INET6, value.c_str(), v6) == 1) {
        b.assign(v6, v6 + 16);
    } else if (width == 6 && std::sscanf(value.c_str(), "%x:%x:%x:%x:%x:%x", &mac[0], &mac[1], &mac[2], &mac[3],
                                         &mac[4], &mac[5]) == 6) {
        for (unsigned m : mac) b.push_back(static_cast<uint8_t>(m));
    } else {
        b.assign(value.begin(), value.end());
    }
    b.resize(width, 0);
    return b;
}

std::string hex(const Bytes &b)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t c : b) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

const omci_attr_desc *find_attr(const omci_me_desc *d, const std::string &name)
{
    for (uint32_t k = 0; k < d->attr_count; ++k)
        if (name == d->attrs[k].name) return &d->attrs[k];
    return nullptr;
}

void print_set(uint16_t cls, uint16_t inst, const omci_attr_desc &a, const Bytes &value)
{
    Bytes m(48, 0);
    platform::wire::Writer w(m.data(), m.size());
    w.u16be(0x8001);  // transaction
    w.u8(0x48);       // Set
    w.u8(0x0A);       // device
    w.u16be(cls);
    w.u16be(inst);
    w.u16be(a.mask);
    w.bytes(value.data(), value.size() < 30 ? value.size() : 30);
    m[43] = 0x28;  // trailer: contents length
    std::printf("%s\n", hex(m).c_str());
}

bool omci_line(const std::string &rest)
{
    char name[64];
    unsigned cls = 0, inst = 0;
    int used = 0;
    if (std::sscanf(rest.c_str(), "%u %u %63s %n", &cls, &inst, name, &used) < 3) return false;
    std::string value = rest.substr(static_cast<size_t>(used));
    const omci_me_desc *d = get_attr_desc_by_classid(cls);
    if (d == nullptr) return false;
    if (const omci_attr_desc *a = find_attr(d, name)) {
        print_set(static_cast<uint16_t>(cls), static_cast<uint16_t>(inst), *a, encode_value(value, a->size));
        return true;
    }
    // A text the ONT splits over numbered pieces.
    size_t at = 0;
    bool any = false;
    for (int piece = 1;; ++piece) {
        const omci_attr_desc *a = find_attr(d, std::string(name) + std::to_string(piece));
        if (a == nullptr) break;
        any = true;
        Bytes chunk(a->size, 0);
        for (size_t i = 0; i < a->size && at < value.size(); ++i) chunk[i] = static_cast<uint8_t>(value[at++]);
        print_set(static_cast<uint16_t>(cls), static_cast<uint16_t>(inst), *a, chunk);
    }
    return any;
}

// ---- OAM ----

// A whole object split into containers of at most 128 bytes; a full one is
// written with width 0.
void containers(Bytes &b, uint16_t leaf, const Bytes &value)
{
    for (size_t at = 0; at < value.size(); at += 128) {
        size_t n = value.size() - at < 128 ? value.size() - at : 128;
        b.push_back(0xC7);
        put_be(b, leaf, 2);
        b.push_back(static_cast<uint8_t>(n == 128 ? 0 : n));
        b.insert(b.end(), value.begin() + static_cast<long>(at), value.begin() + static_cast<long>(at + n));
    }
}

bool oam_line(const std::string &rest)
{
    std::vector<std::string> words;
    size_t pos = 0;
    while (pos < rest.size()) {
        size_t start = rest.find_first_not_of(' ', pos);
        if (start == std::string::npos) break;
        size_t end = rest.find(' ', start);
        if (end == std::string::npos) end = rest.size();
        words.push_back(rest.substr(start, end - start));
        pos = end;
    }
    if (words.empty()) return false;
    const oam_object_desc *obj = nullptr;
    for (const oam_object_desc &o : OAM_OBJECTS)
        if (words[0] == o.name) obj = &o;
    if (obj == nullptr) return false;

    Bytes value(obj->size, 0);
    bool compressed = false;
    uint64_t instance = 0;
    bool has_instance = false;
    for (size_t w = 1; w < words.size(); ++w) {
        const std::string &word = words[w];
        size_t eq = word.find('=');
        if (eq == std::string::npos) {
            if (word == "z") compressed = true;
            else if (parse_number(word, instance)) has_instance = true;
            else return false;
            continue;
        }
        std::string fname = word.substr(0, eq), fvalue = word.substr(eq + 1);
        const oam_field_desc *f = nullptr;
        for (size_t k = 0; k < obj->field_count; ++k)
            if (fname == obj->fields[k].name) f = &obj->fields[k];
        if (f == nullptr || f->offset + f->size > value.size()) return false;
        Bytes enc = f->text ? Bytes(fvalue.begin(), fvalue.end()) : encode_value(fvalue, f->size);
        enc.resize(f->size, 0);
        std::memcpy(value.data() + f->offset, enc.data(), f->size);
    }
    if (obj->entry_size != 0) {  // a list of one entry
        Bytes list;
        put_be(list, 1, 2);
        list.insert(list.end(), value.begin(), value.end());
        value = list;
    }

    Bytes msg = {0x11, 0x22, 0x33, 0x03};
    if (has_instance) {
        msg.push_back(0x37);
        put_be(msg, 1, 2);
        msg.push_back(4);
        put_be(msg, instance, 4);
    }
    if (!compressed) {
        containers(msg, obj->leaf, value);
    } else {
        Bytes inner;
        containers(inner, obj->leaf, value);
        uLongf n = compressBound(inner.size());
        Bytes packed(n);
        if (compress(packed.data(), &n, inner.data(), inner.size()) != Z_OK) return false;
        packed.resize(n);
        containers(msg, 0x22FF, packed);
    }
    std::printf("%s\n", hex(msg).c_str());
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--from-capture") == 0) {
#ifdef ONTSIM_CAPTURE
        return capture_profile(argv[2], stdout, stderr);
#else
        std::fprintf(stderr, "provgen: built without libpcap: no --from-capture\n");
        return 2;
#endif
    }
    // "-" is standard input, any other word starting with '-' an option.
    if (argc != 2 || (argv[1][0] == '-' && argv[1][1] != '\0')) {
        std::fprintf(stderr,
                     "usage: provgen PROFILE   (- for standard input)\n"
                     "       provgen --from-capture FILE.pcap\n"
                     "  the provisioning found in a capture of the ONT link, as a profile; frames\n"
                     "  that cannot be read are named on standard error by their number\n");
        return 2;
    }
    FILE *in = std::strcmp(argv[1], "-") == 0 ? stdin : std::fopen(argv[1], "r");
    if (in == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    char line[1024];
    int lineno = 0, bad = 0;
    while (std::fgets(line, sizeof line, in)) {
        ++lineno;
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        size_t start = s.find_first_not_of(" \t");
        if (start == std::string::npos || s[start] == '#') continue;
        s = s.substr(start);
        bool ok = false;
        if (s.rfind("omci ", 0) == 0) ok = omci_line(s.substr(5));
        else if (s.rfind("oam ", 0) == 0) ok = oam_line(s.substr(4));
        if (!ok) {
            std::fprintf(stderr, "provgen: line %d not understood: %s\n", lineno, s.c_str());
            ++bad;
        }
    }
    if (in != stdin) std::fclose(in);
    return bad ? 1 : 0;
}
