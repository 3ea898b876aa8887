# Front-end process tests: the committed Unicode tables match their
# generator, and the js-front tool prints tokens, trees and errors.
add_test(NAME vorn_js_engine_front.unicode_tables_current
  COMMAND python3 ${PROJECT_SOURCE_DIR}/scripts/gen-unicode-tables --check)
add_test(NAME vorn_js_engine_front.js_front_tool
  COMMAND sh -c "printf 'x = `a\${b}c` / 2' | \"$1\" --tokens - | grep -q '^4..8 TemplateHead' && printf 'a?.b.c' | \"$1\" - | grep -qx '(Program (Expression (Member (Member?. (Identifier a) b) c)))' && { printf 'a ?? b || c' | \"$1\" - >/dev/null; test $? -eq 1; }"
  js-front $<TARGET_FILE:js-front>)
set_tests_properties(vorn_js_engine_front.unicode_tables_current vorn_js_engine_front.js_front_tool PROPERTIES
  ENVIRONMENT "VORN_SOURCE_DIR=${PROJECT_SOURCE_DIR};VORN_BUILD_DIR=${PROJECT_BINARY_DIR};VORN_TEST_CACHE=${VORN_TEST_CACHE}"
  TIMEOUT 600)
