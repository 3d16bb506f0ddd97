# The Debian package, built by scripts/package with `cpack -G DEB`: vorn_<version>_amd64.deb,
# its dependencies read from the shared libraries the programs link (dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${VORN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "hand a file to an embedded target over a serial line")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "vorn answers the request frames a target device sends over an RS-232 serial
line (probe, read a block at an offset, end) from a file held in memory, while
a window shows the progress. The port and its line settings are chosen in a
dialog and kept in config.ini.
.
The package holds the application with its menu entry, vorn-serve, which
serves a file from the command line, vorn-target, a simulated target for
trying either without hardware, and vorn-image, which makes the image a
target's loader takes from an ELF, Intel HEX or raw binary file.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Folders in the package as Debian has them, whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

include(CPack)
