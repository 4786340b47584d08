# Shared part of the musl toolchain files: Zig's clang as the compiler and
# the libraries that scripts/musl-toolchain built for MUSL_TRIPLET, from its
# cache (ONTGW_CACHE, else ~/.cache/ontgw).
if(DEFINED ENV{ONTGW_CACHE})
  set(MUSL_CACHE $ENV{ONTGW_CACHE})
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(MUSL_CACHE $ENV{XDG_CACHE_HOME}/ontgw)
else()
  set(MUSL_CACHE $ENV{HOME}/.cache/ontgw)
endif()
set(_musl_info ${MUSL_CACHE}/musl/${MUSL_TRIPLET}/toolchain.cmake)
if(NOT EXISTS ${_musl_info})
  message(FATAL_ERROR "No musl toolchain for ${MUSL_TRIPLET}: run scripts/musl-toolchain ${MUSL_TRIPLET}")
endif()
include(${_musl_info})

# x86_64 programs run on this machine as they are, sandbox tests included:
# only the other targets are a cross build.
cmake_host_system_information(RESULT _musl_host QUERY OS_PLATFORM)
if(NOT _musl_host STREQUAL MUSL_PROCESSOR)
  set(CMAKE_SYSTEM_NAME Linux)
  set(CMAKE_SYSTEM_PROCESSOR ${MUSL_PROCESSOR})
  find_program(MUSL_QEMU qemu-${MUSL_PROCESSOR} qemu-${MUSL_PROCESSOR}-static)
  if(MUSL_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${MUSL_QEMU})
  endif()
endif()

set(CMAKE_C_COMPILER ${MUSL_CC})
set(RT_ZIG_CC ON)
set(CMAKE_CXX_COMPILER ${MUSL_CXX})
set(CMAKE_AR ${MUSL_AR} CACHE FILEPATH "")
set(CMAKE_RANLIB ${MUSL_RANLIB} CACHE FILEPATH "")
# LLVM's binary tools read every target's files (clang brings them).
foreach(tool strip readelf nm)
  string(TOUPPER ${tool} var)
  find_program(CMAKE_${var} llvm-${tool})
endforeach()
# Programs link dynamically against musl, as on OpenWrt; see the stub in
# scripts/musl-toolchain.
set(CMAKE_EXE_LINKER_FLAGS_INIT ${MUSL_DYNAMIC_STUB})

# Libraries, headers and CMake packages from the musl prefixes only, never
# the build machine's glibc ones; programs (strip, python) are the machine's.
set(CMAKE_FIND_ROOT_PATH ${MUSL_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(_musl_pc "")
foreach(p ${MUSL_PREFIXES})
  list(APPEND _musl_pc ${p}/lib/pkgconfig)
endforeach()
list(JOIN _musl_pc ":" _musl_pc)
set(ENV{PKG_CONFIG_LIBDIR} ${_musl_pc})
set(ENV{PKG_CONFIG_PATH} "")

# The Lua that the tests run hostcall with, and agentsim loads, is musl's too.
# The sandbox covers /root, where the cache usually lies, but keeps the build
# tree: the interpreter and its library are copied there, the interpreter
# finding the library beside itself.
get_property(_musl_try GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT _musl_try)
  find_program(MUSL_PATCHELF patchelf)
  if(NOT MUSL_PATCHELF)
    message(FATAL_ERROR "patchelf not found (scripts/setup installs it)")
  endif()
  set(_musl_lua ${CMAKE_BINARY_DIR}/musl-lua)
  file(MAKE_DIRECTORY ${_musl_lua})
  file(COPY_FILE ${MUSL_LUA_PREFIX}/lib/liblua5.1.so.0 ${_musl_lua}/liblua5.1.so.0 ONLY_IF_DIFFERENT)
  file(COPY_FILE ${MUSL_LUA_PREFIX}/bin/lua5.1 ${_musl_lua}/lua5.1.tmp)
  execute_process(COMMAND ${MUSL_PATCHELF} --set-rpath $ORIGIN ${_musl_lua}/lua5.1.tmp RESULT_VARIABLE _musl_rc)
  if(NOT _musl_rc EQUAL 0)
    message(FATAL_ERROR "patchelf could not set the library path of ${_musl_lua}/lua5.1")
  endif()
  file(RENAME ${_musl_lua}/lua5.1.tmp ${_musl_lua}/lua5.1)
  # A newer Lua in the cache is copied again.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${MUSL_LUA_PREFIX}/bin/lua5.1 ${MUSL_LUA_PREFIX}/lib/liblua5.1.so.0)
  set(RT_LUA51_INTERPRETER ${_musl_lua}/lua5.1 CACHE STRING "" FORCE)
  set(RT_LUA51_LIBRARY ${_musl_lua}/liblua5.1.so.0 CACHE STRING "" FORCE)
endif()
