# tunebox_add_test(NAME SOURCES a.cpp b.cpp LIBS lib...)
# One GoogleTest binary per module, each case registered with CTest.
function(tunebox_add_test name)
  if(NOT TUNEBOX_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  find_package(GTest REQUIRED)
  include(GoogleTest)
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    TUNEBOX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TUNEBOX_BINARY_DIR="${PROJECT_BINARY_DIR}"
    TUNEBOX_SHARED_DIR="${PROJECT_SOURCE_DIR}/../shared")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${T_PROPERTIES})
endfunction()
