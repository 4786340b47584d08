// Speed of the agent's receive path: LLDPDU decoding, reply building, the
// receive ring and the response function.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "tests/support/failing_allocator.h"
#include "tests/support/hex.h"
#include "uplinkd/lldp/lldp_auth_crypto.h"
#include "uplinkd/lldp/lldp_build.h"
#include "uplinkd/lldp/lldp_free.h"
#include "uplinkd/lldp/lldp_parse.h"
#include "uplinkd/lldp/lldp_queue.h"
#include "uplinkd/lldp/lldp_sm.h"
#include "uplinkd/lldp/test/lldp_test_util.h"
#include "uplinkd/port/test/fake_device.h"

namespace {

using lldp_test::Bytes;

// Whole Ethernet frames, byte for byte those of the decoding cost figures:
// (a) the smallest LLDPDU, (b) a switch's, (c) the ONT's during
// authentication (full identity and vendor TLVs {1: 32 bytes, 2: 32 bytes, 3}).
struct Frame {
    const char *name;
    const char *hex;
};
const Frame kFrames[] = {
    {"a",
     "0180c200000e02112233445588cc02070402112233445504050565746830060200780000000000000000000000000000000000000000"
     "000000000000"},
    {"b",
     "0180c200000e02112233445588cc020704021122334455040a0567652d302f302f313206020078081275706c696e6b20746f2063"
     "6f72652d7377310a176163636573732d73772d332e6c61622e6578616d706c650c64537769746368204f532031322e342832295433"
     "2c206275696c6420323032342d30352d31372c206861726477617265207265762042322c203438783147203478313047205346502b"
     "2c2073657269616c20414243313233343536372e2e2e2e2e2e2e2e2e0e0400140004100c0501c000020a020000001c000000"},
    {"c",
     "0180c200000e020a0b0c0d0e88cc020704020a0b0c0d0e040703020a0b0c0d0e060200780804706f6e300a034f4e540c186f7074"
     "6963616c206e6574776f726b207465726d696e616c0e0400140014100e0706020a0b0c0d0e010000000300fe245e2b910111111111"
     "11111111111111111111111111111111111111111111111111111111fe245e2b910222222222222222222222222222222222222222"
     "22222222222222222222222222fe045e2b91030000"},
};

// One decode as the session does it: Ethernet header, LLDPDU, release.
void decode(const Bytes &f)
{
    const uint8_t *pdu = nullptr;
    size_t n = 0;
    if (lldp_parse_eth_lldpdu(f.data(), f.size(), &pdu, &n) != 0) std::abort();
    lldp_info *info = lldp_parse_packet(pdu, n);
    if (!info) std::abort();
    benchmark::DoNotOptimize(info);
    lldp_free_info(info);
}

void BM_Decode(benchmark::State &state)
{
    const Frame &frame = kFrames[state.range(0)];
    const Bytes f = rt::hex(frame.hex);
    std::size_t allocs = 0;
    {
        // Counted once, outside the timed loop: the count does not vary.
        rt::FailingAllocator count;
        decode(f);
        allocs = count.calls();
    }
    for (auto _ : state) decode(f);
    state.SetLabel(frame.name);
    state.counters["allocs_per_decode"] = static_cast<double>(allocs);
    state.counters["frame_bytes"] = static_cast<double>(f.size());
}
BENCHMARK(BM_Decode)->DenseRange(0, 2);

void BM_BuildReplyFrame(benchmark::State &state)
{
    const Bytes c(32, 0x11), r(32, 0x22);
    lldp_org_entry orgs[3];
    lldp_build_prepare_org(1, c.data(), 32, &orgs[0]);
    lldp_build_prepare_org(2, r.data(), 32, &orgs[1]);
    lldp_build_prepare_org(3, nullptr, 0, &orgs[2]);
    uint8_t out[LLDP_FRAME_MAX];
    size_t len = 0;
    for (auto _ : state) {
        lldp_build_frame_by_ifname("eth3", orgs, 3, out, sizeof(out), &len);
        benchmark::DoNotOptimize(out);
    }
    state.counters["frame_bytes"] = static_cast<double>(len);
}
BENCHMARK(BM_BuildReplyFrame);

void BM_RingPushPop(benchmark::State &state)
{
    auto q = std::make_unique<lldp_queue>();
    lldp_queue_init(q.get());
    const Bytes f = rt::hex(kFrames[2].hex);
    auto e = std::make_unique<lldp_queue_entry>();
    for (auto _ : state) {
        lldp_queue_push(q.get(), f.data(), f.size(), "eth3");
        lldp_queue_pop(q.get(), e.get());
        benchmark::DoNotOptimize(e->data[0]);
    }
}
BENCHMARK(BM_RingPushPop);

void BM_CalculateResponse(benchmark::State &state)
{
    uint8_t c[32], o[32];
    for (int i = 0; i < 32; ++i) c[i] = static_cast<uint8_t>(i * 37);
    for (auto _ : state) {
        calculate_response(c, o);
        benchmark::DoNotOptimize(o);
        c[0] = o[0];
    }
}
BENCHMARK(BM_CalculateResponse);

// One whole receive step of the session: a keep-alive hello from the
// authenticated ONT, decoded, stepped and answered with {5}.
void BM_SessionHelloToReply(benchmark::State &state)
{
    lldp_sm_ctx ctx{};
    lldp_sm_init(&ctx);
    Bytes hello = lldp_test::ont_frame({{0, {}}});
    lldp_sm_on_rx(&ctx, hello.data(), hello.size(), "eth3");
    Bytes ch(ctx.auth.issued, ctx.auth.issued + 32), resp(32);
    calculate_response(ch.data(), resp.data());
    Bytes answer = lldp_test::ont_frame({{1, ch}, {2, resp}});
    lldp_sm_on_rx(&ctx, answer.data(), answer.size(), "eth3");
    for (auto _ : state) {
        lldp_sm_on_rx(&ctx, hello.data(), hello.size(), "eth3");
        fake_dev::sent.clear();
    }
    if (ctx.auth.state != 2) state.SkipWithError("session not authenticated");
}
BENCHMARK(BM_SessionHelloToReply);

// "--decode=<a|b|c> <count>": that many decodes of one frame and nothing
// else, for an instruction count under callgrind (lldp_decode_cost.sh).
int decode_loop(const char *name, const char *count)
{
    for (const Frame &frame : kFrames) {
        if (std::strcmp(frame.name, name) != 0) continue;
        const Bytes f = rt::hex(frame.hex);
        for (long i = std::atol(count); i > 0; --i) decode(f);
        return 0;
    }
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strncmp(argv[1], "--decode=", 9) == 0) return decode_loop(argv[1] + 9, argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
