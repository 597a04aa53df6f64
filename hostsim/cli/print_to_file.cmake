# Runs TOOL with ARG and keeps what it prints in OUT; a failure fails the build and leaves no OUT.
execute_process(COMMAND ${TOOL} ${ARG} OUTPUT_FILE ${OUT}.tmp RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  file(REMOVE ${OUT}.tmp)
  message(FATAL_ERROR "${TOOL} ${ARG} failed (${rc}): ${err}")
endif()
file(RENAME ${OUT}.tmp ${OUT})
