# The windows flavour's tests: GoogleTest cross-built from Debian's sources, and every test run
# under Wine (the toolchain's emulator) in a prefix of the build folder's own, which the
# wine_prefix fixture makes once. The user's ~/.wine is never used.
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

set(VORN_WINEPREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
# The serial tests' port: mapped in the registry to a link that they point at their pty. The
# missing port is beyond the ports Wine names. No other port exists in the prefix (make-prefix).
# COM12: a port number of two digits, as a USB adapter's often is.
set(VORN_WINE_PORT COM12)
set(VORN_WINE_MISSING_PORT COM300)
set(VORN_WINE_PORT_LINK ${CMAKE_BINARY_DIR}/wine-serial/com12)

add_test(NAME wine_prefix COMMAND ${CMAKE_CURRENT_LIST_DIR}/make-prefix
  ${CMAKE_CROSSCOMPILING_EMULATOR} ${VORN_WINEPREFIX} ${VORN_WINE_PORT} ${VORN_WINE_MISSING_PORT}
  ${VORN_WINE_PORT_LINK})
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 600)

function(vorn_wine_test name)
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine_prefix
    ENVIRONMENT "WINEPREFIX=${VORN_WINEPREFIX}")
endfunction()
