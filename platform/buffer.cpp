#include "platform/buffer.h"

#include <cstring>

#include "platform/alloc.h"

namespace platform {
namespace {

// Larger sizes are refused, so the doubling and the NUL cannot overflow.
constexpr std::size_t kMaxSize = static_cast<std::size_t>(-1) / 2;

}  // namespace

Buffer::~Buffer() { mem_free(data_); }

Buffer::Buffer(Buffer &&o) noexcept : data_(o.data_), size_(o.size_), cap_(o.cap_), failed_(o.failed_)
{
    o.data_ = nullptr;
    o.size_ = o.cap_ = 0;
    o.failed_ = false;
}

Buffer &Buffer::operator=(Buffer &&o) noexcept
{
    if (this != &o) {
        mem_free(data_);
        data_ = o.data_;
        size_ = o.size_;
        cap_ = o.cap_;
        failed_ = o.failed_;
        o.data_ = nullptr;
        o.size_ = o.cap_ = 0;
        o.failed_ = false;
    }
    return *this;
}

bool Buffer::grow(std::size_t need)
{
    if (failed_) return false;
    if (need >= kMaxSize) {
        failed_ = true;
        return false;
    }
    if (need + 1 <= cap_) return true;
    // Doubling, and at least what was asked for (a reserve gets just that).
    std::size_t cap = cap_ < 32 ? 64 : cap_ * 2;
    if (cap < need + 1) cap = need + 1;
    char *p = static_cast<char *>(mem_realloc(data_, cap));
    if (!p) {
        failed_ = true;
        return false;
    }
    data_ = p;
    cap_ = cap;
    return true;
}

bool Buffer::reserve(std::size_t n) { return grow(n); }

bool Buffer::append(const void *p, std::size_t n)
{
    if (failed_) return false;
    if (n == 0) return true;
    if (n >= kMaxSize - size_) {
        failed_ = true;
        return false;
    }
    if (!grow(size_ + n)) return false;
    std::memcpy(data_ + size_, p, n);
    size_ += n;
    data_[size_] = '\0';
    return true;
}

void Buffer::truncate(std::size_t n)
{
    if (n >= size_) return;
    size_ = n;
    data_[size_] = '\0';
}

void Buffer::clear()
{
    size_ = 0;
    failed_ = false;
    if (data_) data_[0] = '\0';
}

}  // namespace platform
