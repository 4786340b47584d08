// Checked reading and writing of bytes on the wire (LLDP, OMCI, OAM, the
// agent socket). Received bytes are never overlaid with a struct: a Reader
// decodes them field by field and fails, without moving, when too few bytes
// remain; a Writer refuses everything once one write did not fit, so a
// builder checks ok() once at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/fixed_text.h"

// A reader method is a bounds check and a load or two: inlined, it takes
// less code than the call to it even at -Os, and a decoder pays no call per
// field.
#define RT_WIRE_INLINE [[gnu::always_inline]] inline

namespace platform::wire {

class Reader {
public:
    Reader() = default;
    Reader(const uint8_t *p, std::size_t n) : p_(p), n_(p ? n : 0) {}
    explicit Reader(std::span<const uint8_t> s) : Reader(s.data(), s.size()) {}

    RT_WIRE_INLINE std::size_t remaining() const { return n_ - pos_; }
    RT_WIRE_INLINE std::size_t offset() const { return pos_; }
    // The next unread byte (valid for remaining() bytes).
    RT_WIRE_INLINE const uint8_t *data() const { return p_ + pos_; }

    RT_WIRE_INLINE bool u8(uint8_t &v) { return be(v); }
    RT_WIRE_INLINE bool u16be(uint16_t &v) { return be(v); }
    RT_WIRE_INLINE bool u32be(uint32_t &v) { return be(v); }
    RT_WIRE_INLINE bool u16le(uint16_t &v) { return le(v); }
    RT_WIRE_INLINE bool u32le(uint32_t &v) { return le(v); }
    RT_WIRE_INLINE bool u64le(uint64_t &v) { return le(v); }
    RT_WIRE_INLINE bool i32le(int32_t &v)
    {
        uint32_t u = 0;
        if (!le(u)) return false;
        v = static_cast<int32_t>(u);
        return true;
    }
    RT_WIRE_INLINE bool i64le(int64_t &v)
    {
        uint64_t u = 0;
        if (!le(u)) return false;
        v = static_cast<int64_t>(u);
        return true;
    }

    // A view of the next n bytes.
    RT_WIRE_INLINE bool take(std::size_t n, const uint8_t *&out)
    {
        if (n > remaining()) return false;
        out = data();
        pos_ += n;
        return true;
    }
    // A reader over exactly the next n bytes (a TLV's value, say).
    RT_WIRE_INLINE bool sub(std::size_t n, Reader &out)
    {
        const uint8_t *p = nullptr;
        if (!take(n, p)) return false;
        out = Reader(p, n);
        return true;
    }
    RT_WIRE_INLINE bool copy(void *dst, std::size_t n)
    {
        const uint8_t *p = nullptr;
        if (!take(n, p)) return false;
        if (n) std::memcpy(dst, p, n);
        return true;
    }
    RT_WIRE_INLINE bool skip(std::size_t n)
    {
        if (n > remaining()) return false;
        pos_ += n;
        return true;
    }

private:
    template <typename T>
    RT_WIRE_INLINE bool be(T &v)
    {
        if (sizeof(T) > remaining()) return false;
        const uint8_t *q = data();
        T x = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) x = static_cast<T>((x << 8) | q[i]);
        v = x;
        pos_ += sizeof(T);
        return true;
    }
    template <typename T>
    RT_WIRE_INLINE bool le(T &v)
    {
        if (sizeof(T) > remaining()) return false;
        const uint8_t *q = data();
        T x = 0;
        for (std::size_t i = sizeof(T); i > 0; --i) x = static_cast<T>((x << 8) | q[i - 1]);
        v = x;
        pos_ += sizeof(T);
        return true;
    }

    const uint8_t *p_ = nullptr;
    std::size_t n_ = 0;
    std::size_t pos_ = 0;
};

class Writer {
public:
    Writer(uint8_t *buf, std::size_t cap) : p_(buf), cap_(buf ? cap : 0) {}

    void u8(uint8_t v) { be(v); }
    void u16be(uint16_t v) { be(v); }
    void u32be(uint32_t v) { be(v); }
    void u16le(uint16_t v) { le(v); }
    void u32le(uint32_t v) { le(v); }
    void u64le(uint64_t v) { le(v); }
    void i32le(int32_t v) { le(static_cast<uint32_t>(v)); }
    void i64le(int64_t v) { le(static_cast<uint64_t>(v)); }

    void bytes(const void *src, std::size_t n)
    {
        if (!room(n)) return;
        if (n) std::memcpy(p_ + len_, src, n);
        len_ += n;
    }
    void zeros(std::size_t n)
    {
        if (!room(n)) return;
        if (n) std::memset(p_ + len_, 0, n);
        len_ += n;
    }
    // A NUL-terminated text in a fixed field of `width` bytes: at most
    // width - 1 characters, the rest zero. A null text is an empty field.
    void text(const char *s, std::size_t width)
    {
        if (!room(width) || width == 0) return;
        fixed_copy(reinterpret_cast<char *>(p_ + len_), width, s);
        len_ += width;
    }

    bool ok() const { return ok_; }
    std::size_t size() const { return len_; }
    std::size_t remaining() const { return cap_ - len_; }

private:
    bool room(std::size_t n)
    {
        if (ok_ && n > remaining()) ok_ = false;
        return ok_;
    }
    template <typename T>
    void be(T v)
    {
        if (!room(sizeof(T))) return;
        for (std::size_t i = sizeof(T); i > 0; --i) {
            p_[len_ + i - 1] = static_cast<uint8_t>(v);
            v = static_cast<T>(v >> 8);
        }
        len_ += sizeof(T);
    }
    template <typename T>
    void le(T v)
    {
        if (!room(sizeof(T))) return;
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            p_[len_ + i] = static_cast<uint8_t>(v);
            v = static_cast<T>(v >> 8);
        }
        len_ += sizeof(T);
    }

    uint8_t *p_;
    std::size_t cap_;
    std::size_t len_ = 0;
    bool ok_ = true;
};

}  // namespace platform::wire

#undef RT_WIRE_INLINE
