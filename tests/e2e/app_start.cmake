# The application's start: its command line, the display check and the per-user folder,
# as functions and as the built program run in private folders.
if(NOT TARGET vorn_app)
  return()
endif()

vorn_gtest(app_start_options_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_start_options_test.cpp
  LIBS vorn_app LABELS unit)
vorn_gtest(app_start_e2e_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_start_e2e_test.cpp
  LIBS vorn_sim vorn_child_process LABELS e2e)
target_compile_definitions(app_start_e2e_test PRIVATE VORN_APP_PATH="$<TARGET_FILE:vorn>"
  VORN_VERSION="${PROJECT_VERSION}")
add_dependencies(app_start_e2e_test vorn)
