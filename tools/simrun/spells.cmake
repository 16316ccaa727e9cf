# The demo spells cast by "Twin Fords spells.txt" really take effect, read
# from the object lines (see objects.cmake) of the run:
#   frame 200   team 1's Kest has called its spirit wolf, which guards it
#               (a summon, and the order it gives through the command queue),
#               and the fighter it gave Regrowth holds 130 hit points;
#   frame 1100  the Holy Smite of team 2's Kest has hurt team 1's Kest
#               before any blow is struck, and both casts are over.
# COMMANDS names the command file.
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

listing(early 200)
expect("${early}" "object [0-9]+ def=1157 team=1 x=[0-9]+ y=[0-9]+ hp=[0-9]+ order=Defend\n"
       "Call Wolf: a spirit wolf guarding its caster")
expect("${early}" "object 27 def=10 team=1 x=25 y=30 hp=130 order=Null\n" "Regrowth on fighter 27")

listing(smitten 1100)
expect("${smitten}" "object 2 def=335 team=1 x=[0-9]+ y=[0-9]+ hp=3[0-5][0-9] order=Null\n"
       "Holy Smite on team 1's Kest")
expect("${smitten}" "object 6 def=214 team=2 x=[0-9]+ y=[0-9]+ hp=367 order=Null\n"
       "team 2's Kest untouched, its cast over")
message(STATUS "simrun: the demo spells take effect")
