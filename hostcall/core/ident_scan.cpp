#include "hostcall/core/ident_scan.h"

#include <arpa/inet.h>

#include <cstring>

#include "hostcall/core/values.h"
#include "platform/fixed_text.h"
#include "platform/json_scan.h"

namespace hc {
namespace json = platform::json;

namespace {

// Longest names first, so "wrt_rt8110_4g_h3" is not taken for "wrt_rt8110_4g".
const ModelInfo kModels[] = {
    {4, "Brisa Model C", "BrisaModelC-4G4A_01W", "ROUTER"},  // wrt_rt8110_4g_h2
    {5, "Brisa Model D", "BrisaModelD-4G4A_01W", "ROUTER"},  // wrt_rt8110_4g_h3
    {2, "RT2200AC-H", "RT2200AC-H-2G2A_01W", "ONU"},         // wrt_rt2200ach
    {1, "RT3300AXT-H", "RT3300AXT-H-4G-L_01W", "ONU"},       // wrt_rt3300axt
    {0, "Brisa Model A", "BrisaModelA-4G4A_01W", "ROUTER"},  // wrt_rt8110_4g
    {3, "Brisa Model B", "BrisaModelB-4G4A_01W", "ROUTER"},  // wrt_rt8100ac
};
const char *const kProducts[] = {"wrt_rt8110_4g_h2", "wrt_rt8110_4g_h3", "wrt_rt2200ach",
                                 "wrt_rt3300axt",    "wrt_rt8110_4g",    "wrt_rt8100ac"};
const ModelInfo kUnknownProduct = kModels[0];
const ModelInfo kNoVersionFile = {-1, nullptr, nullptr, "ONU"};

// The value after a "product name" in line, as the greedy expression finds
// it; npos when there is none.
std::size_t product_value_at(std::string_view line)
{
    static constexpr std::string_view kKey = "product name";
    for (std::size_t at = line.rfind(kKey); at != std::string_view::npos; at = line.rfind(kKey, at - 1)) {
        std::size_t p = at + kKey.size();
        while (p < line.size() && is_space(line[p])) ++p;
        if (p < line.size() && line[p] == ':') {
            ++p;
            while (p < line.size() && is_space(line[p])) ++p;
            return p;
        }
        if (at == 0) break;
    }
    return std::string_view::npos;
}

bool read_number(std::string_view obj, std::string_view key, long long &out)
{
    std::size_t at = json::find_key(obj, key);
    return at != json::npos && json::read_int(obj, at, out);
}

bool copy_usable(std::string_view text, char *out)
{
    if (!usable_ipv4(text)) return false;
    platform::fixed_copy(out, 16, text);
    return true;
}

}  // namespace

bool product_name(std::string_view text, char *out, std::size_t size)
{
    if (!out || size == 0) return false;
    out[0] = '\0';
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        std::size_t at = product_value_at(line);
        if (at == std::string_view::npos) continue;
        platform::fixed_copy(out, size, line.substr(at));
        return true;
    }
    return false;
}

const ModelInfo &model_for_product(std::string_view product)
{
    for (std::size_t i = 0; i < sizeof kProducts / sizeof kProducts[0]; ++i)
        if (product.find(kProducts[i]) != std::string_view::npos) return kModels[i];
    return kUnknownProduct;
}

const ModelInfo &model_for_code(int code)
{
    for (const ModelInfo &m : kModels)
        if (m.code == code) return m;
    return kNoVersionFile;
}

bool usable_ipv4(std::string_view text)
{
    if (text.size() > 15 || text == "0.0.0.0") return false;
    char buf[16];
    std::memcpy(buf, text.data(), text.size());
    buf[text.size()] = '\0';
    struct in_addr a;
    return ::inet_pton(AF_INET, buf, &a) == 1;
}

bool wan_address_from_connections(std::string_view all, char *out)
{
    if (!out) return false;
    out[0] = '\0';
    for (std::size_t pos = 1; pos < all.size();) {
        auto [begin, end] = json::next_object(all, pos);
        if (begin == json::npos) break;
        std::string_view obj = all.substr(begin, end - begin);
        pos = end;
        long long service, status = 0, mode = 0, proto = 0;
        if (!read_number(obj, "service", service)) continue;
        read_number(obj, "status", status);
        read_number(obj, "wanMode", mode);
        read_number(obj, "ipProtocol", proto);
        if (service != 0 && service != 1 && service != 6 && service != 7) continue;
        if (status != 1 || mode != 1 || !(proto & 1)) continue;
        // Read wider than an address, so a longer text is refused, not cut into one.
        char ip[64];
        if (json::get_string(obj, "ip", ip, sizeof ip) && copy_usable(ip, out)) return true;
    }
    return false;
}

bool wan_address_from_lan_dhcpc(std::string_view status, char *out)
{
    if (!out) return false;
    out[0] = '\0';
    std::size_t at = status.find("\"ipv4-address\"");
    if (at == std::string_view::npos) return false;
    std::string_view list = status.substr(at, status.find(']', at) - at);
    char ip[64];
    return json::get_string(list, "address", ip, sizeof ip) && copy_usable(ip, out);
}

}  // namespace hc
