# cmake -DFILE=path -P drop_page_cache.cmake
#
# Writes FILE's pages out and drops them from the page cache, so that the
# next read of it fills the cache afresh (coreutils: `sync FILE`, then dd
# with `iflag=nocache count=0`, which drops the whole file's cached pages).
# Best effort: where either tool is missing or refuses, nothing changes.
if(NOT FILE OR NOT EXISTS "${FILE}")
  return()
endif()
find_program(VORN_SYNC_TOOL sync)
find_program(VORN_DD_TOOL dd)
if(NOT VORN_SYNC_TOOL OR NOT VORN_DD_TOOL)
  return()
endif()
execute_process(COMMAND "${VORN_SYNC_TOOL}" "${FILE}" RESULT_VARIABLE synced OUTPUT_QUIET ERROR_QUIET)
if(synced EQUAL 0)
  execute_process(COMMAND "${VORN_DD_TOOL}" "if=${FILE}" iflag=nocache count=0 status=none
                  OUTPUT_QUIET ERROR_QUIET)
endif()
