# Evaluator process tests: the differential corpus under js-run and node, and
# the generated number and BigInt differentials (written by node at test
# time). Each runs whole on the optimised js-run when there is one
# (VORN_OPT_DIR), and then a fixed slice of it under the sanitizers: the
# first script of each family (the name up to its first "_") and one in three
# after it for the corpus, one in six for the generated scripts (each family
# of those is one generator's output).
set(vorn_eval_env
  "VORN_SOURCE_DIR=${PROJECT_SOURCE_DIR};VORN_BUILD_DIR=${PROJECT_BINARY_DIR};VORN_TEST_CACHE=${VORN_TEST_CACHE};TZ=UTC")
vorn_opt_file(vorn_js_run_whole js-run)
add_test(NAME vorn_js_engine_eval.corpus_matches_node
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/corpus_diff.sh ${vorn_js_run_whole}
          ${CMAKE_CURRENT_SOURCE_DIR}/tests)
set_tests_properties(vorn_js_engine_eval.corpus_matches_node PROPERTIES
  ENVIRONMENT "${vorn_eval_env}" TIMEOUT 600 SKIP_RETURN_CODE 77 COST 500)

add_test(NAME vorn_js_engine_eval.generated_numbers_match_node
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/generated_diff.sh ${vorn_js_run_whole}
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/number/generated)
set_tests_properties(vorn_js_engine_eval.generated_numbers_match_node PROPERTIES
  SKIP_RETURN_CODE 77 TIMEOUT 900 COST 500)

if(VORN_OPT_DIR)
  add_test(NAME vorn_js_engine_eval.corpus_asan_slice_matches_node
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/corpus_diff.sh $<TARGET_FILE:js-run>
            ${CMAKE_CURRENT_SOURCE_DIR}/tests 3)
  set_tests_properties(vorn_js_engine_eval.corpus_asan_slice_matches_node PROPERTIES
    ENVIRONMENT "${vorn_eval_env}" TIMEOUT 600 SKIP_RETURN_CODE 77 COST 600)
  add_test(NAME vorn_js_engine_eval.generated_numbers_asan_slice_match_node
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/generated_diff.sh $<TARGET_FILE:js-run>
            ${CMAKE_CURRENT_SOURCE_DIR}/tests/number/generated 6)
  set_tests_properties(vorn_js_engine_eval.generated_numbers_asan_slice_match_node PROPERTIES
    SKIP_RETURN_CODE 77 TIMEOUT 900 COST 600)
endif()
