# Regular expressions: the generated exec differential against node (the
# generator writes its scripts at test time).
add_test(NAME vorn_js_engine_regexp.generated_exec_matches_node
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/generated_diff.sh $<TARGET_FILE:js-run>
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/regexp/generated)
set_tests_properties(vorn_js_engine_regexp.generated_exec_matches_node PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900)
