// provgen --from-capture on a small capture of an ONT session
// (test/provisioning.pcap, 12 frames, one every 250 ms):
//   1-4   hello, the router's challenge, the ONT's answer, success
//   5     an ARP frame (not LLDP)
//   6     OMCI Set 30314/0 stun_status 1
//   7     OMCI Set 30002/0 name1 "1_INTERNET_R_VID_100" (20 characters)
//   8     damaged: the next OMCI frame cut inside its vendor TLV
//   9     OMCI Set 30002/0 name2, empty: the end of the name
//   10    OAM STUN object in a compressed container
//   11    OMCI Set beside a vendor TLV of another organisation
//   12    OMCI Delete of 30314/0
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tools/ontsim/capture_profile.h"

namespace {

const std::string kFixture = std::string(RT_TEST_SOURCE_DIR) + "/tools/ontsim/test/provisioning.pcap";

struct Result {
    int rc;
    std::string out, err;
};

Result run(const std::string &path)
{
    char *out = nullptr, *err = nullptr;
    size_t out_len = 0, err_len = 0;
    FILE *o = open_memstream(&out, &out_len);
    FILE *e = open_memstream(&err, &err_len);
    const int rc = capture_profile(path.c_str(), o, e);
    std::fclose(o);
    std::fclose(e);
    Result r{rc, std::string(out, out_len), std::string(err, err_len)};
    std::free(out);
    std::free(err);
    return r;
}

// The fixture up to the end of frame `frames`, and `extra` bytes of the next.
std::string cut(const std::string &file, int frames, size_t extra)
{
    size_t at = 24;
    for (int i = 0; i < frames; ++i) {
        const auto *rec = reinterpret_cast<const unsigned char *>(file.data() + at);
        const size_t incl = rec[8] | rec[9] << 8 | rec[10] << 16 | static_cast<size_t>(rec[11]) << 24;
        at += 16 + incl;
    }
    return file.substr(0, at + extra);
}

const char kProfile[] =
    "omci 30314 0 stun_status 1\n"
    "omci 30002 0 name 1_INTERNET_R_VID_100\n"
    "oam stun z stun_enable=1 server_addr=stun.example server_port=3478\n";

TEST(ProvgenFromCapture, ReadsTheProvisioningAndNamesTheFramesItCannotRead)
{
    const std::string fixture = rt::read_file(kFixture);
    ASSERT_FALSE(fixture.empty()) << kFixture;
    rt::ScratchDir dir("capture_test");
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(dir.write("garbage.pcap", "not a capture at all"));
    ASSERT_TRUE(dir.write("clean.pcap", cut(fixture, 7, 0)));
    ASSERT_TRUE(dir.write("cut.pcap", cut(fixture, 10, 30)));

    const struct {
        const char *name;
        std::string path;
        int rc;
        std::string profile;  // after the header line
        std::vector<std::string> err;
    } cases[] = {
        {"whole capture",
         kFixture,
         1,
         kProfile,
         {"provgen: frame 8: not a decodable LLDPDU\n",
          "provgen: frame 11: a vendor TLV of another organisation or under 4 bytes: the agent ignores the frame\n",
          "provgen: frame 12: OMCI Delete of 30314/0: a profile holds no deletions\n",
          "provgen: 12 frames: 3 OMCI and 1 OAM deliveries written, 1 not LLDP, 3 could not be read\n"}},
        // The name's second piece never came: its first is written on its own.
        {"ends after frame 7",
         dir.file("clean.pcap"),
         0,
         "omci 30314 0 stun_status 1\nomci 30002 0 name1 1_INTERNET_R_VID_100\n",
         {"provgen: 7 frames: 2 OMCI and 0 OAM deliveries written, 1 not LLDP\n"}},
        {"ends inside frame 11",
         dir.file("cut.pcap"),
         1,
         kProfile,
         {"provgen: frame 8: not a decodable LLDPDU\n", "provgen: frame 11: the file ends inside it ("}},
        {"not a capture", dir.file("garbage.pcap"), 2, "", {"provgen: " + dir.file("garbage.pcap") + ": "}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = run(c.path);
        EXPECT_EQ(r.rc, c.rc) << r.err;
        if (c.rc != 2) {
            EXPECT_EQ(r.out, "# provisioning found in " + c.path + "\n" + c.profile);
        } else {
            EXPECT_EQ(r.out, "");
        }
        for (const std::string &line : c.err) EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
    }
}

}  // namespace
