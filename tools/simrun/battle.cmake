# A demo command file's battle runs to its end: at frame FRAMES none of the
# units LOSERS (ids, all standing at the start) has hit points left, while
# some of WINNERS still stand; and the object lines at the end are the same
# under every local setting (this machine's team, C-library seed and
# drawing rate). LOSERS and WINNERS are comma-separated.
function(listing out frames)
  execute_process(COMMAND ${SIMRUN} --data ${DATA} --map ${MISSION} --commands ${COMMANDS} --seed 7
                          --frames ${frames} --list-objects-at ${frames} ${ARGN}
                  OUTPUT_QUIET RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "simrun ${ARGN} failed (${rc}): ${err}")
  endif()
  string(REGEX MATCHALL "object [^\n]+\n" lines "${err}")
  string(JOIN "" text ${lines})
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The hit points on an id's line, or 0 without a line.
function(hit_points text id out)
  set(hp 0)
  if(text MATCHES "object ${id} def=[0-9]+ team=[0-9]+ x=-?[0-9]+ y=-?[0-9]+ hp=(-?[0-9]+) ")
    set(hp ${CMAKE_MATCH_1})
  endif()
  set(${out} ${hp} PARENT_SCOPE)
endfunction()

listing(start 1)
string(REPLACE "," ";" LOSERS "${LOSERS}")
string(REPLACE "," ";" WINNERS "${WINNERS}")
foreach(id IN LISTS LOSERS WINNERS)
  hit_points("${start}" ${id} hp)
  if(hp LESS_EQUAL 0)
    message(FATAL_ERROR "unit ${id} does not stand at the start:\n${start}")
  endif()
endforeach()

listing(end ${FRAMES})
foreach(id IN LISTS LOSERS)
  hit_points("${end}" ${id} hp)
  if(hp GREATER 0)
    message(FATAL_ERROR "unit ${id} of the losing side still stands at frame ${FRAMES}:\n${end}")
  endif()
endforeach()
set(standing 0)
foreach(id IN LISTS WINNERS)
  hit_points("${end}" ${id} hp)
  if(hp GREATER 0)
    math(EXPR standing "${standing} + 1")
  endif()
endforeach()
if(standing EQUAL 0)
  message(FATAL_ERROR "no unit of the winning side stands at frame ${FRAMES}:\n${end}")
endif()

foreach(v "--local-team|2" "--local-team|5" "--crand-seed|12345" "--render-every|3|--local-team|2|--crand-seed|99"
          "--render-every|0")
  string(REPLACE "|" ";" args "${v}")
  listing(other ${FRAMES} ${args})
  if(NOT other STREQUAL end)
    string(REPLACE "|" " " shown "${v}")
    message(FATAL_ERROR "the lines at frame ${FRAMES} differ with ${shown}:\n${other}against:\n${end}")
  endif()
endforeach()
message(STATUS "simrun: the losing side is dead by frame ${FRAMES}, ${standing} of the winners stand")
