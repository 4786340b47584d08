#include "tools/ontsim/profile_out.h"

#include <arpa/inet.h>

#include <cstring>
#include <iterator>
#include <string_view>

#include "uplinkd/oam/oam_object.h"
#include "uplinkd/oam/oam_parse.h"
#include "uplinkd/omci/omci_attr.h"
#include "uplinkd/omci/omci_parse.h"

namespace {

// Numbers of 4 bytes with these names are IPv4 addresses, of 16 bytes IPv6
// ones; provgen reads either form back.
bool address_name(const char *name)
{
    for (const char *w : {"addr", "dns", "gateway", "router", "prefix"})
        if (std::strstr(name, w)) return true;
    return false;
}

std::string number_text(uint32_t v, uint32_t width, const char *name)
{
    char buf[32];
    if (width == 4 && address_name(name)) {
        const in_addr a{htonl(v)};
        inet_ntop(AF_INET, &a, buf, sizeof buf);
    } else {
        std::snprintf(buf, sizeof buf, "%u", v);
    }
    return buf;
}

uint32_t host_number(const uint8_t *p, uint32_t width)
{
    if (width == 1) return p[0];
    if (width == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

uint32_t wire_number(const uint8_t *p, uint32_t width)
{
    uint32_t v = 0;
    for (uint32_t i = 0; i < width; ++i) v = (v << 8) | p[i];
    return v;
}

// The text in a fixed field, and whether nothing follows its end.
std::string_view field_text(const uint8_t *p, size_t size, bool &clean)
{
    const void *nul = std::memchr(p, 0, size);
    const size_t n = nul ? static_cast<size_t>(static_cast<const uint8_t *>(nul) - p) : size;
    clean = true;
    for (size_t i = n; i < size; ++i)
        if (p[i]) clean = false;
    return {reinterpret_cast<const char *>(p), n};
}

bool printable(std::string_view s, bool blanks)
{
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F || (!blanks && c == ' ')) return false;
    return true;
}

const omci_attr_desc *find_attr(const omci_me_desc *d, std::string_view name)
{
    for (uint32_t k = 0; k < d->attr_count; ++k)
        if (name == d->attrs[k].name) return &d->attrs[k];
    return nullptr;
}

// A text attribute the ONT splits over pieces name1, name2, ...: its base
// name, its place and the number of pieces.
bool piece_of(const omci_me_desc *d, const omci_attr_desc &a, std::string &base, int &piece, int &pieces)
{
    const std::string_view name = a.name;
    size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
    if (digits == 0 || digits == name.size() || name.size() - digits > 2) return false;
    base = std::string(name.substr(0, digits));
    piece = std::atoi(a.name + digits);
    if (piece < 1 || find_attr(d, base) != nullptr) return false;
    pieces = 0;
    while (find_attr(d, base + std::to_string(pieces + 1))) ++pieces;
    return piece <= pieces;
}

std::string hex16(unsigned v)
{
    char b[8];
    std::snprintf(b, sizeof b, "0x%04x", v);
    return b;
}

}  // namespace

// ---- OMCI ----

bool profile_out::omci(const uint8_t *data, size_t len, std::string &why, std::vector<std::string> &notes)
{
    omci_msg msg{};
    if (omci_parse_data_to_msg(&msg, data, len) != 0) {
        why = "OMCI data of " + std::to_string(len) + " bytes, not one 48-byte message";
        return false;
    }
    const int action = msg.msg_type & 0x1F;
    const std::string me = std::to_string(msg.class_id) + "/" + std::to_string(msg.instance_id);
    if (action == OMCI_ACTION_DELETE) {
        why = "OMCI Delete of " + me + ": a profile holds no deletions";
        return false;
    }
    if (action != OMCI_ACTION_SET && action != OMCI_ACTION_CREATE) {
        why = "OMCI action " + std::to_string(action) + " on " + me + " is neither Create, Set nor Delete";
        return false;
    }
    const omci_me_desc *d = get_attr_desc_by_classid(msg.class_id);
    if (!d) {
        why = "OMCI class " + std::to_string(msg.class_id) + " is not one the agent knows";
        return false;
    }
    std::vector<uint8_t> obj(d->obj_size, 0);
    if (omci_parse_content_to_obj(obj.data(), msg.class_id,
                                  std::span<const uint8_t, OMCI_CONTENTS_LEN>(msg.contents)) != 0) {
        why = "OMCI Set of " + me + ": its attribute mask selects more values than the message holds";
        return false;
    }
    const uint16_t mask = static_cast<uint16_t>(msg.contents[0] << 8 | msg.contents[1]);
    if (action == OMCI_ACTION_CREATE)
        notes.push_back("OMCI Create of " + me + " written as a Set, as the agent takes it");
    for (uint32_t k = 0; k < d->attr_count; ++k) {
        const omci_attr_desc &a = d->attrs[k];
        if (!(mask & a.mask)) continue;
        const uint8_t *v = obj.data() + a.offset;
        item it{msg.class_id, msg.instance_id, a.name, "", 0, 0, false, a.stored < a.size, ""};
        if (a.size <= 4 && a.stored == a.size) {
            it.value = number_text(host_number(v, a.size), a.size, a.name);
        } else if (a.size == 6 && std::strstr(a.name, "mac")) {
            char b[24];
            std::snprintf(b, sizeof b, "%02x:%02x:%02x:%02x:%02x:%02x", v[0], v[1], v[2], v[3], v[4], v[5]);
            it.value = b;
        } else if (a.size == 16 && address_name(a.name)) {
            char b[INET6_ADDRSTRLEN];
            inet_ntop(AF_INET6, v, b, sizeof b);
            it.value = b;
        } else {
            bool clean = true;
            const std::string_view text = field_text(v, a.stored, clean);
            if (!clean || !printable(text, true) || (!text.empty() && text[0] == ' ')) {
                why = "OMCI " + me + " " + a.name + " holds bytes a profile line cannot carry";
                return false;
            }
            it.value = std::string(text);
            it.full = text.size() == a.stored;
            piece_of(d, a, it.base, it.piece, it.pieces);
        }
        add(std::move(it));
    }
    return true;
}

// Pieces of one text are held back until the text is complete, then
// written as one line under the text's name; anything else is written at
// once.
void profile_out::add(item it)
{
    if (!run_.empty()) {
        const item &last = run_.back();
        const bool continues =
            it.piece == last.piece + 1 && it.cls == last.cls && it.inst == last.inst && it.base == last.base;
        if (!continues) flush();
    }
    if (it.piece == 1 || (!run_.empty() && it.piece > 1)) {
        run_.push_back(std::move(it));
        if (run_.back().piece == run_.back().pieces) flush();
        return;
    }
    flush();
    line(it);
}

void profile_out::flush()
{
    if (run_.empty()) return;
    // Joined only when the pieces read back the same: complete, and no text
    // ends inside a piece and goes on in the next or runs into bytes the
    // agent drops.
    bool joinable = run_.size() == static_cast<size_t>(run_.front().pieces);
    bool ended = false;
    std::string text;
    for (const item &p : run_) {
        if (ended && !p.value.empty()) joinable = false;
        if (!p.full || (p.cut && p.piece != p.pieces)) ended = true;
        if (p.full && p.cut && p.piece != p.pieces) joinable = false;
        text += p.value;
    }
    if (joinable) {
        item whole = run_.front();
        whole.name = whole.base;
        whole.value = text;
        line(whole);
    } else {
        for (const item &p : run_) line(p);
    }
    run_.clear();
}

void profile_out::line(const item &it)
{
    std::fprintf(out_, "omci %u %u %s %s\n", it.cls, it.inst, it.name.c_str(), it.value.c_str());
}

void profile_out::finish() { flush(); }

// ---- OAM ----

bool profile_out::oam(const uint8_t *data, size_t len, std::string &why, std::vector<std::string> &notes)
{
    flush();
    oam_msg msg{};
    const int rc = oam_parse_payload(data, len, &msg);
    if (rc != OAM_PARSE_OK) {
        static const struct {
            int rc;
            const char *text;
        } kWhy[] = {
            {OAM_PARSE_BAD_ARG, "shorter than 4 bytes"},
            {OAM_PARSE_BAD_INSTANCE, "an object instance of a width other than 4"},
            {OAM_PARSE_NO_CONTAINER, "no variable container"},
            {OAM_PARSE_INFLATE, "a compressed container that does not inflate"},
            {OAM_PARSE_NO_INFLATED_CONTAINER, "no variable container in the inflated bytes"},
        };
        why = "OAM data of " + std::to_string(len) + " bytes with ";
        const char *text = "an error the decoder does not name";
        for (const auto &w : kWhy)
            if (w.rc == rc) text = w.text;
        why += text;
        return false;
    }
    if (msg.opcode != OAM_OPCODE_SET) {
        why = "OAM opcode " + std::to_string(msg.opcode) + " is not a set request";
        return false;
    }
    const oam_object_desc *obj = nullptr;
    for (const oam_object_desc &o : OAM_OBJECTS)
        if (o.leaf == msg.leaf) obj = &o;
    if (!obj) {
        why = "OAM leaf " + hex16(msg.leaf) + " is not an object a profile names";
        return false;
    }
    const uint8_t *v = msg.data.get();
    size_t n = msg.data_len;
    const bool converted = n > obj->converted_above;
    if (obj->entry_size) {  // a WAN list: its count, then the entries
        if (n < OAM_WAN_LIST_HEADER) {
            why = std::string("OAM ") + obj->name + " list without its entry count";
            return false;
        }
        const uint32_t count = converted ? host_number(v, 2) : wire_number(v, 2);
        if (count == 0 || n < OAM_WAN_LIST_HEADER + obj->entry_size) {
            why = std::string("OAM ") + obj->name + " list without a whole entry";
            return false;
        }
        if (count > 1)
            notes.push_back(std::string("OAM ") + obj->name + " list of " + std::to_string(count) +
                            " entries: a profile line holds the first");
        v += OAM_WAN_LIST_HEADER;
        n = obj->entry_size;
    }
    if (n < obj->size)
        notes.push_back(std::string("OAM ") + obj->name + " of " + std::to_string(n) + " bytes, short of its " +
                        std::to_string(obj->size) + ": the rest reads as zero");

    std::string out = std::string("oam ") + obj->name;
    if (msg.has_instance) {
        out += " " + std::to_string(msg.instance_value);
        if (msg.instance_type != 1)
            notes.push_back("OAM object instance of type " + std::to_string(msg.instance_type) +
                            ": provgen sends type 1");
    }
    // provgen's 'z': the object came in a compressed container.
    const size_t first = (len >= 12 && data[4] == OAM_INSTANCE_BRANCH) ? 12 : 4;
    if (len >= first + 3 && data[first] == OAM_COMPRESSED_BRANCH &&
        wire_number(data + first + 1, 2) == OAM_COMPRESSED_LEAF)
        out += " z";

    std::vector<bool> known(obj->size, false);
    for (uint32_t i = 0; i < obj->field_count; ++i) {
        const oam_field_desc &f = obj->fields[i];
        for (uint32_t b = 0; b < f.size; ++b) known[f.offset + b] = true;
        if (f.offset + f.size > n) continue;
        const uint8_t *p = v + f.offset;
        std::string value;
        if (f.text) {
            bool clean = true;
            const std::string_view text = field_text(p, f.size, clean);
            if (!clean || !printable(text, false)) {
                why = std::string("OAM ") + obj->name + " " + f.name + " holds bytes a profile line cannot carry";
                return false;
            }
            value = std::string(text);
        } else if (f.size == 1 || f.size == 2 || f.size == 4) {
            const uint32_t num = converted && f.size > 1 ? host_number(p, f.size) : wire_number(p, f.size);
            if (num) value = number_text(num, f.size, f.name);
        } else {
            for (uint32_t b = 0; b < f.size; ++b)
                if (p[b]) {
                    why = std::string("OAM ") + obj->name + " " + f.name + " is a number of " + std::to_string(f.size) +
                          " bytes, which a profile line cannot carry";
                    return false;
                }
        }
        if (!value.empty()) out += std::string(" ") + f.name + "=" + value;
    }
    size_t stray = 0;
    for (size_t b = 0; b < n && b < obj->size; ++b)
        if (!known[b] && v[b]) ++stray;
    if (stray)
        notes.push_back(std::string("OAM ") + obj->name + ": " + std::to_string(stray) +
                        " bytes outside its fields are not zero and are left out");
    std::fprintf(out_, "%s\n", out.c_str());
    return true;
}
