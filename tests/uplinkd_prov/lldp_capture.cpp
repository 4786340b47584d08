// lldp_capture IFACE FILE: writes the LLDP frames seen on IFACE, in both
// directions, to FILE (pcap) until SIGTERM or SIGINT, as
// `tcpdump -i IFACE -w FILE ether proto 0x88cc` would. Prints "capturing"
// once frames are being taken. For the sandbox tests; every frame is
// flushed at once, so a stopped capture is complete.
#include <pcap/pcap.h>

#include <csignal>
#include <cstdio>

namespace {

volatile std::sig_atomic_t g_stop = 0;
pcap_t *g_pcap;

void on_signal(int)
{
    g_stop = 1;
    pcap_breakloop(g_pcap);
}

void write_frame(u_char *dumper, const pcap_pkthdr *h, const u_char *bytes)
{
    auto *d = reinterpret_cast<pcap_dumper_t *>(dumper);
    pcap_dump(dumper, h, bytes);
    pcap_dump_flush(d);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: lldp_capture IFACE FILE\n");
        return 2;
    }
    char errbuf[PCAP_ERRBUF_SIZE] = "";
    pcap_t *pc = pcap_create(argv[1], errbuf);
    if (!pc) {
        std::fprintf(stderr, "lldp_capture: %s\n", errbuf);
        return 1;
    }
    pcap_set_snaplen(pc, 65535);
    pcap_set_timeout(pc, 100);
    pcap_set_immediate_mode(pc, 1);
    bpf_program filter{};
    if (pcap_activate(pc) < 0 || pcap_compile(pc, &filter, "ether proto 0x88cc", 1, PCAP_NETMASK_UNKNOWN) != 0 ||
        pcap_setfilter(pc, &filter) != 0) {
        std::fprintf(stderr, "lldp_capture: %s: %s\n", argv[1], pcap_geterr(pc));
        pcap_close(pc);
        return 1;
    }
    pcap_freecode(&filter);
    pcap_dumper_t *d = pcap_dump_open(pc, argv[2]);
    if (!d) {
        std::fprintf(stderr, "lldp_capture: %s: %s\n", argv[2], pcap_geterr(pc));
        pcap_close(pc);
        return 1;
    }
    g_pcap = pc;
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    std::printf("capturing\n");
    std::fflush(stdout);
    int frames = 0;
    while (!g_stop) {
        const int n = pcap_dispatch(pc, -1, write_frame, reinterpret_cast<u_char *>(d));
        if (n == PCAP_ERROR_BREAK) break;
        if (n < 0) {
            std::fprintf(stderr, "lldp_capture: %s\n", pcap_geterr(pc));
            break;
        }
        if (n > 0) frames += n;
    }
    pcap_dump_close(d);
    pcap_close(pc);
    std::printf("%d frames\n", frames);
    return 0;
}
