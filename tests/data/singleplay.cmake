# Every skirmish map the quick mission screen offers, played alone (SIMRUN,
# runnable folder DATA, mission type 2; Cinder Gate, a mission whose foe its
# scripts lead, is left to them): the person has one team, team 1, whose hero
# placeholder is the first of the map and so the one the Kest screen reads;
# the Kest chosen there (--kest, as the screen puts it into the setup) is
# that team's Kest at the start, and every foe is a computer player that
# gives orders. Each case is map|Kest chosen (- when the map places its own
# Kest)|the Kest team 1 has|the foe teams.
set(cases
    "Twin Fords|233|233|2"
    "Twin Fords|348|348|2"
    "Hallow Stones|-|214|2"
    "Reed Marsh|260|260|2")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 map)
  list(GET fields 1 kest)
  list(GET fields 2 want)
  list(GET fields 3 foes)
  set(kest_args)
  if(NOT kest STREQUAL "-")
    set(kest_args --kest ${kest})
  endif()
  execute_process(COMMAND ${SIMRUN} --data ${DATA} --map "${DATA}/maps/${map}.bms" --type 2 ${kest_args} --seed 1
                          --frames 1500 --list-objects-at 1 --trace-computer
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${map}: simrun ended with ${rc}: ${err}")
  endif()
  if(NOT err MATCHES "\nobject [0-9]+ def=${want} team=1 ")
    message(FATAL_ERROR "${map}: team 1 has no Kest of definition ${want} at the start:\n${err}")
  endif()
  if(err MATCHES "(^|\n)computer 1 ")
    message(FATAL_ERROR "${map}: the person's team 1 went to the computer player")
  endif()
  string(REPLACE "," ";" foes "${foes}")
  foreach(foe IN LISTS foes)
    if(NOT err MATCHES "(^|\n)computer ${foe} ")
      message(FATAL_ERROR "${map}: foe team ${foe} is no computer player:\n${err}")
    endif()
    if(NOT out MATCHES "\norder [0-9]+ ${foe} ")
      message(FATAL_ERROR "${map}: foe team ${foe} gave no order in 1500 frames")
    endif()
  endforeach()
  message(STATUS "${map}: Kest ${want} on team 1, computer foes ${foes}")
endforeach()
