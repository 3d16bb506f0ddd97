# The real windows, offscreen, against a simulated target on a pty linked as COM1.
if(NOT TARGET vorn_app)
  return()
endif()
include(${CMAKE_CURRENT_SOURCE_DIR}/../ui/vorn_qtest.cmake)

vorn_qtest(app_download_e2e_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_download_test.cpp
  LABELS e2e)
vorn_qtest(app_watcher_box_e2e_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_watcher_box_test.cpp
  LABELS "e2e;ui")
vorn_qtest(app_box_flood_e2e_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_box_flood_test.cpp
  LABELS "e2e;ui")
vorn_qtest(app_stalled_line_e2e_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_stalled_line_test.cpp
  LABELS "e2e;ui")
