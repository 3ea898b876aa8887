# The js-front tool prints the resolver's coordinates of a sample script.
add_test(NAME vorn_js_engine_resolve.js_front_scopes
  COMMAND sh -c "\"$1\" --scopes \"$2/scopes.js\" | diff -u \"$2/scopes.expected\" -"
  js-front $<TARGET_FILE:js-front> ${CMAKE_CURRENT_SOURCE_DIR}/tests/resolve)
set_tests_properties(vorn_js_engine_resolve.js_front_scopes PROPERTIES
  ENVIRONMENT "VORN_SOURCE_DIR=${PROJECT_SOURCE_DIR};VORN_BUILD_DIR=${PROJECT_BINARY_DIR};VORN_TEST_CACHE=${VORN_TEST_CACHE}"
  TIMEOUT 600)
