# Saving at frame SAVE_AT and loading the saved game gives the same frame
# checksums and full-state hashes as the run that was never interrupted, from
# the first team recount after the load on (the first frame after SAVE_AT that
# is a multiple of 50): until then the loaded teams carry the unit caps that a
# load sets on purpose, which the team part of the checksum reads. The frame
# numbers go on from the saved mission clock. The same saved game loaded a
# second time gives the same lines again, from its first frame.
#
# WORK is a scratch folder; MISSION the map to start from; COMMANDS the text
# of a command file or COMMAND_FILE a command file for it (the loaded run is
# fed the lines after SAVE_AT); FRAMES the frames of the whole run (200) and
# SAVE_AT the frame saved after (100); SEED the seed of the saving run (7);
# TYPE, when given, the mission type of the saving run (3: a multiplayer game,
# saved and loaded as one), which the loading run takes from the saved game
# without being told, and refuses to play as another type; COMPUTER, when
# given, the teams the computer plays (--computer; the loaded game gives them
# back to it by itself), whose orders are compared too; OPTIONS further
# options of the saving run (the staging room's choices, which the loaded
# game takes from the file); END, when given, a pattern the last line of
# both runs must match (a game decided after the load). A game that ends
# ends on the same frame with the same winners in both runs. LINES=state
# compares the state lines (and the end) alone.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
if(NOT DEFINED FRAMES)
  set(FRAMES 200)
endif()
if(NOT DEFINED SAVE_AT)
  set(SAVE_AT 100)
endif()
if(NOT DEFINED SEED)
  set(SEED 7)
endif()

set(command_args)
set(rest_args)
set(type_args)
if(DEFINED TYPE)
  set(type_args --type ${TYPE})
endif()
set(computer_args)
set(trace_args)
if(DEFINED COMPUTER)
  set(computer_args --computer ${COMPUTER})
  set(trace_args --trace-computer)
endif()
separate_arguments(OPTIONS)
if(DEFINED COMMANDS)
  file(WRITE ${WORK}/orders.txt "${COMMANDS}")
  set(COMMAND_FILE ${WORK}/orders.txt)
endif()
if(DEFINED COMMAND_FILE)
  set(command_args --commands ${COMMAND_FILE})
  # The orders still to come when the game was saved.
  file(STRINGS "${COMMAND_FILE}" lines)
  set(rest "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*([0-9]+)[ \t]")
      if(CMAKE_MATCH_1 GREATER SAVE_AT)
        string(APPEND rest "${line}\n")
      endif()
    endif()
  endforeach()
  file(WRITE ${WORK}/rest.txt "${rest}")
  set(rest_args --commands ${WORK}/rest.txt)
endif()

execute_process(COMMAND ${SIMRUN} --data ${DATA} --frames ${FRAMES} --seed ${SEED} --state-hash --map ${MISSION} ${type_args} ${command_args}
                        ${computer_args} ${trace_args} ${OPTIONS} --save-at ${SAVE_AT} --save ${WORK}/saved.bms
                OUTPUT_VARIABLE whole RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the saving run failed (${rc}): ${err}")
endif()
if(DEFINED SAVED)
  file(ARCHIVE_EXTRACT INPUT ${SAVED} DESTINATION ${WORK}/earlier)
  if(NOT EXISTS ${WORK}/earlier/saved.bms)
    message(FATAL_ERROR "${SAVED} holds no saved.bms")
  endif()
  file(COPY_FILE ${WORK}/earlier/saved.bms ${WORK}/saved.bms)
endif()
math(EXPR rest_frames "${FRAMES} - ${SAVE_AT}")
foreach(round 1 2)
  execute_process(COMMAND ${SIMRUN} --data ${DATA} --frames ${rest_frames} --seed ${SEED} --state-hash
                          --load ${WORK}/saved.bms ${rest_args} ${trace_args}
                  OUTPUT_VARIABLE loaded${round} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the loading run ${round} failed (${rc}): ${err}")
  endif()
endforeach()
if(NOT loaded1 STREQUAL loaded2)
  message(FATAL_ERROR "the same saved game loaded twice gives different lines")
endif()
if(DEFINED TYPE)
  if(TYPE EQUAL 3)
    set(other 2)
  else()
    set(other 3)
  endif()
  execute_process(COMMAND ${SIMRUN} --data ${DATA} --frames 1 --load ${WORK}/saved.bms --type ${other}
                  OUTPUT_VARIABLE out RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(rc EQUAL 0 OR NOT err MATCHES "does not match the saved game")
    message(FATAL_ERROR "a game saved as type ${TYPE} was not refused as type ${other} (${rc}): ${err}")
  endif()
endif()
# The end of a decided game: the same frame and winners.
foreach(run whole loaded1)
  string(REGEX MATCH "\nend [^\n]+" ${run}_end "\n${${run}}")
endforeach()
if(NOT whole_end STREQUAL loaded1_end)
  string(STRIP "${whole_end}" a)
  string(STRIP "${loaded1_end}" b)
  message(FATAL_ERROR "the loaded game ended with \"${b}\", the uninterrupted one with \"${a}\"")
endif()

# Both outputs from the first recount on.
math(EXPR recount "(${SAVE_AT} / 50 + 1) * 50")
if(recount GREATER FRAMES)
  message(FATAL_ERROR "no team recount after the save at ${SAVE_AT} within ${FRAMES} frames")
endif()
foreach(run whole loaded1)
  string(FIND "${${run}}" "frame ${recount} " at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the ${run} run printed no line for frame ${recount}")
  endif()
  string(SUBSTRING "${${run}}" ${at} -1 ${run}_tail)
endforeach()
if(LINES STREQUAL "state")
  foreach(run whole loaded1)
    string(REGEX REPLACE "(^|\n)frame [0-9]+ [0-9A-F]+" "" ${run}_tail "${${run}_tail}")
  endforeach()
endif()
string(REGEX MATCHALL "state [0-9]+ [0-9A-F]+" states "${loaded1_tail}")
math(EXPR expected "${FRAMES} - ${recount} + 1")
if(whole_end)
  # A decided game stops at its end line.
  string(REGEX MATCHALL "state [0-9]+ [0-9A-F]+" whole_states "${whole_tail}")
  list(LENGTH whole_states expected)
endif()
if(DEFINED END)
  foreach(run whole loaded1)
    string(REGEX MATCH "[^\n]+\n$" last "${${run}}")
    if(NOT last MATCHES "${END}")
      message(FATAL_ERROR "the ${run} run ended with \"${last}\", not ${END}")
    endif()
  endforeach()
endif()
list(LENGTH states n)
if(NOT n EQUAL expected)
  message(FATAL_ERROR "the loading run gave ${n} state lines from frame ${recount}, expected ${expected}")
endif()
if(NOT whole_tail STREQUAL loaded1_tail)
  string(REGEX MATCHALL "[a-z]+ [0-9]+ [0-9A-F]+" a "${whole_tail}")
  string(REGEX MATCHALL "[a-z]+ [0-9]+ [0-9A-F]+" b "${loaded1_tail}")
  list(LENGTH a count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    list(GET a ${i} x)
    list(GET b ${i} y)
    if(NOT x STREQUAL y)
      message(FATAL_ERROR "loaded: ${y}, uninterrupted: ${x}")
    endif()
  endforeach()
  message(FATAL_ERROR "after loading, the lines differ from the uninterrupted run")
endif()
message(STATUS "simrun: saved at ${SAVE_AT} and loaded, the game runs as the uninterrupted one from frame ${recount}")
