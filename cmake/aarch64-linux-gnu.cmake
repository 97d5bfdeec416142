# Cross-builds for 64-bit ARM Linux on Debian (g++-aarch64-linux-gnu), with
# the libraries the tools link from Debian's arm64 packages (multiarch,
# /usr/lib/aarch64-linux-gnu):
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
#         -DMORVELANTS_INTRO=OFF -DMORVELANTS_BENCHMARKS=OFF
# The programs and tests run under qemu-user as CTest's emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# pkg-config reads the target's .pc files only, never this machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} /)

# OSMesa draws with softpipe: llvmpipe's code generation under qemu took
# minutes for one small frame.
set(CMAKE_CROSSCOMPILING_EMULATOR env GALLIUM_DRIVER=softpipe qemu-aarch64 -L /usr/aarch64-linux-gnu)
