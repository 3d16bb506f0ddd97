# The line goes away under the real windows: an adapter unplugged, a far side that hangs up.
if(NOT TARGET vorn_app)
  return()
endif()
include(${CMAKE_CURRENT_SOURCE_DIR}/../ui/vorn_qtest.cmake)

vorn_qtest(app_line_lost_e2e_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_line_lost_test.cpp
  LABELS e2e)
