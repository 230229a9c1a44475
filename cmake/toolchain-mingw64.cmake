# Cross compilation for 64-bit Windows with mingw-w64. The -posix compilers are required:
# the default win32 thread model has no std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_quarn_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_quarn_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_quarn_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_quarn_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${_quarn_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Lets ctest and try_run start the .exe files through wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
