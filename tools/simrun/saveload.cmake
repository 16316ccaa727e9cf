# Saving at frame F and loading the saved game gives the same checksums for
# the frames after F as the run that was never interrupted. WORK is a scratch
# folder; MISSION the map to start from.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(frames 200)
set(save_at 100)

execute_process(COMMAND ${SIMRUN} --data ${DATA} --frames ${frames} --seed 7 --map ${MISSION}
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
