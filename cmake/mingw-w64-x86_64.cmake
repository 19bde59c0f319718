# Cross-compiles the native 64-bit Windows programs with MinGW-w64 (Debian's
# g++-mingw-w64-x86-64-posix): posix threads, so std::thread and std::mutex
# work. Tests run under Wine through the emulator below.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SPOOLHUB_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SPOOLHUB_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SPOOLHUB_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${SPOOLHUB_MINGW_TRIPLET}-windres)

# Headers and libraries of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${SPOOLHUB_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One exe that imports only system DLLs: no libstdc++/libgcc/winpthread DLLs
# to ship beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
