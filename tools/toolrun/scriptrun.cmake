# For the tools' CMake test scripts: run(EXPECTED_EXIT COMMAND...) runs a
# command in the scratch folder WORK, fails the test when its exit code is
# another, and leaves its standard output in `out`.
function(run expect_rc)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL expect_rc)
    message(FATAL_ERROR "${ARGN}: exit ${rc}, wanted ${expect_rc}: ${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()
