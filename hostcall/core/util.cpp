// The shared utilities of the agent interface: MAC texts, case, hex, MD5,
// time and network facts, the DNS delay probe and the letter shift. They are
// exported under these names and called as they are from the rest of the
// library.
#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/sysinfo.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "hostcall/core/paths.h"
#include "hostcall/include/hostcall.h"
#include "platform/fixed_text.h"

#ifndef HOSTCALL_DNS_PROBE_HOST
#error "HOSTCALL_DNS_PROBE_HOST is set by the build"
#endif

using platform::hex_digit;

int mac_str_strip_separater(char *mac)
{
    if (!mac) return 0;
    std::size_t len = std::strlen(mac);
    if (len != 17) return static_cast<int>(len);
    std::size_t j = 0;
    for (std::size_t i = 0; i < len; ++i)
        if (mac[i] != ':' && mac[i] != '-') mac[j++] = mac[i];
    mac[j] = '\0';
    return static_cast<int>(j);
}

int mac_str_insert_separater(const char *mac, char *out)
{
    if (!mac) return 0;
    std::size_t len = std::strlen(mac);
    if (len != 12 || !out) return static_cast<int>(len);
    std::size_t j = 0;
    for (std::size_t i = 0; i < 12; ++i) {
        out[j++] = mac[i];
        if (i % 2 == 1 && i != 11) out[j++] = ':';
    }
    out[j] = '\0';
    return static_cast<int>(j);
}

void mac_to_str(const unsigned char *mac, char *out)
{
    if (!mac || !out) return;
    std::snprintf(out, 18, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}

int mac_str_to_bytes(const char *mac, unsigned char *bytes)
{
    if (!mac || !bytes) return 0;
    char copy[32];
    std::snprintf(copy, sizeof copy, "%s", mac);
    int parts = 0;
    char *save = nullptr;
    for (char *tok = strtok_r(copy, ":", &save); tok && parts < 6; tok = strtok_r(nullptr, ":", &save))
        bytes[parts++] = static_cast<unsigned char>(std::strtoul(tok, nullptr, 16));
    return parts == 6 ? 1 : 0;
}

int preprocess_mac_str(const unsigned char *mac, char *out)
{
    if (!mac || !out) return 0;
    // The bytes last to first, between the letters of the maker's name.
    return std::snprintf(out, 22, "ZKT%02xZ%02xE%02xL%02xK%02xE%02xR", mac[5], mac[4], mac[3], mac[2], mac[1], mac[0]);
}

int str_to_upper(char *s)
{
    if (!s) return 0;
    int n = 0;
    for (; s[n]; ++n) s[n] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[n])));
    return n;
}

int str_to_lower(char *s)
{
    if (!s) return 0;
    int n = 0;
    for (; s[n]; ++n) s[n] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[n])));
    return n;
}

int rtk_string_to_hex(const char *hex, unsigned char *out, int len)
{
    if (!hex || !out) return 0;
    if (len <= 0) return 1;
    // Pairwise, stopping at the first character that is not a digit: the
    // terminating NUL fails before anything after it is read. An odd length
    // takes the character after the last digit as the last low digit.
    for (int i = 0; i < len; i += 2) {
        int hi = hex_digit(hex[i]);
        if (hi < 0) return 0;
        int lo = hex_digit(hex[i + 1]);
        if (lo < 0) return 0;
        out[i / 2] = static_cast<unsigned char>(hi << 4 | lo);
    }
    return 1;
}

int compute_md5(const unsigned char *data, size_t len, unsigned char *digest)
{
    if ((!data && len) || !digest) return -1;
    unsigned int n = 0;
    static const unsigned char kNone = 0;
    return EVP_Digest(data ? data : &kNone, len, digest, &n, EVP_md5(), nullptr) == 1 && n == 16 ? 0 : -1;
}

void md5_to_str(const unsigned char *digest, char *out)
{
    if (!digest || !out) return;
    static const char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        out[2 * i] = kHex[digest[i] >> 4];
        out[2 * i + 1] = kHex[digest[i] & 15];
    }
    out[32] = '\0';
}

int get_date_info(char *out)
{
    if (!out) return -1;
    std::time_t now = std::time(nullptr);
    struct tm tm;
    localtime_r(&now, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    platform::fixed_copy(out, 20, text);
    std::printf("cDate:%s\n", out);
    return 0;
}

int get_router_uptime_sec(long *out)
{
    if (!out) return -1;
    struct sysinfo si;
    if (::sysinfo(&si) != 0) return -1;
    *out = si.uptime;
    return 0;
}

int get_if_ip_addr(const char *ifname, uint32_t *out)
{
    if (!out) return -1;
    *out = 0;
    if (!ifname) return -1;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        std::puts("socket error");
        return -1;
    }
    struct ifreq ifr;
    std::memset(&ifr, 0, sizeof ifr);
    std::snprintf(ifr.ifr_name, sizeof ifr.ifr_name, "%s", ifname);
    ifr.ifr_addr.sa_family = AF_INET;
    int rc = ::ioctl(fd, SIOCGIFADDR, &ifr);
    ::close(fd);
    if (rc != 0) {
        std::puts("ioctl SIOCGIFADDR error");
        return -1;
    }
    struct sockaddr_in sin;
    std::memcpy(&sin, &ifr.ifr_addr, sizeof sin);
    *out = sin.sin_addr.s_addr;
    return 0;
}

int get_default_gateway(char *out)
{
    if (!out) return -1;
    out[0] = '\0';
    char path[512];
    if (!hc_path(path, sizeof path, "/proc/net/route")) return -1;
    FILE *f = std::fopen(path, "re");
    if (!f) {
        std::perror("fopen");
        return -1;
    }
    char line[256];
    int rc = -1;
    bool header = true;
    while (std::fgets(line, sizeof line, f)) {
        if (header) {
            header = false;
            continue;
        }
        char ifname[IFNAMSIZ * 2];
        unsigned long dest = 0, gateway = 0;
        if (std::sscanf(line, "%31s\t%lx\t%lx", ifname, &dest, &gateway) != 3 || dest != 0) continue;
        struct in_addr a;
        a.s_addr = static_cast<in_addr_t>(gateway);
        if (::inet_ntop(AF_INET, &a, out, 16)) rc = 0;
        break;
    }
    std::fclose(f);
    return rc;
}

unsigned int query_dns(const char *host)
{
    if (!host) return 0;
    struct addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo *res = nullptr;
    struct timeval t0, t1;
    ::gettimeofday(&t0, nullptr);
    int rc = ::getaddrinfo(host, nullptr, &hints, &res);
    ::gettimeofday(&t1, nullptr);
    if (rc != 0) return 0;
    ::freeaddrinfo(res);
    long ms = (t1.tv_sec - t0.tv_sec) * 1000L + (t1.tv_usec - t0.tv_usec) / 1000L;
    return ms > 0 ? static_cast<unsigned int>(ms) : 0;
}

unsigned int info_dns_query(void) { return query_dns(HOSTCALL_DNS_PROBE_HOST); }

void shift_text(const char *text, int shift, char *out)
{
    if (!text || !out) return;
    // Any shift wraps to 0..25, so no letter ever leaves the alphabet.
    int s = (shift % 26 + 26) % 26;
    std::size_t i = 0;
    for (; text[i]; ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>('a' + (c - 'a' + s) % 26);
        else if (c >= 'A' && c <= 'Z') c = static_cast<char>('A' + (c - 'A' + s) % 26);
        out[i] = c;
    }
    out[i] = '\0';
}
