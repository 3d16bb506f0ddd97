# Qt Widgets tests on the offscreen platform, shared by the ui and e2e folders.
include_guard(GLOBAL)
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)

add_library(vorn_ui_support STATIC ${CMAKE_CURRENT_LIST_DIR}/support/ui_support.cpp)
target_include_directories(vorn_ui_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(vorn_ui_support PUBLIC vorn_app vorn_sim Qt6::Test PRIVATE vorn_warnings)

function(vorn_qtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE vorn_ui_support vorn_warnings ${ARG_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
