# Read by ctest after every test is registered (see src/CMakeLists.txt):
# the costs of the longest test cases (their seconds under the sanitizers on
# two cores) in executables that give their cases none, so that a fresh tree
# with no timings of its own starts them early and no long case is left
# running alone at the end of the run. Once ctest has timed a run it orders
# by its own figures.
foreach(entry
    vorn_js_engine_ceiling_tests.EnvironmentMemory.ClosureChainsCountTowardTheHeapCeiling=56
    vorn_mcp_http_tests.CurlWalk.BothTransportsAnswerTheStatusTable=56
    vorn_app_serve_tests.ServeProcess.EveryHostileScriptLeavesTheServerAnswering=43
    vorn_js_engine_ceiling_tests.NativeCost.LoopsOfBuildersListsAndResumptionsEndAtTheStepCeiling=42
    vorn_js_engine_front_tests.Hostile.LongLoopBuiltChainsParseDumpAndFree=35
    vorn_js_engine_number_tests.BigIntSteps.TheLargestDivisionAndTextStayWithinTheirBudget=34
    vorn_mcp_http_tests.HttpConnections.AnUnfinishedRequestHeaderIsCutOff=30
    vorn_js_engine_fuzz_tests.Fuzz.GeneratedProgramsComplete=27)
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 seconds)
  # A name that is not registered (the case was renamed) is passed over.
  set_tests_properties(${name} PROPERTIES COST ${seconds})
endforeach()
