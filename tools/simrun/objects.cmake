# The object lines of --list-objects and --list-objects-at, which scripts
# and command-file writers read:
#   object <id> def=<definition> team=<team> x=<x> y=<y> hp=<hit points> order=<order>
# on the demo map at the start, and the team-1 Kest's line while and after it
# walks to a cell. WORK is a scratch folder.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/walk.txt "5 1 MoveTo ids=2 x=40 y=40\n")

function(listing out)
  execute_process(COMMAND ${SIMRUN} --data ${DATA} --map ${MISSION} --seed 7 --commands ${WORK}/walk.txt ${ARGN}
                  OUTPUT_QUIET RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "simrun ${ARGN} failed (${rc}): ${err}")
  endif()
  set(${out} "${err}" PARENT_SCOPE)
endfunction()

function(expect_line text line)
  string(FIND "${text}" "${line}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "no line \"${line}\" in:\n${text}")
  endif()
endfunction()

# Every line of the start's listing has the form; the two Kests, a base, a
# mine, a harvester and a fighter are where the map puts them.
listing(start --frames 1 --list-objects)
string(REGEX MATCHALL "[^\n]+" lines "${start}")
set(objects 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^object ")
    if(NOT line MATCHES "^object [0-9]+ def=[0-9]+ team=[0-9]+ x=-?[0-9]+ y=-?[0-9]+ hp=-?[0-9]+ order=[A-Za-z]+$")
      message(FATAL_ERROR "an object line out of form: \"${line}\"")
    endif()
    math(EXPR objects "${objects} + 1")
  endif()
endforeach()
if(NOT objects EQUAL 16)
  message(FATAL_ERROR
          "${objects} object lines at the start, expected 16 (per team a Kest, a base, a mine, two harvesters and three fighters):\n${start}")
endif()
expect_line("${start}" "object 2 def=335 team=1 x=28 y=30 hp=367 order=Null")
expect_line("${start}" "object 6 def=214 team=2 x=108 y=106 hp=367 order=Null")
expect_line("${start}" "object 3 def=72 team=1 x=18 y=20 hp=1512 order=Null")
expect_line("${start}" "object 8 def=385 team=0 x=116 y=94 hp=5000 order=Null")
expect_line("${start}" "object 25 def=132 team=1 x=27 y=18 hp=100 order=Null")
expect_line("${start}" "object 34 def=23 team=2 x=114 y=106 hp=192 order=Null")

# Under way at frame 60 (the cell taken from the truncated position), done
# by frame 300: on the ordered cell, the order over.
listing(walking --frames 60 --list-objects-at 60)
if(NOT walking MATCHES "object 2 def=335 team=1 x=3[0-9] y=3[0-9] hp=367 order=MoveTo\n")
  message(FATAL_ERROR "the walking Kest's line:\n${walking}")
endif()
listing(arrived --frames 300 --list-objects-at 300)
expect_line("${arrived}" "object 2 def=335 team=1 x=40 y=40 hp=367 order=Null")
expect_line("${arrived}" "object 6 def=214 team=2 x=108 y=106 hp=367 order=Null")

# With both streams in one, the listing after frame 60 stands after that
# frame's line and before the next one's, whole lines each.
execute_process(COMMAND ${SIMRUN} --data ${DATA} --map ${MISSION} --seed 7 --commands ${WORK}/walk.txt --frames 62
                        --list-objects-at 60
                OUTPUT_VARIABLE both ERROR_VARIABLE both RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "simrun with both streams in one failed (${rc}): ${both}")
endif()
if(NOT both MATCHES "\nframe 60 [0-9A-F]+\n(object [^\n]+\n)+frame 61 [0-9A-F]+\n")
  message(FATAL_ERROR "the listing of frame 60 is not between the lines of frames 60 and 61:\n${both}")
endif()
message(STATUS "simrun: the object lines keep their form")
