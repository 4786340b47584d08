# x86_64 with musl, run natively (scripts/musl-toolchain builds what it needs):
# cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-linux-musl.cmake
set(MUSL_TRIPLET x86_64-linux-musl)
set(MUSL_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/musl.cmake)
