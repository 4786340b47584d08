# 64-bit ARM router SoCs with musl, the C library of OpenWrt's images
# (scripts/musl-toolchain builds what it needs):
# cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-musl.cmake
set(MUSL_TRIPLET aarch64-linux-musl)
set(MUSL_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/musl.cmake)
