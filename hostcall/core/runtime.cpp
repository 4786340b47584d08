// The module links the C++ runtime statically and is built without
// exceptions, yet the runtime's default terminate handler would bring its
// whole symbol demangler (about 50 KB on ARM) for a message nobody on the
// router reads. Nothing here throws; should the runtime ever give up, it
// aborts just the same.
#include <cstdlib>

namespace __gnu_cxx {

[[noreturn]] void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx
