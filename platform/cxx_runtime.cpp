// The pieces of the C++ runtime that shipped programs would otherwise take
// from the static libstdc++, for code built without exceptions.
//
// libstdc++ reports a broken precondition (a container past max_size, a lock
// that fails, memory exhausted) by throwing, and nothing here can catch, so
// the end is always std::terminate. Its versions of these functions drag in
// exception objects, the unwinder and the demangler of the verbose terminate
// handler: more than a small daemon's own code. These end the process the
// same way, with one line on standard error and abort(), so a core dump or
// the init system's respawn still sees a crash.
//
// Linked as an object file into each shipped binary, ahead of libstdc++.a,
// so the archive's members that define the same names are never pulled in.
// If one of them is, for a name not defined here, the link fails on the
// duplicates rather than quietly growing.

#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <new>

namespace {

[[noreturn]] void die(const char *line, std::size_t len)
{
    ssize_t ignored = ::write(STDERR_FILENO, line, len);
    (void)ignored;
    std::abort();
}

}  // namespace

#define RT_DIE(text) die(text "\n", sizeof text)

// libstdc++ only: libc++ (the musl builds' runtime) ends in abort() by itself
// when built without exceptions, and defines some of these in its headers.
#if !defined(_LIBCPP_VERSION)
// The handler std::terminate calls by default. libstdc++'s prints the
// demangled type of the active exception; there never is one here.
namespace __gnu_cxx {
void __verbose_terminate_handler() { RT_DIE("terminate called"); }
}  // namespace __gnu_cxx
#endif

extern "C" {
void __cxa_pure_virtual() { RT_DIE("pure virtual method called"); }
void __cxa_deleted_virtual() { RT_DIE("deleted virtual method called"); }

#if defined(__arm__)
// 32-bit ARM: the unwind index of any libstdc++ member names one of these
// personality routines, which brings in libgcc's whole unwinder. They run
// only while unwinding, and nothing here unwinds.
void __aeabi_unwind_cpp_pr0() { RT_DIE("unwind"); }
void __aeabi_unwind_cpp_pr1() { RT_DIE("unwind"); }
void __aeabi_unwind_cpp_pr2() { RT_DIE("unwind"); }
#endif
}

#if !defined(_LIBCPP_VERSION)
namespace std {
void __throw_bad_exception() { RT_DIE("std::bad_exception"); }
void __throw_bad_alloc() { RT_DIE("std::bad_alloc"); }
void __throw_bad_array_new_length() { RT_DIE("std::bad_array_new_length"); }
void __throw_bad_cast() { RT_DIE("std::bad_cast"); }
void __throw_bad_typeid() { RT_DIE("std::bad_typeid"); }
void __throw_logic_error(const char *) { RT_DIE("std::logic_error"); }
void __throw_domain_error(const char *) { RT_DIE("std::domain_error"); }
void __throw_invalid_argument(const char *) { RT_DIE("std::invalid_argument"); }
void __throw_length_error(const char *) { RT_DIE("std::length_error"); }
void __throw_out_of_range(const char *) { RT_DIE("std::out_of_range"); }
void __throw_out_of_range_fmt(const char *, ...) { RT_DIE("std::out_of_range"); }
void __throw_runtime_error(const char *) { RT_DIE("std::runtime_error"); }
void __throw_range_error(const char *) { RT_DIE("std::range_error"); }
void __throw_overflow_error(const char *) { RT_DIE("std::overflow_error"); }
void __throw_underflow_error(const char *) { RT_DIE("std::underflow_error"); }
void __throw_system_error(int) { RT_DIE("std::system_error"); }
void __throw_bad_function_call() { RT_DIE("std::bad_function_call"); }
}  // namespace std
#endif

// Global allocation: libstdc++'s operator new throws std::bad_alloc, and its
// nothrow form catches that. Out of memory is fatal here as it would be there.
void *operator new(std::size_t size)
{
    if (void *p = std::malloc(size ? size : 1)) return p;
    RT_DIE("out of memory");
}
void *operator new[](std::size_t size) { return ::operator new(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept { return std::malloc(size ? size : 1); }
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept { return std::malloc(size ? size : 1); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }
