// Memory and string wrappers of the agent interface. The allocating ones end
// the process when memory runs out, as the agent expects; code inside the
// library allocates through platform/alloc.h instead and fails softly.
#include <sys/time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hostcall/include/hostcall.h"
#include "platform/alloc.h"

namespace {

[[noreturn]] void out_of_memory()
{
    std::printf("ERROR: Out of memory!");
    std::fflush(stdout);
    std::exit(1);
}

// The trace lines print addresses with %x, as the agent's tools read them.
unsigned addr(const void *p) { return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(p)); }

// A C library may answer a request for 0 bytes with null (glibc's realloc
// frees the block and does), which would read as exhaustion and end the
// agent: ask for one byte instead, so the caller always gets a block.
std::size_t at_least_one(std::size_t size) { return size ? size : 1; }

}  // namespace

void *_PLATFORM_MALLOC(const char *func, int line, size_t size)
{
    void *p = platform::mem_alloc(at_least_one(size));
    if (!p) out_of_memory();
    PLATFORM_PRINTF_MEMORY("######Malloc %s LINE=%d, ADDR=0x%x\r\n", func, line, addr(p));
    return p;
}

void _PLATFORM_FREE(const char *func, void *ptr)
{
    if (!ptr) return;
    PLATFORM_PRINTF_MEMORY("------FREE %s ADDR=0x%x\r\n", func, addr(ptr));
    platform::mem_free(ptr);
}

void *_PLATFORM_REALLOC(const char *func, int line, void *ptr, size_t size)
{
    if (ptr) PLATFORM_PRINTF_MEMORY("------FREE REALLOC %s ADDR=0x%x\r\n", func, addr(ptr));
    void *p = platform::mem_realloc(ptr, at_least_one(size));
    if (!p) out_of_memory();
    PLATFORM_PRINTF_MEMORY("######Malloc RE %s LINE=%d, ADDR=0x%x\r\n", func, line, addr(p));
    return p;
}

char *_PLATFORM_STRDUP(const char *func, const char *s)
{
    if (!s) return nullptr;
    std::size_t n = std::strlen(s) + 1;
    auto *p = static_cast<char *>(platform::mem_alloc(n));
    if (!p) return nullptr;
    std::memcpy(p, s, n);
    PLATFORM_PRINTF_MEMORY("######Malloc DUP %s ADDR=0x%x\r\n", func, addr(p));
    return p;
}

int PLATFORM_PRINTF_MEMORY(const char *, ...) { return 0; }

uint32_t PLATFORM_GET_TIMESTAMP(void)
{
    struct timeval tv;
    ::gettimeofday(&tv, nullptr);
    return static_cast<uint32_t>(static_cast<uint64_t>(tv.tv_sec) * 1000u + static_cast<uint64_t>(tv.tv_usec) / 1000u);
}

void *PLATFORM_MEMSET(void *s, int c, size_t n) { return std::memset(s, c, n); }
void *PLATFORM_MEMCPY(void *dst, const void *src, size_t n) { return std::memcpy(dst, src, n); }
char *PLATFORM_STRCPY(char *dst, const char *src) { return std::strcpy(dst, src); }
size_t PLATFORM_STRLEN(const char *s) { return std::strlen(s); }
char *PLATFORM_STRNCAT(char *dst, const char *src, size_t n) { return std::strncat(dst, src, n); }

int PLATFORM_SNPRINTF(char *buf, size_t size, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, size, fmt, ap);
    va_end(ap);
    return n;
}

int PLATFORM_VSNPRINTF(char *buf, size_t size, const char *fmt, va_list ap)
{
    return std::vsnprintf(buf, size, fmt, ap);
}

int PLATFORM_STRCMP(const char *a, const char *b) { return std::strcmp(a, b) != 0 ? 1 : 0; }
int PLATFORM_MEMCMP(const void *a, const void *b, size_t n) { return std::memcmp(a, b, n) != 0 ? 1 : 0; }
