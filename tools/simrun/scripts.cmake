# The demo mission's scripts, run headless on "Cinder Gate.bms" (MISSION)
# with the data folder DATA, scratch folder WORK and committed files under
# FIXTURES:
# - --list-scripts prints the committed listing;
# - "Cinder Gate win.txt" ends with team 1's victory, and its trace and frame
#   lines are the committed ones, whatever this machine's team, C-library
#   seed or drawing rate, and in a replay of the recorded run;
# - without commands the two-minute countdown ends it with team 2's victory;
# - "Cinder Gate skip.txt" skips the opening at frame 60: the state actions
#   run, the camera moves and dialogue lines after it do not;
# - saving during the cinematic is refused; a game saved after it keeps its
#   scripts' flags, pads and mission flags, and still ends in victory.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(win "${DATA}/commands/Cinder Gate win.txt")
set(skip "${DATA}/commands/Cinder Gate skip.txt")

function(simrun out expect_rc)
  execute_process(COMMAND ${SIMRUN} --data ${DATA} ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE rc
                  ERROR_VARIABLE err)
  if(NOT rc EQUAL ${expect_rc})
    message(FATAL_ERROR "simrun ${ARGN} ended with ${rc}, not ${expect_rc}: ${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
  set(${out}_err "${err}" PARENT_SCOPE)
endfunction()

function(same a b what)
  if(NOT "${a}" STREQUAL "${b}")
    file(WRITE ${WORK}/expected.txt "${a}")
    file(WRITE ${WORK}/got.txt "${b}")
    message(FATAL_ERROR "${what} differ (see ${WORK}/expected.txt and got.txt)")
  endif()
endfunction()

function(expect text pattern why)
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "${why}: nothing matches \"${pattern}\" in:\n${text}")
  endif()
endfunction()

function(refuse text pattern why)
  if(text MATCHES "${pattern}")
    message(FATAL_ERROR "${why}: \"${pattern}\" found in:\n${text}")
  endif()
endfunction()

# The listing.
simrun(listing 0 --map ${MISSION} --list-scripts)
file(READ "${FIXTURES}/Cinder Gate scripts.txt" committed)
same("${committed}" "${listing}" "the script listing and the committed one")
simrun(missing 1 --map ${WORK}/none.bms --list-scripts)

# Victory, its lines, and their independence of what is only this machine's.
simrun(won 0 --map ${MISSION} --frames 7000 --trace-scripts --commands ${win} --record ${WORK}/win.rpl)
expect("${won}" "\nend [0-9]+ winners=1\n$" "the win commands end in team 1's victory")
file(READ "${FIXTURES}/Cinder Gate win.frames" committed)
same("${committed}" "${won}" "the traced win run and the committed one")
foreach(local "--local-team;2" "--crand-seed;5" "--render-every;7")
  simrun(other 0 --map ${MISSION} --frames 7000 --trace-scripts --commands ${win} ${local})
  same("${won}" "${other}" "the traced win run under ${local}")
endforeach()
simrun(replayed 0 --replay ${WORK}/win.rpl --frames 7000 --trace-scripts)
same("${won}" "${replayed}" "the traced win run and its replay")

# The countdown.
simrun(dusk 0 --map ${MISSION} --frames 7000 --trace-scripts)
expect("${dusk}" "\nend [0-9]+ winners=2\n$" "the countdown ends in team 2's victory")
expect("${dusk}" "action [0-9]+ script:6 1\\.0 2 15" "the dusk script decides")

# The skip.
simrun(skipped 0 --map ${MISSION} --frames 400 --trace-scripts --commands ${skip})
expect("${skipped}" "cinematic 60 1 skip\naction 60 cinematic:1 2\\.4 1 200 0 0\naction 60 cinematic:1 11\\.14 0 120 90 0\ncinematic 60 1 end\n"
       "the skip runs the plat change and the flagged zoom, then ends")
refuse("${skipped}" "dialogue" "no dialogue line after the skip")
refuse("${skipped}" "11\\.13 0 1400 4800 1600" "no camera move after the skip")

# Saving: refused in the cinematic, kept after it.
simrun(refused 1 --map ${MISSION} --frames 100 --save-at 50 --save ${WORK}/igc.bms)
expect("${refused_err}" "Can not save durring an IGC" "saving in the cinematic")
simrun(saved 0 --map ${MISSION} --frames 700 --commands ${win} --save-at 700 --save ${WORK}/gate.bms)
simrun(kept 0 --load ${WORK}/gate.bms --list-scripts)
expect("${kept}" "script 1 delay=0 flags=0xc \"Orders\"" "the orders script stays executed")
expect("${kept}" "script 2 delay=0 flags=0xc \"Gate reached\"" "the gate script stays executed")
simrun(resumed 0 --load ${WORK}/gate.bms --frames 3000 --trace-scripts)
refuse("${resumed}" "script [0-9]+ [12] triggered" "no script fires twice after the load")
expect("${resumed}" "\nend [0-9]+ winners=1\n$" "the loaded game keeps its mission flag and ends in victory")
string(REGEX MATCH "\nend [^\n]+\n$" won_end "${won}")
string(REGEX MATCH "\nend [^\n]+\n$" resumed_end "${resumed}")
if(NOT won_end STREQUAL resumed_end)
  message(FATAL_ERROR "the loaded game ended with ${resumed_end}, the uninterrupted one with ${won_end}")
endif()
message(STATUS "simrun: the Cinder Gate scripts list, win, lose, skip and save as committed")
