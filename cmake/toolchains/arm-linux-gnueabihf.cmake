# 32-bit ARM (ARMv7, hard float) router SoCs:
# cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CROSS_TRIPLET arm-linux-gnueabihf)
set(CROSS_QEMU_ARCH arm)
include(${CMAKE_CURRENT_LIST_DIR}/Debian-cross.cmake)
