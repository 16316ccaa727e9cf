# A recorded run played back from its replay prints the recorded run's frame
# and state lines frame for frame, and the playback does something: without the
# commands and choices the lines differ. COMMANDS is a command file (none when
# not given); OPTIONS the choices of the recorded run that change the game
# (mission type, computer players, the staging room's options), which the
# replay carries: the playback is given none of them, and is refused when
# given one. WORK is a scratch folder.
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

separate_arguments(OPTIONS)
set(command_args)
if(DEFINED COMMANDS)
  set(command_args --commands ${COMMANDS})
endif()
simrun(recorded --seed 11 --map ${MISSION} ${OPTIONS} ${command_args} --record ${WORK}/game.rpl)
simrun(plain --seed 11 --map ${MISSION})
simrun(replayed --replay ${WORK}/game.rpl)
if(OPTIONS)
  execute_process(COMMAND ${SIMRUN} --data ${DATA} --frames 1 --replay ${WORK}/game.rpl ${OPTIONS}
                  OUTPUT_QUIET ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 2)
    message(FATAL_ERROR "a replay given its choices again was not refused (${rc}): ${err}")
  endif()
endif()
if(NOT recorded STREQUAL replayed)
  file(WRITE ${WORK}/recorded.txt "${recorded}")
  file(WRITE ${WORK}/replayed.txt "${replayed}")
  message(FATAL_ERROR "the replay's frame lines differ from the recorded run's (see ${WORK})")
endif()
if(recorded STREQUAL plain)
  message(FATAL_ERROR "the commands and choices changed nothing: the test shows nothing")
endif()
string(REGEX MATCHALL "frame [0-9]+ " lines "${replayed}")
list(LENGTH lines count)
# A decided game stops at its end line, which the recorded run printed too.
if(NOT count EQUAL ${frames} AND NOT replayed MATCHES "\nend [0-9]+ ")
  message(FATAL_ERROR "the replay ran ${count} frames, not ${frames}")
endif()
