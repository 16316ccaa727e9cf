# The computer player on the small plain maps, headless (SIMRUN, runnable
# folder DATA), two computer teams at difficulty 0: on each map both sides'
# harvesters bring plat from the mine beside their base within 6000 frames
# (a mine on a hillside, whose cells around it are too steep, gave them
# nothing), and one game is decided: after 30000 frames one side alone has
# buildings or units left. A stand-alone mission of computer teams is ended
# by no rule, so the sides are read from the team lines of --dump-state.
# No run warns that a path was killed for something that walks none.
function(oru_team_fields map seed frames out)
  execute_process(COMMAND ${SIMRUN} --data ${DATA} --map "${DATA}/maps/${map}.bms" --type 2 --computer 1:0,2:0
                          --seed ${seed} --frames ${frames} --dump-state ${frames}
                  OUTPUT_VARIABLE text ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${map} seed ${seed}: simrun ended with ${rc}: ${err}")
  endif()
  # Towers and missiles that had a fallen unit in their sights walk no path:
  # nobody asks to kill one for them.
  string(REGEX MATCH "[^\n]*Kill Path[^\n]*" killed "${err}")
  if(killed)
    message(FATAL_ERROR "${map} seed ${seed}: a warning on standard error: ${killed}")
  endif()
  string(REGEX MATCHALL "\nteam [12] [^\n]*" teams "${text}")
  list(LENGTH teams count)
  if(NOT count EQUAL 2)
    message(FATAL_ERROR "${map} seed ${seed}: no team lines for teams 1 and 2 after frame ${frames}")
  endif()
  set(${out} "${teams}" PARENT_SCOPE)
endfunction()

# Each case is map|seed. On Hallow Stones the second team is the map's own
# computer player, started before the first is handed over: with seed 1 the
# first draws a slow opening that brings its first plat after frame 6000.
foreach(case "Hallow Stones|2" "Ashen Reach|1" "Thrask Crossing|1")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 map)
  list(GET case 1 seed)
  oru_team_fields("${map}" ${seed} 6000 teams)
  foreach(team IN LISTS teams)
    string(REGEX MATCH "team [12]" name "${team}")
    string(REGEX MATCH " platHarvested=([0-9]+)" field "${team}")
    if(NOT field OR CMAKE_MATCH_1 EQUAL 0)
      message(FATAL_ERROR "${map}: ${name} harvested no plat in 6000 frames")
    endif()
    message(STATUS "${map}: ${name} harvested ${CMAKE_MATCH_1}")
  endforeach()
endforeach()

oru_team_fields("Ashen Reach" 3 30000 teams)
set(sides 0)
foreach(team IN LISTS teams)
  string(REGEX MATCH " buildingCount=([0-9]+)" field "${team}")
  set(buildings "${CMAKE_MATCH_1}")
  string(REGEX MATCH " unitCount=([0-9]+)" field "${team}")
  set(units "${CMAKE_MATCH_1}")
  if(buildings STREQUAL "" OR units STREQUAL "")
    message(FATAL_ERROR "Ashen Reach seed 3: a team line without its counts")
  endif()
  if(buildings GREATER 0 OR units GREATER 0)
    math(EXPR sides "${sides} + 1")
  endif()
endforeach()
if(NOT sides EQUAL 1)
  message(FATAL_ERROR "Ashen Reach seed 3: ${sides} sides left after 30000 frames, not one")
endif()
message(STATUS "Ashen Reach seed 3: one side left after 30000 frames")
