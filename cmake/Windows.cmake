# Building for Windows with MinGW-w64 (cmake/MinGW-w64.cmake, tools/windows.sh).
# Debian's JUCE is repacked without its own zlib, libpng and libjpeg: they
# come from MinGW-w64's zlib and the prefix VELD72_WINDOWS_DEPS.
if(NOT MINGW)
    message(FATAL_ERROR "Windows builds are made with MinGW-w64: tools/windows.sh")
endif()
if(NOT VELD72_WINDOWS_DEPS OR NOT EXISTS ${VELD72_WINDOWS_DEPS}/include/jpeglib.h)
    message(FATAL_ERROR "VELD72_WINDOWS_DEPS must name the prefix tools/windows.sh builds the libraries into")
endif()

include_directories(SYSTEM ${VELD72_WINDOWS_DEPS}/include)
link_directories(${VELD72_WINDOWS_DEPS}/lib)

find_library(VELD72_PNG_LIBRARY NAMES png16 png libpng16_static REQUIRED)
find_library(VELD72_JPEG_LIBRARY NAMES jpeg REQUIRED)
find_library(VELD72_Z_LIBRARY NAMES z libz REQUIRED)
set(VELD72_WINDOWS_IMAGE_LIBRARIES ${VELD72_PNG_LIBRARY} ${VELD72_JPEG_LIBRARY} ${VELD72_Z_LIBRARY})

# jpeglib.h as the framework's loader needs it (see the header there).
set(VELD72_WINDOWS_JPEG_SHIM ${CMAKE_CURRENT_LIST_DIR}/mingw)

# Everything linked statically: the programs run without MinGW's DLLs beside them.
add_link_options(-static -static-libgcc -static-libstdc++)

# Windows 7 and later: GetAdaptersAddresses, inet_ntop, WSAPoll.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601)
