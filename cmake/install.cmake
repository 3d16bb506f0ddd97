# How `cmake --install` installs: to the GNU folders, with the programs stripped.
include(GNUInstallDirs)

if(VORN_INSTALL_STRIP)
  # The install rules of the folders below test this variable, and `cmake --install
  # --strip` sets it; this runs before them.
  install(CODE "if(NOT DEFINED CMAKE_INSTALL_DO_STRIP)\n  set(CMAKE_INSTALL_DO_STRIP TRUE)\nendif()")
endif()

if(WIN32)
  # A folder to copy to a Windows machine as it is: the programs (static, so nothing else
  # is needed), the licence and a short text on running them.
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/dist/windows/README.txt
    DESTINATION .)
endif()
