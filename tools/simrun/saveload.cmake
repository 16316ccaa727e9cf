# Saving at frame F and loading the saved game gives the same checksums for
# the frames after F as the run that was never interrupted. WORK is a scratch
# folder; MISSION the map to start from, COMMANDS a command file for it.
# With AFTER_RECOUNT set only the lines from the first team recount after the
# load on are compared: until then the loaded teams carry the unit caps the
# deferred values set. The frame numbers go on from the saved mission clock.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(frames 200)
set(save_at 100)

set(command_args)
if(DEFINED COMMANDS)
  file(WRITE ${WORK}/orders.txt "${COMMANDS}")
  set(command_args --commands ${WORK}/orders.txt)
endif()
execute_process(COMMAND ${SIMRUN} --data ${DATA} --frames ${frames} --seed 7 --map ${MISSION} ${command_args}
                        --save-at ${save_at} --save ${WORK}/saved.bms
                OUTPUT_VARIABLE whole RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the saving run failed (${rc}): ${err}")
endif()
math(EXPR rest "${frames} - ${save_at}")
execute_process(COMMAND ${SIMRUN} --data ${DATA} --frames ${rest} --seed 7 --load ${WORK}/saved.bms
                OUTPUT_VARIABLE loaded RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the loading run failed (${rc}): ${err}")
endif()
if(AFTER_RECOUNT)
  string(REGEX MATCHALL "frame [0-9]+ [0-9A-F]+" whole_lines "${whole}")
  string(REGEX MATCHALL "frame [0-9]+ [0-9A-F]+" loaded_lines "${loaded}")
  list(LENGTH loaded_lines n)
  if(NOT n EQUAL rest)
    message(FATAL_ERROR "the loading run gave ${n} frame lines, expected ${rest}")
  endif()
  foreach(i RANGE 50 ${rest})
    if(i EQUAL rest)
      break()
    endif()
    math(EXPR j "${save_at} + ${i}")
    list(GET loaded_lines ${i} a)
    list(GET whole_lines ${j} b)
    if(NOT a STREQUAL b)
      message(FATAL_ERROR "loaded frame line ${i}: ${a}, uninterrupted line ${j}: ${b}")
    endif()
  endforeach()
  message(STATUS "simrun: after the first recount the loaded game runs as the uninterrupted one")
  return()
endif()
# The loaded run's lines must be the uninterrupted run's lines after the save.
string(FIND "${whole}" "frame ${save_at} " at)
string(SUBSTRING "${whole}" ${at} -1 tail)
string(FIND "${tail}" "\n" eol)
math(EXPR eol "${eol} + 1")
string(SUBSTRING "${tail}" ${eol} -1 after)
if(NOT loaded STREQUAL after)
  message(FATAL_ERROR "after loading, the checksums differ from the uninterrupted run")
endif()
message(STATUS "simrun: save at ${save_at} and load go on as if never interrupted")
