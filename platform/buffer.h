// A growable text or byte buffer that never throws and never ends the
// process: its memory comes through the kit's allocation seam (alloc.h), and
// a growth that fails leaves the contents as they were and marks the buffer
// failed. Every later append is refused, so a writer appends freely and
// checks ok() once at the end. For code that runs inside another process
// (hostcall in the cloud agent or a script's interpreter), where running out
// of memory must fail the call, not the process.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

class Buffer {
public:
    Buffer() = default;
    ~Buffer();
    Buffer(Buffer &&o) noexcept;
    Buffer &operator=(Buffer &&o) noexcept;
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;

    // Each returns false (and appends nothing) when the buffer has failed
    // before or the room cannot be had.
    bool append(const void *p, std::size_t n);
    bool append(std::string_view text) { return append(text.data(), text.size()); }
    bool push(char c) { return append(&c, 1); }
    // Room for n bytes in all, so that appends up to that size cannot fail.
    bool reserve(std::size_t n);

    // False once a growth has failed.
    bool ok() const { return !failed_; }
    const char *data() const { return data_ ? data_ : ""; }
    // NUL-terminated: "" when empty.
    const char *c_str() const { return data(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {data(), size_}; }

    // Cuts the contents to n bytes (no-op when shorter).
    void truncate(std::size_t n);
    // Empties it and forgets a failure; the memory is kept.
    void clear();

private:
    bool grow(std::size_t need);

    char *data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t cap_ = 0;  // bytes allocated, the NUL included
    bool failed_ = false;
};

}  // namespace platform
