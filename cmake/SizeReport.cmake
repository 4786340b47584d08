# The size report of what ships, run by the size_report target after every
# build: the stripped size of each binary, against its budget where the
# architecture has one (cmake/SizeBudgets.cmake). In a build for the router
# (LEAN) it also fails on what must not be in a shipped binary: a need for
# libstdc++.so; the exception runtime, which nothing in them can use; and a
# function-local static that needs run-time initialisation (built unguarded).
# Every size is printed before the report fails.
#
# It fails only where it can judge: budgets on and a strip tool that works.
# Otherwise (OpenWrt's CMake helpers pass CMAKE_STRIP=:, the feed turns the
# budgets off) each finding is a warning and sizes it could not strip are
# given unstripped.
#
# Variables: FILES (|-separated), STRIP, READELF, NM, ARCH (aarch64, armhf or
# another name, which has no budgets), LEAN, BUDGETS (ON/OFF).
string(REPLACE "|" ";" _files "${FILES}")
include(${CMAKE_CURRENT_LIST_DIR}/SizeBudgets.cmake)

set(_column -1)
if(ARCH STREQUAL "aarch64")
  set(_column 1)
elseif(ARCH STREQUAL "armhf")
  set(_column 2)
endif()

set(_failed "")
set(_gate ${BUDGETS})
foreach(f ${_files})
  get_filename_component(name ${f} NAME)
  set(tmp ${f}.stripped)
  set(rc "no strip tool")
  if(STRIP AND NOT STRIP STREQUAL ":")
    file(REMOVE ${tmp})
    execute_process(COMMAND ${STRIP} -o ${tmp} ${f} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  endif()
  if(rc EQUAL 0 AND EXISTS ${tmp})
    set(kind "stripped")
    file(SIZE ${tmp} size)
    file(REMOVE ${tmp})
  else()
    # Nothing to measure against the budgets: no verdict from this report.
    set(kind "unstripped")
    set(_gate OFF)
    list(APPEND _failed "${name}: could not be stripped with '${STRIP}' (${rc}), size not checked")
    file(SIZE ${f} size)
  endif()

  set(notes "")
  execute_process(COMMAND ${READELF} -d ${f} OUTPUT_VARIABLE dyn ERROR_QUIET)
  string(REGEX MATCHALL "Shared library: \\[[^]\n]*\\]" needed "${dyn}")
  list(TRANSFORM needed REPLACE "Shared library: \\[(.*)\\]" "\\1")
  list(JOIN needed " " needed)
  if(dyn MATCHES "libstdc\\+\\+")
    string(APPEND notes "  (needs libstdc++)")
    if(LEAN)
      list(APPEND _failed "${name} needs libstdc++.so")
    endif()
  endif()
  # The throw, unwind and demangle paths come in only through a libstdc++
  # member that platform/cxx_runtime.cpp does not replace.
  execute_process(COMMAND ${NM} -C ${f} OUTPUT_VARIABLE syms ERROR_QUIET)
  if(syms MATCHES "[ \n](__cxa_throw|_Unwind_RaiseException|__cxa_demangle)\n")
    string(APPEND notes "  (exception runtime: ${CMAKE_MATCH_1})")
    if(LEAN)
      list(APPEND _failed "${name} links the exception runtime (${CMAKE_MATCH_1})")
    endif()
  endif()
  # Built without thread-safe guards, a function-local static that needs
  # run-time initialisation races between the daemons' threads.
  if(LEAN AND syms MATCHES " guard variable for ([^\n]*)\n")
    list(APPEND _failed "${name}: function-local static with run-time initialisation, unguarded: ${CMAKE_MATCH_1}")
  endif()

  set(budget "")
  if(_column GREATER 0)
    list(FIND RT_SIZE_BUDGETS ${name} at)
    if(at GREATER -1)
      math(EXPR at "${at} + ${_column}")
      list(GET RT_SIZE_BUDGETS ${at} budget)
    endif()
  endif()
  math(EXPR tenths "(${size} * 10 + 512) / 1024")
  math(EXPR kib "${tenths} / 10")
  math(EXPR frac "${tenths} % 10")
  set(against "")
  if(budget AND kind STREQUAL "stripped")
    set(against " of ${budget}")
    math(EXPR limit "${budget} * 1024")
    if(size GREATER limit AND BUDGETS)
      string(PREPEND notes "  OVER BUDGET")
      list(APPEND _failed "${name} is ${kib}.${frac} KiB, over its ${ARCH} budget of ${budget} KiB")
    endif()
  endif()
  message(STATUS "${kind} size ${name}: ${size} bytes, ${kib}.${frac}${against} KiB; needs ${needed}${notes}")
endforeach()

if(_failed)
  list(JOIN _failed "\n  " text)
  if(_gate)
    message(FATAL_ERROR "size report:\n  ${text}")
  endif()
  message(WARNING "size report (not checked: budgets off or no strip):\n  ${text}")
endif()
