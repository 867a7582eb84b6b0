# Cross-building the 32-bit Windows programs with Debian's mingw-w64 (the posix thread model,
# which has std::thread and std::mutex).
#   cmake -S . -B build/win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(VRK_MINGW_TRIPLET i686-w64-mingw32)

set(CMAKE_C_COMPILER ${VRK_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VRK_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VRK_MINGW_TRIPLET}-windres)

# Libraries and headers come from the cross root only; programs (the build tools) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${VRK_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# SSE2 arithmetic, never the x87 stack: floats round as on x86-64, so both builds draw the
# same pictures.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
# The compiler's own runtime goes into the programs, so they import nothing but system DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")  # no symbols in what users get
