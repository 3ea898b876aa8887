# `cmake --install` of the built tree into a scratch prefix, then `vorn init`
# from the installed executable.
add_test(NAME vorn_install_init
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/install/install_init.sh ${PROJECT_BINARY_DIR})
set_tests_properties(vorn_install_init PROPERTIES TIMEOUT 300)
