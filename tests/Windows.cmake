# The model and link test programs for Windows (tools/windows.sh builds them,
# tools/windows-test.sh runs them under Wine in a private network namespace).
# Included from tests/CMakeLists.txt instead of the rest of it.
find_package(GTest CONFIG REQUIRED)

add_library(veld72_test_support STATIC
    support/TestMain.cpp
    support/UdpCapture.cpp
    support/OscDecode.cpp)
target_include_directories(veld72_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR})
target_link_libraries(veld72_test_support PUBLIC veld72_core GTest::gtest GTest::gmock veld72_unit_core ws2_32)

# veld72_windows_tests (tests/windows): what only the Windows build must show,
# such as a parameter file saved byte for byte as the Linux build saves it.
# Left out on Windows, and why:
set(VELD72_WINDOWS_EXCLUDED_TESTS
    # starts the virtual unit as a child process and stops it with signals
    # (posix_spawn, SIGTERM, SIGUSR1); the unit itself runs under Wine in
    # tools/windows-test.sh, selected by the app and answering its polls
    ${CMAKE_CURRENT_SOURCE_DIR}/link/VirtualUnitTests.cpp)

foreach(layer model link windows)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${layer}/*Tests.cpp)
    list(REMOVE_ITEM sources ${VELD72_WINDOWS_EXCLUDED_TESTS})
    set(program veld72_${layer}_tests)
    add_executable(${program} ${sources})
    target_link_libraries(${program} PRIVATE veld72_test_support)
    # Under Wine the drive Z: is the machine's root folder.
    target_compile_definitions(${program} PRIVATE
        VELD72_SOURCE_DIR="Z:${CMAKE_SOURCE_DIR}"
        VELD72_BINARY_DIR="Z:${CMAKE_BINARY_DIR}")
    # The program prints to its console: a console program, unlike the app.
    set_target_properties(${program} PROPERTIES WIN32_EXECUTABLE OFF)
endforeach()
