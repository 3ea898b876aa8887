# Every script table of the engine's tests rerun with its statements inside a
# generator body, a yield before each (see check_scripts in script_table.hpp).
foreach(area json stdobj collections eval_fn)
  add_test(NAME vorn_js_engine_generators.tables_rerun_${area} COMMAND $<TARGET_FILE:vorn_js_engine_${area}_tests>)
  set_tests_properties(vorn_js_engine_generators.tables_rerun_${area} PROPERTIES
    ENVIRONMENT "VORN_RERUN_IN_GENERATOR=1" TIMEOUT 900)
endforeach()
