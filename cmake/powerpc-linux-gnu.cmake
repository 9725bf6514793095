# The camera's CPU: 32-bit big-endian PowerPC, with the flags of a target that has a small
# C library and no C++ runtime. The application's libraries and their unit tests only;
# the tests run under qemu-ppc.
#   cmake -S . -B build-ppc -DCMAKE_TOOLCHAIN_FILE=cmake/powerpc-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR powerpc)

set(CMAKE_C_COMPILER powerpc-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER powerpc-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/powerpc-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No exceptions, no RTTI, no locked statics, no unwind tables, no position-independent
# code (nothing is loaded at a run-time address), sizes before speed.
set(plenvik_target_flags
    "-Os -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-asynchronous-unwind-tables -fno-pie")
set(CMAKE_C_FLAGS_INIT "${plenvik_target_flags}")
set(CMAKE_CXX_FLAGS_INIT "${plenvik_target_flags}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-no-pie")

# The test programs load the target's C and C++ libraries from Debian's cross sysroot.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-ppc -L /usr/powerpc-linux-gnu)
