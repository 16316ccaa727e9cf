# Each demo aura does what its description says, measured on the demo map:
# a hero of the aura's definition is placed two cells from a probe unit of
# team 1 (MISSION's harvester PROBE), and after frame 60 the probe's
# attack-speed factor (factor[4] of --dump-state; above 1 strikes faster,
# below 1 slower) is read. An allied aura helps its friends and leaves its
# foes alone; a hostile one hinders its foes and leaves its friends alone.
set(at 60)  # factors are refreshed on a unit's staggered update, within 50 frames
# name | hero definition | hero's team | the probe's factor
set(cases
  "Rally Aura|214|1|1.10000002"
  "Rally Aura, an enemy's|214|2|1"
  "Battle Cry|335|1|1.14999998"
  "Battle Cry, an enemy's|335|2|1"
  "Dark Aura|281|2|0.899999976"
  "Dark Aura, a friend's|281|1|1")
foreach(c IN LISTS cases)
  string(REPLACE "|" ";" c "${c}")
  list(GET c 0 name)
  list(GET c 1 def)
  list(GET c 2 team)
  list(GET c 3 want)
  execute_process(COMMAND ${SIMRUN} --data ${DATA} --frames 70 --seed 7 --map ${MISSION} --dump-state ${at}
                          --test-place 1:${def}:${X}:${Y}:${team}
                  OUTPUT_VARIABLE text RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR err MATCHES "no object")
    message(FATAL_ERROR "${name}: simrun failed (${rc}): ${err}")
  endif()
  string(REGEX MATCH "\nobject ${PROBE} [^\n]*" probe "${text}")
  string(REGEX MATCH " factor\\[4\\]=[0-9.e+-]+" got "${probe}")
  if(NOT got STREQUAL " factor[4]=${want}")
    message(FATAL_ERROR "${name}: the probe's attack-speed factor is \"${got}\", not ${want}")
  endif()
endforeach()
message(STATUS "simrun: each aura helps its friends or hinders its foes as its description says")
