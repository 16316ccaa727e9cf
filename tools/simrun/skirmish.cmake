# A multiplayer game played to its end: the command file ends in the server
# rules' decision, and simrun's last line names the winners (WINNERS, as the
# line writes them) on the same frame under every local setting (this
# machine's team, C-library seed and drawing rate). FRAMES is more than the
# game needs: simrun stops at the decision.
function(last_line out)
  execute_process(COMMAND ${SIMRUN} --data ${DATA} --map ${MISSION} --type 3 --commands ${COMMANDS} --seed 7
                          --frames ${FRAMES} ${ARGN}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "simrun ${ARGN} failed (${rc}): ${err}")
  endif()
  string(REGEX MATCH "[^\n]+\n$" line "${text}")
  string(STRIP "${line}" line)
  set(${out} "${line}" PARENT_SCOPE)
endfunction()

last_line(end)
if(NOT end MATCHES "^end ([0-9]+) winners=${WINNERS}$")
  message(FATAL_ERROR "the game did not end with winners=${WINNERS} within ${FRAMES} frames: the last line is \"${end}\"")
endif()
set(decided ${CMAKE_MATCH_1})

foreach(v "--local-team|2" "--local-team|1|--crand-seed|12345" "--render-every|3|--local-team|2|--crand-seed|99"
          "--render-every|0")
  string(REPLACE "|" ";" args "${v}")
  last_line(other ${args})
  if(NOT other STREQUAL end)
    string(REPLACE "|" " " shown "${v}")
    message(FATAL_ERROR "the end differs with ${shown}: \"${other}\" against \"${end}\"")
  endif()
endforeach()
message(STATUS "simrun: ${end} under every local setting (decided on frame ${decided})")
