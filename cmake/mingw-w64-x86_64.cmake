# The same programs as 64-bit Windows programs. The product is the 32-bit build; this one lets
# the Wine tests run on machines whose kernel runs no 32-bit programs (no wine32 there).
#   cmake -S . -B build/win64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(VRK_MINGW_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${VRK_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VRK_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VRK_MINGW_TRIPLET}-windres)

# Libraries and headers come from the cross root only; programs (the build tools) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${VRK_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's own runtime goes into the programs, so they import nothing but system DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")  # no symbols in what users get
