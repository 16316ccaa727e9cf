# A command file changes the run, and the same file gives the same run again;
# a bad line is refused with its line number. WORK is a scratch folder.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(frames 300)
set(mission_args)
if(DEFINED MISSION)
  set(mission_args --map ${MISSION})
endif()

function(simrun out)
  execute_process(COMMAND ${SIMRUN} --data ${DATA} --frames ${frames} --seed 7 --state-hash ${mission_args} ${ARGN}
                  OUTPUT_VARIABLE text RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "simrun ${ARGN} failed (${rc}): ${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

if(DEFINED MISSION)
  # The demo map's two Kests (ids 2 and 6) walk toward each other.
  file(WRITE ${WORK}/orders.txt
"5 1 MoveTo ids=2 x=40 y=40
40 2 MoveTo ids=6 x=90 y=90   # the other team
60 1 StandFirm ids=2 queued
")
else()
  file(WRITE ${WORK}/orders.txt
"# Team 1 sends three units east, then one of them north.
5 1 MoveTo ids=4,5,6 x=60 y=60
40 1 MoveTo ids=4 x=30 y=90 queued   # after the first order
60 2 StandFirm ids=45,46
")
endif()
simrun(plain)
simrun(ordered --commands ${WORK}/orders.txt)
simrun(again --commands ${WORK}/orders.txt)
if(plain STREQUAL ordered)
  message(FATAL_ERROR "the command file changed nothing")
endif()
if(NOT ordered STREQUAL again)
  message(FATAL_ERROR "the same command file gave different checksums")
endif()
# Up to the first command's frame nothing differs.
string(REGEX MATCH "frame 5 [0-9A-F]+" plain5 "${plain}")
string(REGEX MATCH "frame 5 [0-9A-F]+" ordered5 "${ordered}")
string(REGEX MATCH "frame 4 [0-9A-F]+" plain4 "${plain}")
string(REGEX MATCH "frame 4 [0-9A-F]+" ordered4 "${ordered}")
if(NOT plain4 STREQUAL ordered4)
  message(FATAL_ERROR "the run differs before the first command: ${plain4} / ${ordered4}")
endif()

# --print-commands says each fed command as a command-file line on standard
# error (what the game's ORU_TRACE_COMMANDS=1 writes), and the lines it says,
# fed again as a command file, give the same run.
execute_process(COMMAND ${SIMRUN} --data ${DATA} --frames ${frames} --seed 7 --state-hash ${mission_args}
                        --commands ${WORK}/orders.txt --print-commands
                OUTPUT_VARIABLE printed RESULT_VARIABLE rc ERROR_VARIABLE err)
string(REGEX MATCHALL "command [^\n]*" said "${err}")
list(LENGTH said said_count)
if(NOT rc EQUAL 0 OR NOT said_count EQUAL 3 OR NOT printed STREQUAL ordered)
  message(FATAL_ERROR "--print-commands (${rc}) said ${said_count} lines: ${err}")
endif()
set(replayed "")
foreach(line IN LISTS said)
  string(REGEX REPLACE "^command " "" line "${line}")
  string(APPEND replayed "${line}\n")
endforeach()
file(WRITE ${WORK}/said.txt "${replayed}")
simrun(again_said --commands ${WORK}/said.txt)
if(NOT again_said STREQUAL ordered)
  message(FATAL_ERROR "the printed command lines gave another run:\n${replayed}")
endif()

# Bad lines: each is refused with the file and line number.
set(bad_lines
  "5 1 Fly ids=1|unknown command kind Fly"
  "x 1 MoveTo|bad frame x"
  "5 1 MoveTo ids=1,a|bad id list 1,a"
  "5 1 MoveTo speed=3|unknown field speed"
  "5 99 MoveTo|bad team 99")
foreach(case IN LISTS bad_lines)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 line)
  list(GET parts 1 expected)
  file(WRITE ${WORK}/bad.txt "# a comment\n\n${line}\n")
  execute_process(COMMAND ${SIMRUN} --data ${DATA} --frames 1 --commands ${WORK}/bad.txt
                  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  if(rc EQUAL 0 OR NOT err MATCHES "bad.txt:3: ${expected}")
    message(FATAL_ERROR "line '${line}' gave (${rc}) ${err}")
  endif()
endforeach()
message(STATUS "simrun: a command file changes the run reproducibly; bad lines are refused")
