# One demo command file (PATH, in the runnable folder DATA) run by SIMRUN as
# its opening lines say, with a state hash after every frame line, held
# against its digest committed in EXPECTED: the frame and state lines of
# every 500th frame and the last (with the end line), then the number of
# lines and a SHA-256 of every frame, state and end line. So a change to the data or the code that moves
# any frame of any demo file, in its checksum or anywhere in the synchronised
# state, is caught, and the report says between which two frames it first
# moved (run both builds there with --dump-state to see the field). With
# UPDATE=ON the run writes the digest instead.
include(${CMAKE_CURRENT_LIST_DIR}/commandheader.cmake)
get_filename_component(name "${PATH}" NAME)
oru_command_header("${PATH}")
execute_process(COMMAND ${SIMRUN} --data ${DATA} --map "${DATA}/maps/${map}" --type ${type} --seed ${seed}
                        --commands "${PATH}" --frames ${frames} --state-hash
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${name}: simrun ended with ${rc}: ${err}")
endif()
string(REGEX MATCHALL "(frame|state|end) [^\n]*\n" lines "${out}")
list(LENGTH lines count)
string(JOIN "" text ${lines})
string(SHA256 sum "${text}")
string(REGEX MATCHALL "frame [0-9]*[05]00 [^\n]*\nstate [0-9]+ [^\n]*\n" marks "${text}")
string(REGEX MATCH "frame [0-9]+ [^\n]*\nstate [0-9]+ [^\n]*\n(end [^\n]*\n)?$" last "${text}")
string(JOIN "" marks ${marks})
set(digest "${marks}")
if(NOT marks MATCHES "${last}$")
  string(APPEND digest "${last}")
endif()
string(APPEND digest "lines ${count} sha256 ${sum}\n")
if(UPDATE)
  file(WRITE "${EXPECTED}" "${digest}")
  message(STATUS "${name}: wrote ${EXPECTED}")
  return()
endif()
if(NOT EXISTS "${EXPECTED}")
  message(FATAL_ERROR "${name}: no digest ${EXPECTED}; write it with -DORU_UPDATE_EXPECTED=ON")
endif()
file(READ "${EXPECTED}" want)
if(digest STREQUAL want)
  message(STATUS "${name}: ${count} lines as committed")
  return()
endif()
# Where it first moved: the first mark that differs, after the last that agrees.
string(REGEX MATCHALL "[^\n]+" got_lines "${digest}")
string(REGEX MATCHALL "[^\n]+" want_lines "${want}")
set(agreed "the start")
foreach(line IN LISTS got_lines)
  list(POP_FRONT want_lines wanted)
  if(NOT line STREQUAL wanted)
    message(FATAL_ERROR "${name}: the run gives \"${line}\" where ${EXPECTED} has \"${wanted}\" "
                        "(the lines agree up to ${agreed})")
  endif()
  if(line MATCHES "^state ([0-9]+) ")
    set(agreed "frame ${CMAKE_MATCH_1}")
  endif()
endforeach()
message(FATAL_ERROR "${name}: the run's lines differ from ${EXPECTED} (the lines agree up to ${agreed})")
