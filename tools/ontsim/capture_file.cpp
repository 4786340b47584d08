#include "tools/ontsim/capture_file.h"

#include <pcap/pcap.h>

#include <cstring>
#include <memory>

#include "platform/wire.h"

namespace {

struct pcap_closer {
    void operator()(pcap_t *p) const { pcap_close(p); }
};

constexpr uint8_t kLldpMulticast[6] = {0x01, 0x80, 0xC2, 0x00, 0x00, 0x0E};

// An Ethernet header in front of the payload of a cooked frame. The
// destination is not recorded; the LLDP group address stands in for it.
bool from_cooked(const uint8_t *p, uint32_t len, int link, std::vector<uint8_t> &out)
{
    platform::wire::Reader r(p, len);
    uint16_t protocol = 0, addr_len = 0;
    uint8_t addr_len8 = 0;
    const uint8_t *addr = nullptr;
    bool ok = false;
    if (link == DLT_LINUX_SLL)  // type, ARPHRD, address length, address[8], protocol
        ok = r.skip(4) && r.u16be(addr_len) && r.take(8, addr) && r.u16be(protocol);
    else  // SLL2: protocol, reserved, ifindex, ARPHRD, type, address length, address[8]
        ok = r.u16be(protocol) && r.skip(10) && r.u8(addr_len8) && r.take(8, addr);
    if (link != DLT_LINUX_SLL) addr_len = addr_len8;
    if (!ok || addr_len != 6) return false;
    out.assign(kLldpMulticast, kLldpMulticast + 6);
    out.insert(out.end(), addr, addr + 6);
    out.push_back(static_cast<uint8_t>(protocol >> 8));
    out.push_back(static_cast<uint8_t>(protocol));
    out.insert(out.end(), r.data(), r.data() + r.remaining());
    return true;
}

}  // namespace

bool capture_read(const char *path, capture_contents &out, std::string &error)
{
    char errbuf[PCAP_ERRBUF_SIZE] = "";
    std::unique_ptr<pcap_t, pcap_closer> pc(
        pcap_open_offline_with_tstamp_precision(path, PCAP_TSTAMP_PRECISION_MICRO, errbuf));
    if (!pc) {
        error = errbuf;
        return false;
    }
    const int link = pcap_datalink(pc.get());
    if (link != DLT_EN10MB && link != DLT_LINUX_SLL && link != DLT_LINUX_SLL2) {
        const char *name = pcap_datalink_val_to_name(link);
        error = std::string("link type ") + (name ? name : std::to_string(link).c_str()) +
                ": only Ethernet and Linux cooked captures hold the ONT's frames";
        return false;
    }
    out = {};
    for (uint32_t number = 1;; ++number) {
        pcap_pkthdr *h = nullptr;
        const u_char *data = nullptr;
        const int rc = pcap_next_ex(pc.get(), &h, &data);
        if (rc == PCAP_ERROR_BREAK) break;  // end of file
        if (rc != 1) {
            out.cut_at = number;
            out.cut_reason = pcap_geterr(pc.get());
            break;
        }
        captured_frame f{number, static_cast<int64_t>(h->ts.tv_sec) * 1000000 + h->ts.tv_usec, h->len, {}};
        if (link == DLT_EN10MB) f.bytes.assign(data, data + h->caplen);
        else if (!from_cooked(data, h->caplen, link, f.bytes)) f.bytes.clear();
        if (f.bytes.empty() && link != DLT_EN10MB) ++out.foreign;
        out.frames.push_back(std::move(f));
    }
    return true;
}
