# Tampered replays are refused before anything plays: a replay names its map
# as a follower does (a plain ".bms" name in the data folder's maps) and a
# mission type the game knows. A short recorded run is copied and one field of
# each copy changed in place; simrun --replay must end with exit code 1 and
# say why (the replay reader refuses a setup it would not play before simrun
# looks at the map). The untouched copy plays, so the refusals come from the
# changes.
# SIMRUN, DATA (the run folder) and WORK (a scratch folder) are given.
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(frames 20)

execute_process(COMMAND ${SIMRUN} --data ${DATA} --frames ${frames} --seed 3 --map "${DATA}/maps/Four Winds.bms"
                        --record ${WORK}/game.rpl
                OUTPUT_QUIET RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT EXISTS ${WORK}/game.rpl)
  message(FATAL_ERROR "the run to tamper with was not recorded (${rc}): ${err}")
endif()

# "NAME|OFFSET|BYTES (printf form)|EXIT CODE|WHAT STANDARD ERROR SAYS"; the
# setup follows the 32-byte header: the map's name (32 bytes) at 32, its
# folder (80 bytes) at 64, the flags at 144 and the mission type at 148.
set(cases
    "untouched|0||0|"
    "name outside the maps|32|../../x.bms\\000|1|Not a replay this program plays"
    "name not a map|32|notes.txt\\000|1|names no map in the data folder's maps"
    "folder outside the maps|64|..\\000|1|Not a replay this program plays"
    "absolute folder|64|/tmp\\000|1|Not a replay this program plays"
    "mission type far out|148|\\377\\377\\377\\177|1|Not a replay this program plays"
    "mission type negative|148|\\377\\377\\377\\377|1|Not a replay this program plays")
set(n 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 what)
  list(GET parts 1 offset)
  list(GET parts 2 bytes)
  list(GET parts 3 expected)
  list(GET parts 4 says)
  math(EXPR n "${n} + 1")
  set(copy ${WORK}/tampered-${n}.rpl)
  file(COPY_FILE ${WORK}/game.rpl ${copy})
  if(NOT bytes STREQUAL "")
    execute_process(COMMAND sh -c "printf '${bytes}' | dd of='${copy}' bs=1 seek=${offset} conv=notrunc 2>/dev/null"
                    RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${what}: the copy could not be changed")
    endif()
  endif()
  execute_process(COMMAND ${SIMRUN} --data ${DATA} --replay ${copy} --frames ${frames}
                  OUTPUT_QUIET RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL expected)
    message(FATAL_ERROR "${what}: simrun ended with ${rc}, not ${expected}: ${err}")
  endif()
  if(NOT says STREQUAL "" AND NOT err MATCHES "${says}")
    message(FATAL_ERROR "${what}: simrun did not say \"${says}\": ${err}")
  endif()
endforeach()
message(STATUS "every tampered replay was refused and the untouched one played")
