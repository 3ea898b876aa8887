# Conformance: the test262 suite beside the checkout (VORN_TEST262_DIR, or the
# VORN_TEST262 environment variable) against tests/test262/expectations.txt.
# Without the suite the runner prints one line and the test is skipped.
add_test(NAME vorn_js_engine_test262.conformance COMMAND js-test262)
set_tests_properties(vorn_js_engine_test262.conformance PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900)
