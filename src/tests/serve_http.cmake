# `vorn serve` over HTTP: the official MCP TypeScript SDK client over
# Streamable HTTP and over HTTP+SSE, the HTTP+SSE flow driven with curl, and
# the MCP conformance suite. A script whose peer cannot be had exits 77,
# which ctest reports as skipped.
find_program(VORN_NODE node)
find_program(VORN_CURL curl)
set(vorn_serve_http_env
  "VORN_SOURCE_DIR=${PROJECT_SOURCE_DIR};VORN_BUILD_DIR=${PROJECT_BINARY_DIR};VORN_TEST_CACHE=${VORN_TEST_CACHE}")
if(VORN_NODE AND VORN_CURL)
  add_test(NAME vorn_serve_http_sdk_streamable
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/serve_http/sdk_streamable.sh $<TARGET_FILE:vorn>)
  set_tests_properties(vorn_serve_http_sdk_streamable PROPERTIES TIMEOUT 600 ENVIRONMENT "${vorn_serve_http_env}")
endif()
if(VORN_CURL)
  add_test(NAME vorn_serve_http_sse_curl
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/serve_http/sse_curl.sh $<TARGET_FILE:vorn>)
  set_tests_properties(vorn_serve_http_sse_curl PROPERTIES TIMEOUT 600 ENVIRONMENT "${vorn_serve_http_env}")
endif()
add_test(NAME vorn_serve_http_sdk_sse
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/serve_http/sdk_sse.sh $<TARGET_FILE:vorn>)
set_tests_properties(vorn_serve_http_sdk_sse PROPERTIES
  TIMEOUT 600 SKIP_RETURN_CODE 77 ENVIRONMENT "${vorn_serve_http_env}")
add_test(NAME vorn_serve_http_conformance
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/serve_http/conformance.sh $<TARGET_FILE:vorn>)
set_tests_properties(vorn_serve_http_conformance PROPERTIES
  TIMEOUT 900 COST 400 SKIP_RETURN_CODE 77 ENVIRONMENT "${vorn_serve_http_env}")
