# Cross build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix).
#
# The posix thread model: with the win32 one GCC 12 has no std::mutex or std::thread, and
# GoogleTest does not build. Everything links statically (libstdc++, libgcc, winpthread), so
# each .exe runs without DLLs beside it and imports only the system's own.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(kavor_mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${kavor_mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${kavor_mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${kavor_mingw_triplet}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${kavor_mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
