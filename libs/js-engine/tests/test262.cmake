# Conformance: the test262 suite beside the checkout (VORN_TEST262_DIR, or the
# VORN_TEST262 environment variable) against tests/test262/expectations.txt.
# Without the suite the runner prints one line and the test is skipped. Under
# the sanitizers the whole suite takes about an hour of processor time.
add_test(NAME vorn_js_engine_test262.conformance COMMAND js-test262)
set_tests_properties(vorn_js_engine_test262.conformance PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 3600)

# The runner's own checks over a fixture of fake tests and scratch
# expectation files.
add_test(NAME vorn_js_engine_test262.runner_checks
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/test262/runner_check.sh $<TARGET_FILE:js-test262>
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/test262/fixture)
