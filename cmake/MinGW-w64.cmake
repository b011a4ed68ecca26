# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (POSIX threads).
#   -DCMAKE_TOOLCHAIN_FILE=cmake/MinGW-w64.cmake [-DVELD72_WINDOWS_DEPS=<prefix>]
# VELD72_WINDOWS_DEPS is the prefix tools/windows.sh builds libpng, libjpeg,
# pugixml and GoogleTest into; libraries and packages are found only there
# and in the compiler's own root.
set(CMAKE_SYSTEM_NAME Windows)
# libjpeg-turbo's build chooses its code by the processor: it must be set.
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELD72_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELD72_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELD72_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${VELD72_MINGW}-windres)
set(CMAKE_AR ${VELD72_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${VELD72_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

# Passed on to try_compile projects too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELD72_WINDOWS_DEPS)
if(NOT VELD72_WINDOWS_DEPS AND DEFINED ENV{VELD72_WINDOWS_DEPS})
    set(VELD72_WINDOWS_DEPS $ENV{VELD72_WINDOWS_DEPS})
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${VELD72_MINGW} ${VELD72_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs built for Windows run here under Wine.
find_program(VELD72_WINE wine)
if(VELD72_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${VELD72_WINE})
endif()
