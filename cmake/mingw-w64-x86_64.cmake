# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (packages mingw-w64
# and g++-mingw-w64-x86-64-posix; the posix flavour has std::thread):
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZENTREL_MINGW_TRIPLET x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${ZENTREL_MINGW_TRIPLET}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${ZENTREL_MINGW_TRIPLET}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${ZENTREL_MINGW_TRIPLET}-windres)

# Libraries and headers come from the MinGW tree only, never from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${ZENTREL_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One .exe that runs on a machine with nothing installed: the C and C++ runtimes
# and the thread library linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests and the programs' own checks run under Wine when it is there.
find_program(ZENTREL_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(ZENTREL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZENTREL_WINE})
endif()
