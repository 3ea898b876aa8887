# scripts/setup's package lists by release and build kind, against a
# stand-in system (nothing is installed).
add_test(NAME vorn_setup_packages
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/setup/setup_packages.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(vorn_setup_packages PROPERTIES TIMEOUT 60)
