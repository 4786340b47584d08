// OAM intake from payload to store: a typical uncompressed delivery and a
// compressed one of about 4 KiB.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "uplinkd/oam/oam_api.h"
#include "uplinkd/oam/test/oam_test_util.h"

namespace {

using oamtest::Bytes;

Bytes filled(std::size_t n)
{
    Bytes v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>('a' + i % 26);
    return v;
}

// One SSID object (667 bytes in six containers): what the ONT sends most.
Bytes ssid_delivery() { return oamtest::set_request(0x2202, filled(667), true, 105); }

// A dual-stack WAN list of 8 entries (3906 bytes), deflated. Its bytes take
// 4 pseudo-random values so the stream does not shrink to nothing and the
// delivery stays within one LLDPDU.
Bytes compressed_wan_delivery()
{
    Bytes list(2 + 8 * 488);
    uint32_t x = 12345;
    for (auto &b : list) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>((x >> 16) & 0x03);
    }
    list[0] = 0;
    list[1] = 8;
    return oamtest::set_request(0x2209, list, true, 1, true);
}

void run(benchmark::State &state, const Bytes &payload)
{
    oam_init();
    for (auto _ : state) {
        int rc = oam_data_handle(payload.data(), payload.size());
        benchmark::DoNotOptimize(rc);
        if (rc != 0) state.SkipWithError("delivery refused");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * payload.size()));
    state.counters["payload_bytes"] = static_cast<double>(payload.size());
    oam_all_data_cleanup();
}

void BM_OamSsidDelivery(benchmark::State &state) { run(state, ssid_delivery()); }
void BM_OamCompressedWanDelivery(benchmark::State &state) { run(state, compressed_wan_delivery()); }

BENCHMARK(BM_OamSsidDelivery);
BENCHMARK(BM_OamCompressedWanDelivery);

}  // namespace

BENCHMARK_MAIN();
