# Conformance: the test262 suite beside the checkout (VORN_TEST262_DIR, or the
# VORN_TEST262 environment variable) against tests/test262/expectations.txt.
# Without the suite the runner prints one line and the test is skipped. The
# whole suite runs on the optimised build when there is one (VORN_OPT_DIR);
# under the sanitizers the whole suite takes about an hour of processor time,
# so there a fixed slice of it runs: each directory's first test and one in
# sixteen after it, which reaches every built-in and every statement kind.
# The runner takes every core the process may run on, so each run reserves
# every slot of ctest (a PROCESSORS above the parallel level counts as all of
# it): other tests then never share its cores, where the threads of a
# server's runs, scheduled below the rest, would wait behind it.
vorn_opt_file(vorn_js_test262_whole js-test262)
add_test(NAME vorn_js_engine_test262.conformance COMMAND ${vorn_js_test262_whole})
set_tests_properties(vorn_js_engine_test262.conformance PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 3600 COST 1000
  PROCESSORS 64)
if(VORN_OPT_DIR)
  add_test(NAME vorn_js_engine_test262.conformance_asan_slice COMMAND js-test262 --slice 16)
  set_tests_properties(vorn_js_engine_test262.conformance_asan_slice PROPERTIES
    SKIP_RETURN_CODE 77 TIMEOUT 3600 COST 900 PROCESSORS 64)
endif()

# The runner's own checks over a fixture of fake tests and scratch
# expectation files.
add_test(NAME vorn_js_engine_test262.runner_checks
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/test262/runner_check.sh $<TARGET_FILE:js-test262>
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/test262/fixture)
