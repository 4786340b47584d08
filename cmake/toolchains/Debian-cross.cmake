# Shared part of the cross toolchain files: Debian's cross compilers and the
# multiarch libraries (zlib1g-dev:<arch> and friends) of CROSS_TRIPLET.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${CROSS_TRIPLET})

# The toolchain's own root first, then the multiarch folders under /usr;
# programs (strip, qemu, python) are the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# pkg-config must see only the target's .pc files.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# Test programs run under qemu-user with the target's loader and libraries
# from the multiarch root (libc6:<arch>, which the -dev packages above bring).
# Not with -L /usr/${CROSS_TRIPLET}: that loader is the cross toolchain's
# build of glibc and, mixed with the multiarch libc.so it finds through the
# cache, hangs or crashes every program that starts a thread.
find_program(CROSS_QEMU qemu-${CROSS_QEMU_ARCH} qemu-${CROSS_QEMU_ARCH}-static)
if(CROSS_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CROSS_QEMU})
endif()
