# Computer players on a demo map: a multiplayer game whose team 2 the
# computer plays ends with team 2's victory (team 1's human gives no
# commands), the frame, order and end lines are the same under every local
# setting, a game with no human team ends at the first server update, and
# a bad --computer is bad usage.
function(run out)
  execute_process(COMMAND ${SIMRUN} --data ${DATA} ${ARGN}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "simrun ${ARGN} failed (${rc}): ${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
  set(${out}_err "${err}" PARENT_SCOPE)
endfunction()

set(game --map ${MISSION} --type 3 --computer 2 --seed 7 --frames ${FRAMES} --trace-computer)
run(lines ${game})
string(REGEX MATCH "[^\n]+\n$" last "${lines}")
string(STRIP "${last}" last)
if(NOT last MATCHES "^end ([0-9]+) winners=2$")
  message(FATAL_ERROR "the computer's game did not end with winners=2 within ${FRAMES} frames: \"${last}\"")
endif()
if(NOT lines MATCHES "\norder [0-9]+ 2 Build ")
  message(FATAL_ERROR "the trace shows no Build order of team 2")
endif()
if(NOT lines_err MATCHES "computer 2 faction=[1-3] difficulty=2 personality=\"[A-Za-z ,]+\"")
  message(FATAL_ERROR "no computer line on standard error: ${lines_err}")
endif()
# Each upgrade is researched once: a building's own upgrade (kept by the
# building, not the team record) was once ordered at every upgrade turn,
# raising the building's rank past what the rank rule accepts.
string(REGEX MATCHALL "\norder [0-9]+ 2 Upgrade [^\n]* v1=[0-9]+" upgrades "${lines}")
set(seen "")
foreach(u IN LISTS upgrades)
  string(REGEX MATCH "v1=[0-9]+$" what "${u}")
  list(FIND seen "${what}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "team 2 ordered the upgrade ${what} twice")
  endif()
  list(APPEND seen ${what})
endforeach()
if(NOT seen MATCHES "v1=105")
  message(FATAL_ERROR "team 2 never ordered Stone Walls (105): ${seen}")
endif()
if(lines_err MATCHES "Illegal rank")
  message(FATAL_ERROR "a building's rank went out of range: ${lines_err}")
endif()
foreach(v "--local-team|2" "--crand-seed|99" "--render-every|3")
  string(REPLACE "|" ";" args "${v}")
  run(other ${game} ${args})
  if(NOT other STREQUAL lines)
    message(FATAL_ERROR "the lines differ with ${v}")
  endif()
endforeach()

# Two computer players on the four-team map, the humans of teams 1 and 4
# giving no commands: the game ends within 150,000 frames (seed 7 too: see
# tests/data/demogames.cmake).
run(four --map ${FOUR_WINDS} --type 3 --computer 2,3 --seed 8 --frames 150000)
string(REGEX MATCH "[^\n]+\n$" four_last "${four}")
if(NOT four_last MATCHES "^end [0-9]+ (none|winners=[0-9,]+)\n$")
  message(FATAL_ERROR "Four Winds with two computer players did not end: ${four_last}")
endif()

# Under the staging room's first game option (a playable team without
# buildings is out) seed 8 ends with team 2's victory too.
run(defeat --map ${MISSION} --type 3 --computer 2 --seed 8 --frames ${FRAMES} --building-defeat)
string(REGEX MATCH "[^\n]+\n$" defeat_last "${defeat}")
if(NOT defeat_last MATCHES "^end [0-9]+ winners=2\n$")
  message(FATAL_ERROR "seed 8 under --building-defeat did not end with winners=2: ${defeat_last}")
endif()

foreach(bad "--type|2" "--host|2")
  string(REPLACE "|" ";" args "${bad}")
  execute_process(COMMAND ${SIMRUN} --data ${DATA} --map ${MISSION} --frames 10 --building-defeat ${args}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE err)
  if(NOT rc EQUAL 2 OR NOT err MATCHES "simrun: --building-defeat is for a --type 3 game")
    message(FATAL_ERROR "--building-defeat with ${bad} gave ${rc}: ${err}")
  endif()
endforeach()

# No human team: the server rules end the game at their first update.
run(none --map ${MISSION} --type 3 --computer 1,2 --seed 7 --frames 200)
if(NOT none MATCHES "\nend 50 none\n$")
  message(FATAL_ERROR "a game of computers alone did not end at frame 50")
endif()

foreach(bad "3:7" "x" "2,2" "0" "16" "1:" "9")
  execute_process(COMMAND ${SIMRUN} --data ${DATA} --map ${MISSION} --type 3 --frames 10 --computer ${bad}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE err)
  if(NOT rc EQUAL 2 OR NOT err MATCHES "simrun: bad or incomplete option --computer")
    message(FATAL_ERROR "--computer ${bad} gave ${rc}: ${err}")
  endif()
endforeach()

# Saved and loaded: the computer players' words come back byte for byte.
file(MAKE_DIRECTORY ${WORK})
run(saved --map ${MISSION} --type 3 --computer 2 --seed 7 --frames 6000 --save-at 6000 --save ${WORK}/a.bms)
run(again --load ${WORK}/a.bms --frames 1 --save-at 6001 --save ${WORK}/b.bms)
foreach(f a b)
  file(READ ${WORK}/${f}.bms hex HEX)
  string(FIND "${hex}" "30304941" at)
  if(at LESS 0)
    message(FATAL_ERROR "${f}.bms holds no AI00 chunk")
  endif()
  string(SUBSTRING "${hex}" ${at} 2096 ai_${f})
endforeach()
if(NOT ai_a STREQUAL ai_b)
  message(FATAL_ERROR "the AI00 chunk changed across a save and a load")
endif()
string(SUBSTRING "${ai_a}" 48 2048 words)
if(words MATCHES "^0+$")
  message(FATAL_ERROR "the AI00 chunk holds no computer player's words")
endif()
# The loaded game's computer team is the computer's again, at its saved
# difficulty, and goes on giving orders; --computer with --load hands a
# further team over (a fresh player) and leaves the saved one its words.
run(resumed --load ${WORK}/a.bms --frames 3000 --trace-computer)
if(NOT resumed_err MATCHES "computer 2 faction=[1-3] difficulty=2 personality=\"[A-Za-z ,]+\"")
  message(FATAL_ERROR "the loaded game names no computer team 2: ${resumed_err}")
endif()
if(NOT resumed MATCHES "\norder [0-9]+ 2 [A-Za-z]+")
  message(FATAL_ERROR "the loaded game's computer team 2 gave no order in 3,000 frames")
endif()
string(REGEX MATCH "computer 2 [^\n]*" saved_line "${resumed_err}")
run(both --load ${WORK}/a.bms --frames 10 --computer 1:0,2:1)
if(NOT both_err MATCHES "computer 1 faction=[1-3] difficulty=0 ")
  message(FATAL_ERROR "--computer 1:0 with --load did not hand team 1 over: ${both_err}")
endif()
string(REPLACE "difficulty=2" "difficulty=1" saved_line_1 "${saved_line}")
if(NOT both_err MATCHES "${saved_line_1}")
  message(FATAL_ERROR "--computer 2:1 with --load changed more than team 2's difficulty: ${both_err}")
endif()
execute_process(COMMAND ${SIMRUN} --data ${DATA} --load ${WORK}/a.bms --frames 10 --computer 9
                RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR NOT err MATCHES "simrun: bad or incomplete option --computer")
  message(FATAL_ERROR "--computer 9 with --load gave ${rc}: ${err}")
endif()

string(STRIP "${four_last}" four_last)
string(STRIP "${defeat_last}" defeat_last)
message(STATUS "simrun: computer players: ${last}; Four Winds: ${four_last}; seed 8, building defeat: ${defeat_last}")
