# Cross-compiling for 64-bit Arm Linux with Debian's cross compiler
# (g++-aarch64-linux-gnu) against Debian's arm64 libraries (installed with
# dpkg's arm64 architecture, so they sit under /usr/lib/aarch64-linux-gnu).
# Programs built this way run here under qemu-user: CMake then runs the
# build's own tools (the map maker, say) through it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(ORU_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${ORU_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ORU_CROSS_TRIPLE}-g++)

# Headers and libraries of the target only; programs of the host.
set(CMAKE_FIND_ROOT_PATH /usr/${ORU_CROSS_TRIPLE})
set(CMAKE_LIBRARY_ARCHITECTURE ${ORU_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The multiarch folders are outside the cross root: search the host's root
# too, where only the arm64 libraries match this architecture's folder.
list(APPEND CMAKE_FIND_ROOT_PATH /)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${ORU_CROSS_TRIPLE}/pkgconfig:/usr/share/pkgconfig)

# The dynamic loader and C library of the target come from the cross root.
find_program(ORU_QEMU_AARCH64 qemu-aarch64)
if(ORU_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ORU_QEMU_AARCH64};-L;/usr/${ORU_CROSS_TRIPLE})
endif()
