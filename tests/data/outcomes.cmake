# What the demo command files show, checked: each case (map|command file|
# frame|lines) runs the file on its map (SIMRUN, runnable folder DATA) with
# the mission type and seed of its header, lists the objects after the frame
# (--list-objects-at) and expects each of the lines after the frame to begin a
# line of that listing.
set(cases
    # Shadow Step (a blink) and Dark Charm (a charm) of the Necromancer Kest.
    "Ashen Reach|spells|900|object 3 def=281 team=1 x=61 y=46 |object 11 def=10 team=1 ")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 map)
  list(GET fields 1 file)
  list(GET fields 2 frame)
  list(SUBLIST fields 3 -1 wanted)
  set(path "${DATA}/commands/${map} ${file}.txt")
  file(STRINGS "${path}" header REGEX "^# (type|seed): ")
  set(type 2)
  set(seed 1)
  foreach(line IN LISTS header)
    if(line MATCHES "^# type: ([0-9]+)")
      set(type ${CMAKE_MATCH_1})
    elseif(line MATCHES "^# seed: ([0-9]+)")
      set(seed ${CMAKE_MATCH_1})
    endif()
  endforeach()
  execute_process(COMMAND ${SIMRUN} --data ${DATA} --map "${DATA}/maps/${map}.bms" --type ${type} --seed ${seed}
                          --commands "${path}" --frames ${frame} --list-objects-at ${frame}
                  OUTPUT_QUIET ERROR_VARIABLE listing RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${map} ${file}: simrun ended with ${rc}: ${listing}")
  endif()
  foreach(line IN LISTS wanted)
    string(FIND "\n${listing}" "\n${line}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${map} ${file}: after frame ${frame} no object line begins \"${line}\":\n${listing}")
    endif()
  endforeach()
  message(STATUS "${map} ${file}: as expected after frame ${frame}")
endforeach()
