# Networked play, one process a peer on loopback, every datagram a peer
# sends dropped, duplicated or held back with probability 0.05:
# - three peers play the command file (each its own team's lines) and print
#   the same frame and state lines; none of their commands is refused;
# - the first joiner's replay plays back the same lines frame for frame;
# - the leader stops without a goodbye at QUIT_AT and the two others play on
#   to the end with the same lines, which agree with the leader's up to its
#   last frame.
# WORK is a scratch folder.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(play out)
  execute_process(COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/peers.sh ${SIMRUN} ${DATA} ${MISSION} ${COMMANDS} ${FRAMES}
                          ${WORK}/${out} ${ARGN}
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the peers of ${out} did not start (see ${WORK})")
  endif()
  foreach(peer host first second)
    file(READ ${WORK}/${out}-${peer}.rc code)
    string(STRIP "${code}" code)
    file(READ ${WORK}/${out}-${peer}.err err)
    if(NOT code EQUAL 0)
      message(FATAL_ERROR "${out}: the ${peer} peer failed (${code}): ${err}")
    endif()
    if(err MATCHES "refused")
      message(FATAL_ERROR "${out}: the ${peer} peer refused a command: ${err}")
    endif()
    if(NOT err MATCHES "slot [0-2] team [1-9]")
      message(FATAL_ERROR "${out}: the ${peer} peer said no slot and team: ${err}")
    endif()
    file(READ ${WORK}/${out}-${peer}.out text)
    set(${peer} "${text}" PARENT_SCOPE)
  endforeach()
endfunction()

function(expect_frames text count what)
  string(REGEX MATCHALL "frame [0-9]+ [0-9A-F]+\n" lines "${text}")
  list(LENGTH lines n)
  if(NOT n EQUAL ${count})
    message(FATAL_ERROR "${what} printed ${n} frame lines, not ${count} (see ${WORK})")
  endif()
endfunction()

play(together)
expect_frames("${host}" ${FRAMES} "the host")
if(NOT host STREQUAL first OR NOT host STREQUAL second)
  message(FATAL_ERROR "the three peers' frame lines differ (see ${WORK}/together-*.out)")
endif()

execute_process(COMMAND ${SIMRUN} --data ${DATA} --replay ${WORK}/together-first.rpl --frames ${FRAMES} --state-hash
                OUTPUT_VARIABLE replayed RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the networked game's replay did not play (${rc}): ${err}")
endif()
if(NOT replayed STREQUAL first)
  file(WRITE ${WORK}/replayed.out "${replayed}")
  message(FATAL_ERROR "the replay's frame lines differ from the recorded game's (see ${WORK}/replayed.out)")
endif()

play(leaderlost --quit-at ${QUIT_AT})
expect_frames("${host}" ${QUIT_AT} "the leader")
expect_frames("${first}" ${FRAMES} "the first joiner")
if(NOT first STREQUAL second)
  message(FATAL_ERROR "the two peers left differ (see ${WORK}/leaderlost-*.out)")
endif()
string(LENGTH "${host}" length)
string(SUBSTRING "${first}" 0 ${length} opening)
if(NOT opening STREQUAL host)
  message(FATAL_ERROR "the leader's lines differ from the others' before it stopped (see ${WORK})")
endif()
message(STATUS "three peers agreed on ${FRAMES} frames, the replay too; two went on after the leader stopped at ${QUIT_AT}")
