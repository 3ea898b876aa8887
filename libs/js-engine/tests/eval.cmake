# Evaluator process tests: the differential corpus under js-run and node.
add_test(NAME vorn_js_engine_eval.corpus_matches_node
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/eval/corpus_diff.sh $<TARGET_FILE:js-run>
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/eval/corpus)
set_tests_properties(vorn_js_engine_eval.corpus_matches_node PROPERTIES
  ENVIRONMENT "VORN_SOURCE_DIR=${PROJECT_SOURCE_DIR};VORN_BUILD_DIR=${PROJECT_BINARY_DIR};VORN_TEST_CACHE=${VORN_TEST_CACHE};TZ=UTC"
  TIMEOUT 600 SKIP_RETURN_CODE 77)

# The generated number and BigInt differentials (written by node at test time).
add_test(NAME vorn_js_engine_eval.generated_numbers_match_node
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/eval/generated_diff.sh $<TARGET_FILE:js-run>
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/eval/generated)
set_tests_properties(vorn_js_engine_eval.generated_numbers_match_node PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900)
