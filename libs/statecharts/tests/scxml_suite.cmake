# The scxml-test-framework configuration tests, run by a small driver.
add_executable(vorn_statecharts_suite_runner ${CMAKE_CURRENT_LIST_DIR}/scxml_suite_runner.cc)
# GCC 12 reports std::function members of <regex>'s NFA states as maybe
# used uninitialised when it inlines the state copies (a fault of the
# compiler's flow analysis in libstdc++'s own code), so the warning is off
# for this file alone.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/scxml_suite_runner.cc PROPERTIES LANGUAGE CXX
  COMPILE_OPTIONS -Wno-maybe-uninitialized)
target_link_libraries(vorn_statecharts_suite_runner PRIVATE vorn_statecharts)
# A test driver, like the tests' own sources: -O0 under the sanitizers.
if(VORN_SANITIZE)
  target_compile_options(vorn_statecharts_suite_runner PRIVATE -O0)
endif()
add_test(NAME vorn_statecharts_scxml_suite
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/scxml_suite.sh $<TARGET_FILE:vorn_statecharts_suite_runner>
          ${CMAKE_CURRENT_LIST_DIR}/scxml_suite_expectations.txt)
set_tests_properties(vorn_statecharts_scxml_suite PROPERTIES TIMEOUT 600
  ENVIRONMENT "VORN_SOURCE_DIR=${PROJECT_SOURCE_DIR};VORN_BUILD_DIR=${PROJECT_BINARY_DIR};VORN_TEST_CACHE=${VORN_TEST_CACHE}")
