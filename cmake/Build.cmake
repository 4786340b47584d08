# Compiler settings and the helper functions every directory uses.

include_directories(${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/rt_version.h.in ${PROJECT_BINARY_DIR}/generated/rt_version.h @ONLY)

# The install prefix is the image's /usr; what belongs in /etc (init
# scripts, default configuration) goes beside it, so a staged install
# (DESTDIR, or --prefix <rootfs>/usr) is laid out as the router's root.
set(RT_INSTALL_ETCDIR "../etc" CACHE STRING "Where /etc files install, relative to the prefix")

add_compile_options(-Wall -Wextra)
# 64-bit file offsets and inode numbers on 32-bit glibc targets too (musl and
# 64-bit targets have nothing else): without them readdir() and stat() fail
# with EOVERFLOW on a file system that hands out large numbers.
add_compile_definitions(_FILE_OFFSET_BITS=64)
if(WERROR)
  add_compile_options(-Werror)
endif()

if(ENABLE_SANITIZERS OR BUILD_FUZZERS)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(BUILD_FUZZERS)
  # Everything a fuzzer links carries coverage, so it can steer through the decoders.
  add_compile_options(-fsanitize=fuzzer-no-link)
  # Unoptimised, every inline accessor of the standard library is a call with
  # its own coverage counters and traced compares: a debug fuzz build runs
  # several times slower for edges that say nothing about our code.
  add_compile_options($<$<CONFIG:Debug>:-O1>)
endif()

# Router images are small: optimise for size and let the linker drop unused code.
if(CMAKE_BUILD_TYPE STREQUAL "Release" OR CMAKE_BUILD_TYPE STREQUAL "MinSizeRel")
  add_compile_options(-Os -ffunction-sections -fdata-sections)
  add_link_options(-Wl,--gc-sections)
endif()

# Flags for what ships on the router: no exceptions or RTTI, and the C++
# runtime linked in so the image needs no libstdc++ package.
add_library(rt_embedded INTERFACE)
target_compile_options(rt_embedded INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)
# The sanitizers and libFuzzer bring their own runtime and unwind stacks for
# their reports; only the other builds are trimmed down to what ships.
if(NOT ENABLE_SANITIZERS AND NOT BUILD_FUZZERS)
  set(RT_LEAN ON)
else()
  set(RT_LEAN OFF)
endif()
if(RT_LEAN)
  # Nothing unwinds: no exceptions, and no thread is ever cancelled. The
  # thread-safe guards of function-local statics call into the exception
  # runtime; without them such a static would race, so the size report
  # warns of any that needs run-time initialisation in a shipped binary.
  target_compile_options(rt_embedded INTERFACE -fno-asynchronous-unwind-tables -fno-unwind-tables
                                               $<$<COMPILE_LANGUAGE:CXX>:-fno-threadsafe-statics>)
  target_link_options(rt_embedded INTERFACE -static-libstdc++ -static-libgcc)
endif()

set_property(GLOBAL PROPERTY RT_PROGRAMS "")

# rt_program(<name> KIND daemon|tool|devtool SOURCES ... LIBS ...)
#   daemon  -> installed in sbin, tool -> bin, devtool -> built only (sandbox, ONT simulator).
function(rt_program name)
  cmake_parse_arguments(P "" "KIND" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  target_link_libraries(${name} PRIVATE ${P_LIBS} rt_embedded)
  if(P_KIND STREQUAL "daemon")
    install(TARGETS ${name} RUNTIME DESTINATION sbin)
    rt_shipped(${name})
  elseif(P_KIND STREQUAL "tool")
    install(TARGETS ${name} RUNTIME DESTINATION bin)
    rt_shipped(${name})
  endif()
endfunction()

# rt_shipped(<target>): a program or module that goes into the firmware
# image. It gets the non-throwing runtime pieces (platform/cxx_runtime.cpp)
# and the link settings for the router, and the size report measures it.
function(rt_shipped target)
  set_property(GLOBAL APPEND PROPERTY RT_PROGRAMS ${target})
  if(RT_LEAN)
    target_link_libraries(${target} PRIVATE platform_cxx_runtime)
    # Router kernels use 4 KiB pages; the 64 KiB default of some targets
    # only pads the file.
    target_link_options(${target} PRIVATE LINKER:-z,max-page-size=4096)
    # Zig's linker driver (the musl builds) rejects --as-needed.
    if(NOT RT_ZIG_CC)
      target_link_options(${target} PRIVATE LINKER:--as-needed)
    endif()
  endif()
endfunction()

# rt_unit_test(<name> SOURCES ... LIBS ...): GoogleTest, no root needed, label "unit".
# rt_sandbox_test(<name> SOURCES ... LIBS ...): needs root for the namespaces, label "sandbox".
# Sandbox tests run for seconds, unit tests for milliseconds: a parallel
# ctest that starts the long ones first ends sooner. It learns the real times
# after one run; this cost is for the first, and for other long tests too.
set(RT_LONG_TEST_COST 100)
function(_rt_gtest name label)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT BUILD_TESTING)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  # The code under test keeps the build's optimisation (it is in the
  # libraries); the tests' own sources, mostly GoogleTest's macros, compile
  # about a third faster without any. Zig takes -O0 for its debug mode and
  # adds trapping UBSan checks, which only slow that down again.
  set(release $<CONFIG:Release,MinSizeRel,RelWithDebInfo>)
  target_compile_options(${name} PRIVATE $<${release}:-O0>)
  if(RT_ZIG_CC)
    target_compile_options(${name} PRIVATE $<${release}:-fno-sanitize=undefined>)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(cost 1)
  if(label STREQUAL "sandbox")
    set(cost ${RT_LONG_TEST_COST})
  endif()
  # gtest_discover_tests splits a property value at ';', so only one variable
  # travels this way; tests that need the source tree get it compiled in.
  target_compile_definitions(${name} PRIVATE RT_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${label} TIMEOUT ${T_TIMEOUT} COST ${cost}
               ENVIRONMENT "RT_BINARY_DIR=${PROJECT_BINARY_DIR}"
    DISCOVERY_TIMEOUT 60)
endfunction()
function(rt_unit_test name)
  _rt_gtest(${name} unit ${ARGN})
endfunction()
function(rt_sandbox_test name)
  _rt_gtest(${name} sandbox ${ARGN})
endfunction()

# rt_test_runs_program(<test> <program> <MACRO>): the test starts the built
# <program>. MACRO expands to the quoted words that do it, for an argument
# vector's initialiser: the program's path, behind the emulator in a cross
# build, whose kernel cannot start the target's programs by itself.
function(rt_test_runs_program test program macro)
  if(NOT TARGET ${test})
    return()
  endif()
  add_dependencies(${test} ${program})
  set(words "")
  foreach(w ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${program}>)
    list(APPEND words "\"${w}\"")
  endforeach()
  list(JOIN words "," joined)
  target_compile_definitions(${test} PRIVATE "${macro}=${joined}")
endfunction()

# rt_fuzzer(<name> SOURCES ... LIBS ...): libFuzzer target; seeds in fuzz/corpus/<name>.
function(rt_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT BUILD_FUZZERS)
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzzers)
endfunction()

# rt_benchmark(<name> SOURCES ... LIBS ...)
function(rt_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT BUILD_BENCHMARKS)
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endfunction()

# After every build, print the stripped size of what ships and check it
# against the budgets (cmake/SizeBudgets.cmake) of a release build for the
# router; cmake/SizeReport.cmake says what else fails it.
option(SIZE_BUDGETS "Fail a release build whose shipped binaries exceed their size budgets" ON)
function(rt_size_report)
  get_property(progs GLOBAL PROPERTY RT_PROGRAMS)
  set(files "")
  foreach(p ${progs})
    list(APPEND files $<TARGET_FILE:${p}>)
  endforeach()
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(arch aarch64)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
    set(arch armhf)
  else()
    set(arch ${CMAKE_SYSTEM_PROCESSOR})
  endif()
  set(budgets OFF)
  if(SIZE_BUDGETS AND RT_LEAN AND CMAKE_BUILD_TYPE MATCHES "^(Release|MinSizeRel)$")
    set(budgets ON)
  endif()
  # Zig's C++ runtime is libc++ with its own unwinder, not the libstdc++ of
  # OpenWrt's toolchain: the budgets and the runtime checks are about that
  # one, so a Zig build (musl) only reports.
  set(lean ${RT_LEAN})
  if(RT_ZIG_CC)
    set(budgets OFF)
    set(lean OFF)
  endif()
  if(files)
    list(JOIN files "|" joined)
    add_custom_target(size_report ALL
      COMMAND ${CMAKE_COMMAND} "-DFILES=${joined}" -DSTRIP=${CMAKE_STRIP} -DREADELF=${CMAKE_READELF}
              -DNM=${CMAKE_NM} -DARCH=${arch} -DLEAN=${lean} -DBUDGETS=${budgets}
              -P ${PROJECT_SOURCE_DIR}/cmake/SizeReport.cmake
      DEPENDS ${progs}
      VERBATIM)
  endif()
endfunction()
