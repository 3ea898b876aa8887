# run_code over MCP: the official MCP TypeScript SDK client against
# `vorn serve` over stdio, with ordinary and hostile scripts.
find_program(VORN_NODE node)
if(VORN_NODE)
  add_test(NAME vorn_run_code_sdk_stdio
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/run_code/sdk_run_code.sh $<TARGET_FILE:vorn>)
  set_tests_properties(vorn_run_code_sdk_stdio PROPERTIES
    TIMEOUT 900 COST 700
    ENVIRONMENT "VORN_SOURCE_DIR=${PROJECT_SOURCE_DIR};VORN_BUILD_DIR=${PROJECT_BINARY_DIR};VORN_TEST_CACHE=${VORN_TEST_CACHE}")
endif()
