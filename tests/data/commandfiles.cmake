# Every demo command file says how it runs, in the lines that open it:
#   # map: <map file in maps/>
#   # type: <mission type>
#   # seed: <seed>
#   # frames: <frames to run>
#   # end: winners=<t,...> | none     (only a file played to its end)
# Each is run as its header says (SIMRUN with the runnable folder DATA): it
# must end with exit code 0 on the "frame <frames>" line, or, with an end
# line given, on "end <frames> <end>". So a reader, a script or a test can
# take the numbers from the file and trust them.
include(${CMAKE_CURRENT_LIST_DIR}/commandheader.cmake)
file(GLOB files "${DATA}/commands/*.txt")
if(NOT files)
  message(FATAL_ERROR "no command files in ${DATA}/commands")
endif()
foreach(path IN LISTS files)
  get_filename_component(name "${path}" NAME)
  oru_command_header("${path}")
  if(NOT EXISTS "${DATA}/maps/${map}")
    message(FATAL_ERROR "${name} names the map ${map}, which is not in ${DATA}/maps")
  endif()
  execute_process(COMMAND ${SIMRUN} --data ${DATA} --map "${DATA}/maps/${map}" --type ${type} --seed ${seed}
                          --commands "${path}" --frames ${frames}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${name}: simrun ended with ${rc}: ${err}")
  endif()
  string(REGEX MATCH "[^\n]+\n$" last "${out}")
  if(end)
    set(want "end ${frames} ${end}\n")
  else()
    set(want "frame ${frames} ")
  endif()
  string(FIND "${last}" "${want}" at)
  if(NOT at EQUAL 0)
    message(FATAL_ERROR "${name}: run as its header says, its last line is \"${last}\", not \"${want}...\"")
  endif()
  message(STATUS "${name}: ${last}")
endforeach()
