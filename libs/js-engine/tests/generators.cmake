# Every script table of the engine's tests rerun with its statements inside a
# generator body, a yield before each (see check_scripts in script_table.hpp):
# whole on the optimised build when there is one (VORN_OPT_DIR), and then
# under the sanitizers a fixed quarter of each table executable's tests
# (gtest's first shard of four).
set(vorn_js_rerun_areas json stdobj collections eval_fn)
foreach(area ${vorn_js_rerun_areas})
  vorn_opt_file(exe vorn_js_engine_${area}_tests)
  add_test(NAME vorn_js_engine_generators.tables_rerun_${area} COMMAND ${exe})
  set_tests_properties(vorn_js_engine_generators.tables_rerun_${area} PROPERTIES
    ENVIRONMENT "VORN_RERUN_IN_GENERATOR=1" TIMEOUT 900 COST 400)
  if(VORN_OPT_DIR)
    add_test(NAME vorn_js_engine_generators.tables_rerun_${area}_asan_slice
             COMMAND $<TARGET_FILE:vorn_js_engine_${area}_tests>)
    set_tests_properties(vorn_js_engine_generators.tables_rerun_${area}_asan_slice PROPERTIES
      ENVIRONMENT "VORN_RERUN_IN_GENERATOR=1;GTEST_TOTAL_SHARDS=4;GTEST_SHARD_INDEX=0" TIMEOUT 900 COST 450)
  endif()
endforeach()
