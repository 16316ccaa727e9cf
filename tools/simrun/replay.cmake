# A recorded run played back from its replay prints the recorded run's frame
# and state lines frame for frame, and the playback does something: without the
# commands the lines differ. WORK is a scratch folder.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(simrun out)
  execute_process(COMMAND ${SIMRUN} --data ${DATA} --frames ${frames} --state-hash ${ARGN}
                  OUTPUT_VARIABLE text RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "simrun ${ARGN} failed (${rc}): ${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

simrun(recorded --seed 11 --map ${MISSION} --commands ${COMMANDS} --record ${WORK}/game.rpl)
simrun(plain --seed 11 --map ${MISSION})
simrun(replayed --replay ${WORK}/game.rpl)
if(NOT recorded STREQUAL replayed)
  file(WRITE ${WORK}/recorded.txt "${recorded}")
  file(WRITE ${WORK}/replayed.txt "${replayed}")
  message(FATAL_ERROR "the replay's frame lines differ from the recorded run's (see ${WORK})")
endif()
if(recorded STREQUAL plain)
  message(FATAL_ERROR "the commands changed nothing: the test shows nothing")
endif()
string(REGEX MATCHALL "frame [0-9]+ " lines "${replayed}")
list(LENGTH lines count)
if(NOT count EQUAL ${frames})
  message(FATAL_ERROR "the replay ran ${count} frames, not ${frames}")
endif()
