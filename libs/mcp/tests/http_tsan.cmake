# The push hub and session table under concurrent pushes and readers, built
# once more under ThreadSanitizer as an executable of its own. The sources
# are compiled straight into it (not through vorn_mcp) so that no other
# sanitizer's flags reach it, whatever the rest of the tree is built with.
add_executable(vorn_mcp_push_hub_tsan_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/src/http/push_hub.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/http/session_table.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/http/push_hub_stress_test.cpp)
target_include_directories(vorn_mcp_push_hub_tsan_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/include)
target_link_libraries(vorn_mcp_push_hub_tsan_tests PRIVATE
  nlohmann_json::nlohmann_json Boost::headers Threads::Threads GTest::gtest GTest::gtest_main)
# Replace the directory-wide options (which may carry ASan) with TSan's.
set_property(TARGET vorn_mcp_push_hub_tsan_tests PROPERTY COMPILE_OPTIONS
  -Wall -Wextra -Wno-unused-parameter -Wno-tsan -fsanitize=thread -fno-omit-frame-pointer)
set_property(TARGET vorn_mcp_push_hub_tsan_tests PROPERTY LINK_OPTIONS -fsanitize=thread)
add_test(NAME vorn_mcp_push_hub_tsan COMMAND vorn_mcp_push_hub_tsan_tests)
set_tests_properties(vorn_mcp_push_hub_tsan PROPERTIES
  ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1" TIMEOUT 600)
