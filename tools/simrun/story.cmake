# The single-play maps decide themselves by script, headless with the data
# folder DATA (maps under DATA/maps), scratch folder WORK: the first Quelmoor
# mission is won when the Kest (object 2) walks onto the pad (and the odd
# later ones, qm-3 tried), the second (and the even later ones, qm-12 tried)
# when three warriors leave through the exit pad (the Kest, which may not
# leave, walks with them), and each is lost when the Kest dies; in Reed Marsh
# the Kest's death is the defeat too. The Jevra Tessmund and Vossan Quorath
# missions follow the same rule with their own followers. The tutorial is
# neither won by walking onto its marker ahead of its steps (its first step
# wants a person's selection) nor ever lost: its Kest and its spearmen
# (objects 2 to 4) rise again when they fall, and stay.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/kest.txt "1 1 MoveTo ids=2 x=81 y=48\n")
file(WRITE ${WORK}/warriors.txt "1 1 MoveTo ids=2,3,4,5 x=81 y=48\n")
set(cases
    "tutorial/tutorial|--commands|${WORK}/kest.txt|none"
    "Quelmoor/qm-1|--commands|${WORK}/kest.txt|winners=1"
    "Quelmoor/qm-2|--commands|${WORK}/warriors.txt|winners=1"
    "Quelmoor/qm-2|--commands|${WORK}/kest.txt|none"
    "Quelmoor/qm-3|--commands|${WORK}/kest.txt|winners=1"
    "Quelmoor/qm-12|--commands|${WORK}/warriors.txt|winners=1"
    "Quelmoor/qm-12|--test-set-hit-points|100:2:-5|winners=2"
    "tutorial/tutorial|--test-set-hit-points|100:2:-5|none"
    "Quelmoor/qm-1|--test-set-hit-points|100:2:-5|winners=2"
    "Reed Marsh|--test-set-hit-points|100:2:-5|winners=2"
    "Jevra Tessmund/jt-1|--commands|${WORK}/kest.txt|winners=1"
    "Jevra Tessmund/jt-12|--commands|${WORK}/warriors.txt|winners=1"
    "Jevra Tessmund/jt-12|--test-set-hit-points|100:2:-5|winners=2"
    "Vossan Quorath/vq-1|--commands|${WORK}/kest.txt|winners=1"
    "Vossan Quorath/vq-2|--commands|${WORK}/warriors.txt|winners=1"
    "Vossan Quorath/vq-11|--test-set-hit-points|100:2:-5|winners=2")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 map)
  list(GET fields 1 option)
  list(GET fields 2 option_value)
  list(GET fields 3 expected)
  set(type 1)
  if(map STREQUAL "Reed Marsh")
    set(type 2)
  endif()
  execute_process(COMMAND ${SIMRUN} --data ${DATA} --map "${DATA}/maps/${map}.bms" --type ${type} ${option}
                          ${option_value} --frames 3000
                  OUTPUT_VARIABLE text RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "simrun on ${map} ended with ${rc}: ${err}")
  endif()
  string(REGEX MATCH "end [0-9]+ [^\n]*" ended "${text}")
  if(expected STREQUAL "none")
    if(ended)
      message(FATAL_ERROR "${map} with ${option} ${option_value} ended (${ended}); it should still run")
    endif()
  elseif(NOT ended MATCHES " ${expected}$")
    message(FATAL_ERROR "${map} with ${option} ${option_value} gave \"${ended}\", not ${expected}")
  endif()
endforeach()

# The tutorial's fallen rise again: the Kest or a spearman struck down at
# frame 100 is raised by its script and stands at the end as it stands
# when nobody falls.
execute_process(COMMAND ${SIMRUN} --data ${DATA} --map "${DATA}/maps/tutorial/tutorial.bms" --type 2 --frames 1500
                        --list-objects
                OUTPUT_VARIABLE unstruck ERROR_VARIABLE unstruck_err)
foreach(object 2 3)
  string(REGEX MATCH "object ${object} [^\n]*" standing "${unstruck}${unstruck_err}")
  execute_process(COMMAND ${SIMRUN} --data ${DATA} --map "${DATA}/maps/tutorial/tutorial.bms" --type 2
                          --test-set-hit-points 100:${object}:-5 --frames 1500 --list-objects --trace-scripts
                  OUTPUT_VARIABLE text RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "simrun on the tutorial ended with ${rc}: ${err}")
  endif()
  string(REGEX MATCH "object ${object} [^\n]*" after "${text}${err}")
  if(NOT "${text}${err}" MATCHES "action [0-9]+ script:[0-9]+ 4\\.36 ${object} " OR NOT after STREQUAL standing
     OR standing STREQUAL "")
    message(FATAL_ERROR "the tutorial's object ${object} did not rise again (\"${after}\", not \"${standing}\")")
  endif()
endforeach()
