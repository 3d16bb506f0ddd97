# The Windows download, built with `cpack -G ZIP` in the windows flavour's build folder:
# vorn-<version>-win64.zip, the install folder (bin\vorn.exe, bin\vorn-serve.exe,
# bin\vorn-image.exe, LICENSE, README.txt) in one folder of that name.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME vorn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME vorn-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
include(CPack)
