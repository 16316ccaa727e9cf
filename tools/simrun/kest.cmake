# --kest on the single-play skirmish "Reed Marsh.bms" (MISSION), data folder
# DATA: the map's hero placeholder (object 2, team 1, Quelmoor) becomes the
# Kest asked for, a Kest of another faction becomes the team faction's own
# fallback Kest, team 2's own Kest stays; and the option is refused where a
# setup takes its Kest from elsewhere.
foreach(pair 233:233 260:260 47:335)
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 kest)
  list(GET pair 1 made)
  execute_process(COMMAND ${SIMRUN} --data ${DATA} --map ${MISSION} --type 2 --kest ${kest} --frames 2
                          --list-objects-at 1
                  OUTPUT_VARIABLE text RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "simrun --kest ${kest} ended with ${rc}: ${err}")
  endif()
  if(NOT err MATCHES "\nobject 2 def=${made} team=1 ")
    message(FATAL_ERROR "--kest ${kest} did not become object 2:\n${err}")
  endif()
  if(NOT err MATCHES "\nobject 11 def=47 team=2 ")
    message(FATAL_ERROR "--kest ${kest} changed team 2's own Kest:\n${err}")
  endif()
endforeach()
foreach(bad "--type;3" "--load;${MISSION}" "--kest;0")
  if(bad MATCHES "^--load")
    set(args --load ${MISSION} --kest 233)
  elseif(bad STREQUAL "--kest;0")
    set(args --map ${MISSION} --kest 0)
  else()
    set(args --map ${MISSION} --type 3 --kest 233)
  endif()
  execute_process(COMMAND ${SIMRUN} --data ${DATA} ${args} --frames 2 RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(NOT rc EQUAL 2)
    message(FATAL_ERROR "simrun ${args} ended with ${rc}, not 2 (bad usage)")
  endif()
endforeach()
