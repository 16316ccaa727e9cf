# The demo spells cast by a demo command file really take effect, read
# from the object lines (see objects.cmake) of the run. "Twin Fords
# spells.txt":
#   frame 200   team 1's Kest has called its spirit wolf, which guards it
#               (a summon, and the order it gives through the command queue),
#               and the fighter it gave Regrowth holds 130 hit points;
#   frame 1100  the Holy Smite of team 2's Kest has hurt team 1's Kest
#               before any blow is struck, and both casts are over.
# "Hallow Stones spells.txt":
#   frame 700   team 1's Knight has fallen and its Kest walks to raise it;
#   frame 890   the Knight stands again with half its 280 hit points.
# MISSION names the map and COMMANDS the command file.
function(listing out frame)
  execute_process(COMMAND ${SIMRUN} --data ${DATA} --map ${MISSION} --seed 7 --commands ${COMMANDS}
                          --frames ${frame} --list-objects-at ${frame}
                  OUTPUT_QUIET RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "simrun --frames ${frame} failed (${rc}): ${err}")
  endif()
  set(${out} "${err}" PARENT_SCOPE)
endfunction()

function(expect text pattern why)
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "${why}: no line matching \"${pattern}\" in:\n${text}")
  endif()
endfunction()

get_filename_component(file "${COMMANDS}" NAME_WE)
if(file STREQUAL "Twin Fords spells")
  listing(early 200)
  expect("${early}" "object [0-9]+ def=1157 team=1 x=[0-9]+ y=[0-9]+ hp=[0-9]+ order=Defend\n"
         "Call Wolf: a spirit wolf guarding its caster")
  expect("${early}" "object 27 def=10 team=1 x=25 y=30 hp=130 order=Null\n" "Regrowth on fighter 27")

  listing(smitten 1100)
  expect("${smitten}" "object 2 def=335 team=1 x=[0-9]+ y=[0-9]+ hp=3[0-5][0-9] order=Null\n"
         "Holy Smite on team 1's Kest")
  expect("${smitten}" "object 6 def=214 team=2 x=[0-9]+ y=[0-9]+ hp=367 order=Null\n"
         "team 2's Kest untouched, its cast over")
elseif(file STREQUAL "Hallow Stones spells")
  listing(fallen 700)
  expect("${fallen}" "object 4 def=26 team=1 x=[0-9]+ y=[0-9]+ hp=0 order=Null\n" "the Knight has fallen")
  expect("${fallen}" "object 3 def=214 team=1 x=[0-9]+ y=[0-9]+ hp=[0-9]+ order=Special\n"
         "the Kest walks to raise it")
  listing(raised 890)
  expect("${raised}" "object 4 def=26 team=1 x=[0-9]+ y=[0-9]+ hp=140 order=Null\n"
         "Resurrect: the Knight stands with half its hit points")
else()
  message(FATAL_ERROR "no expectations for the command file ${COMMANDS}")
endif()
message(STATUS "simrun: the demo spells of ${file} take effect")
