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
  # With Windows' line ends, so that Notepad before Windows 10 shows their lines.
  foreach(text LICENSE dist/windows/README.txt)
    get_filename_component(name ${text} NAME)
    configure_file(${PROJECT_SOURCE_DIR}/${text} ${PROJECT_BINARY_DIR}/crlf/${name} @ONLY
      NEWLINE_STYLE CRLF)
    install(FILES ${PROJECT_BINARY_DIR}/crlf/${name} DESTINATION .)
  endforeach()
endif()
