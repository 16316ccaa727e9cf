# The demo maps' computer games end: each case (map|simrun options|frames|
# end) is run headless (SIMRUN, runnable folder DATA) and its last line must
# be "end <frame> <end>" within its frames, a person's team giving no
# commands. A unit that no attack passes, or two sides trading attacks for
# ever while a third sits untouched, leaves a game without an end.
set(cases
    "multiplayer/Twin Fords|--type 3 --computer 2 --seed 7|90000|winners=2"
    "multiplayer/Twin Fords|--type 3 --computer 2 --seed 8|90000|winners=2"
    "Four Winds|--type 3 --computer 2,3 --seed 7|150000|winners=2,3"
    "Four Winds|--type 3 --computer 2,3 --seed 8|150000|winners=2,3")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 map)
  list(GET fields 1 options)
  list(GET fields 2 frames)
  list(GET fields 3 end)
  separate_arguments(arguments UNIX_COMMAND "${options}")
  execute_process(COMMAND ${SIMRUN} --data ${DATA} --map "${DATA}/maps/${map}.bms" ${arguments} --frames ${frames}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${map} ${options}: simrun ended with ${rc}: ${err}")
  endif()
  string(REGEX MATCH "[^\n]+\n$" last "${out}")
  if(NOT last MATCHES "^end [0-9]+ ${end}\n$")
    message(FATAL_ERROR "${map} ${options}: the game did not end with ${end} within ${frames} frames: \"${last}\"")
  endif()
  message(STATUS "${map} ${options}: ${last}")
endforeach()
