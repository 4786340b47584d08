#include "platform/wire.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "tests/support/hex.h"

namespace {

using platform::wire::Reader;
using platform::wire::Writer;
using rt::Bytes;
using rt::hex;
using rt::to_hex;

// One value per width and byte order, with the high bits set so a sign or
// byte-order slip shows.
struct Width {
    const char *name;
    const char *bytes;
    void (*write)(Writer &);
    bool (*read)(Reader &);  // true when it read the row's value
};

const Width kWidths[] = {
    {"u8", "a5", [](Writer &w) { w.u8(0xA5); },
     [](Reader &r) {
         uint8_t v = 0;
         return r.u8(v) && v == 0xA5;
     }},
    {"u16be", "8001", [](Writer &w) { w.u16be(0x8001); },
     [](Reader &r) {
         uint16_t v = 0;
         return r.u16be(v) && v == 0x8001;
     }},
    {"u32be", "a1b2c3d4", [](Writer &w) { w.u32be(0xA1B2C3D4); },
     [](Reader &r) {
         uint32_t v = 0;
         return r.u32be(v) && v == 0xA1B2C3D4;
     }},
    {"u16le", "b2a1", [](Writer &w) { w.u16le(0xA1B2); },
     [](Reader &r) {
         uint16_t v = 0;
         return r.u16le(v) && v == 0xA1B2;
     }},
    {"u32le", "d4c3b2a1", [](Writer &w) { w.u32le(0xA1B2C3D4); },
     [](Reader &r) {
         uint32_t v = 0;
         return r.u32le(v) && v == 0xA1B2C3D4;
     }},
    {"u64le", "1122334455667788", [](Writer &w) { w.u64le(0x8877665544332211); },
     [](Reader &r) {
         uint64_t v = 0;
         return r.u64le(v) && v == 0x8877665544332211;
     }},
    {"i32le", "feffffff", [](Writer &w) { w.i32le(-2); },
     [](Reader &r) {
         int32_t v = 0;
         return r.i32le(v) && v == -2;
     }},
    {"i64le", "0100000000000080", [](Writer &w) { w.i64le(INT64_MIN + 1); },
     [](Reader &r) {
         int64_t v = 0;
         return r.i64le(v) && v == INT64_MIN + 1;
     }},
};

TEST(Wire, EveryWidthInBothByteOrders)
{
    for (const Width &c : kWidths) {
        SCOPED_TRACE(c.name);
        const Bytes want = hex(c.bytes);

        Bytes buf(want.size(), 0xEE);
        Writer w(buf.data(), buf.size());
        c.write(w);
        EXPECT_TRUE(w.ok());
        EXPECT_EQ(w.size(), want.size());
        EXPECT_EQ(to_hex(buf), c.bytes);

        Reader r(want.data(), want.size());
        EXPECT_TRUE(c.read(r));
        EXPECT_EQ(r.offset(), want.size());
        EXPECT_EQ(r.remaining(), 0u);

        // Every shorter input fails and leaves the cursor where it was.
        for (std::size_t cut = 0; cut < want.size(); ++cut) {
            Reader shortr(want.data(), cut);
            EXPECT_FALSE(c.read(shortr)) << "cut at " << cut;
            EXPECT_EQ(shortr.offset(), 0u);
            EXPECT_EQ(shortr.remaining(), cut);
        }

        // One byte too little room: nothing written, and the flag stays.
        Bytes small(want.size(), 0xEE);
        Writer ws(small.data(), small.size() - 1);
        c.write(ws);
        EXPECT_FALSE(ws.ok());
        EXPECT_EQ(ws.size(), 0u);
        EXPECT_EQ(small, Bytes(small.size(), 0xEE));
    }
}

TEST(Wire, ARecordCutAtEveryByteNeverReadsPastItsEnd)
{
    // u8, u16be, a 3-byte view, u32le, a 2-byte copy, a skipped byte.
    const Bytes rec = hex("07 0102 616263 44332211 eeff 99");
    auto read_all = [](Reader &r, uint8_t &a, uint16_t &b, const uint8_t *&c, uint32_t &d, uint8_t(&e)[2]) {
        return r.u8(a) && r.u16be(b) && r.take(3, c) && r.u32le(d) && r.copy(e, 2) && r.skip(1);
    };
    for (std::size_t cut = 0; cut <= rec.size(); ++cut) {
        // A copy on the heap of exactly `cut` bytes: ASan flags any read past it.
        Bytes data(rec.begin(), rec.begin() + static_cast<long>(cut));
        Reader r(data.data(), data.size());
        uint8_t a = 0, e[2] = {};
        uint16_t b = 0;
        uint32_t d = 0;
        const uint8_t *c = nullptr;
        const bool ok = read_all(r, a, b, c, d, e);
        EXPECT_EQ(ok, cut == rec.size()) << "cut at " << cut;
        EXPECT_LE(r.offset(), cut);
        EXPECT_EQ(r.offset() + r.remaining(), cut);
        if (ok) {
            EXPECT_EQ(a, 7);
            EXPECT_EQ(b, 0x0102);
            EXPECT_EQ(std::memcmp(c, "abc", 3), 0);
            EXPECT_EQ(d, 0x11223344u);
            EXPECT_EQ(e[0], 0xEE);
            EXPECT_EQ(e[1], 0xFF);
        }
    }
}

TEST(Wire, SubReaderTakeAndSkipAtTheirLimits)
{
    const Bytes b = hex("0102 0304 05");
    Reader r{std::span<const uint8_t>(b)};
    Reader value;
    EXPECT_FALSE(r.sub(6, value));
    ASSERT_TRUE(r.sub(4, value));
    EXPECT_EQ(r.remaining(), 1u);
    uint32_t v = 0;
    EXPECT_TRUE(value.u32be(v));
    EXPECT_EQ(v, 0x01020304u);
    EXPECT_FALSE(value.skip(1));  // the sub-reader ends where its value does
    EXPECT_TRUE(r.skip(1));
    const uint8_t *p = nullptr;
    EXPECT_TRUE(r.take(0, p));
    EXPECT_FALSE(r.skip(1));

    Reader none(nullptr, 10);  // no buffer: nothing to read
    EXPECT_EQ(none.remaining(), 0u);
    uint8_t x = 0;
    EXPECT_FALSE(none.u8(x));
}

TEST(Wire, WriterOverflowIsStickyAndWritesNothingAfter)
{
    Bytes buf(8, 0xEE);
    Writer w(buf.data(), 6);
    w.u32be(0x01020304);
    w.u32be(0x05060708);  // needs 4, 2 remain
    EXPECT_FALSE(w.ok());
    w.u8(0x09);  // would fit, but the writer has failed
    w.bytes("x", 1);
    w.zeros(1);
    w.text("y", 2);
    EXPECT_FALSE(w.ok());
    EXPECT_EQ(w.size(), 4u);
    EXPECT_EQ(to_hex(buf), "01020304eeeeeeee");

    Writer none(nullptr, 4);
    none.u8(1);
    EXPECT_FALSE(none.ok());

    Bytes exact(3);
    Writer full(exact.data(), exact.size());
    full.bytes("ab", 2);
    full.zeros(1);
    full.bytes(nullptr, 0);
    EXPECT_TRUE(full.ok());
    EXPECT_EQ(full.remaining(), 0u);
    EXPECT_EQ(to_hex(exact), "616200");
}

TEST(Wire, TextFieldsAreTerminatedAndZeroFilled)
{
    const struct {
        const char *text;
        std::size_t width;
        const char *bytes;
    } cases[] = {
        {"abc", 5, "6162630000"}, {"abc", 4, "61626300"}, {"abcdef", 4, "61626300"},  // cut to width - 1
        {"", 2, "0000"},          {nullptr, 3, "000000"}, {"abc", 1, "00"},          {"abc", 0, ""},
    };
    for (const auto &c : cases) {
        Bytes buf(c.width + 1, 0xEE);
        Writer w(buf.data(), buf.size());
        w.text(c.text, c.width);
        w.u8(0x7F);
        EXPECT_TRUE(w.ok());
        EXPECT_EQ(to_hex(buf), std::string(c.bytes) + "7f") << (c.text ? c.text : "null") << " in " << c.width;
    }
    Bytes buf(3, 0xEE);
    Writer w(buf.data(), buf.size());
    w.text("ab", 4);  // the field is wider than the room left
    EXPECT_FALSE(w.ok());
    EXPECT_EQ(to_hex(buf), "eeeeee");
}

}  // namespace
