# tunebox_add_test(NAME SOURCES a.cpp b.cpp LIBS lib...)
# One GoogleTest binary per module, each case registered with CTest. Tests find the
# repository's fixtures in tests/data and Borland's sample tables, which the repository does
# not carry, where TUNEBOX_PARADOX_SAMPLES says (tests/support/test_data.h).
set(TUNEBOX_PARADOX_SAMPLES "${PROJECT_SOURCE_DIR}/../shared/paradox-samples" CACHE PATH
    "Folder of Borland's sample Paradox tables; the tests that read them are skipped without it")
function(tunebox_add_test name)
  if(NOT TUNEBOX_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    TUNEBOX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TUNEBOX_BINARY_DIR="${PROJECT_BINARY_DIR}"
    TUNEBOX_VERSION="${PROJECT_VERSION}"
    TUNEBOX_SAMPLE_DISCS="${TUNEBOX_SAMPLE_DISCS}"
    TUNEBOX_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    TUNEBOX_PARADOX_SAMPLES_DIR="${TUNEBOX_PARADOX_SAMPLES}")
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  set(sanitizer_environment)
  if(TUNEBOX_SANITIZE)
    # Inherited by the programs a test starts, as the journeys' tunebox.
    set(sanitizer_environment PROPERTIES ENVIRONMENT
        "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan_suppressions.txt")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${sanitizer_environment} ${T_PROPERTIES})
endfunction()
