# The results of a decided mission, headless on "Cinder Gate.bms" (MISSION)
# with the data folder DATA, scratch folder WORK and the committed files
# under FIXTURES: "Cinder Gate win.txt" played as a stand-alone map prints
# the team result lines after the "end" line, and played as a story mission
# also the units it keeps, in their order; without commands the countdown's
# defeat keeps none.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(commands "${DATA}/commands/Cinder Gate win.txt")

function(results out)
  execute_process(COMMAND ${SIMRUN} --data ${DATA} --map ${MISSION} --frames 30000 --end-results ${ARGN}
                  OUTPUT_VARIABLE text RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "simrun ${ARGN} ended with ${rc}: ${err}")
  endif()
  string(REGEX REPLACE "frame [^\n]*\n" "" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

foreach(kind win story)
  if(kind MATCHES "^win$")
    results(got --commands ${commands})
  else()
    results(got --commands ${commands} --type 1)
  endif()
  file(READ "${FIXTURES}/Cinder Gate ${kind}.results" expected)
  if(NOT got STREQUAL expected)
    file(WRITE ${WORK}/got-${kind}.txt "${got}")
    message(FATAL_ERROR "the ${kind} results differ from ${FIXTURES}/Cinder Gate ${kind}.results (see ${WORK})")
  endif()
endforeach()

results(lost --type 1)
if(NOT lost MATCHES "^end [0-9]+ winners=2\nresult 1 allied=0 [^\n]*\nresult 2 allied=1 [^\n]*\n$")
  message(FATAL_ERROR "a story mission lost by the countdown printed:\n${lost}")
endif()
