# Runs the headless runner under several local settings and compares the
# per-frame checksums and full-state hashes (--state-hash) line by line. MISSION (optional) names a map file to
# start the mission from instead of the built-in scenario, COMMANDS
# (optional) a command file to play on it. EXPECTED (optional) names the
# committed frame lines of the run: the run must give them exactly, so every
# compiler and build gives the same lines; with UPDATE=ON the run writes
# them instead.
if(NOT DEFINED frames)
  set(frames 600)
endif()
set(mission_args)
if(DEFINED MISSION)
  set(mission_args --map ${MISSION})
endif()
if(DEFINED COMMANDS)
  list(APPEND mission_args --commands ${COMMANDS})
endif()
function(simrun out)
  execute_process(COMMAND ${SIMRUN} --data ${DATA} --frames ${frames} --state-hash ${mission_args} ${ARGN}
                  OUTPUT_VARIABLE text RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "simrun ${ARGN} failed (${rc}): ${err}")
  endif()
  string(REGEX MATCHALL "frame [0-9]+ [0-9A-F]+\n" lines "${text}")
  list(LENGTH lines n)
  if(NOT n EQUAL frames)
    message(FATAL_ERROR "simrun ${ARGN}: ${n} frame lines, expected ${frames}")
  endif()
  string(REGEX MATCHALL "state [0-9]+ [0-9A-F]+\n" lines "${text}")
  list(LENGTH lines n)
  if(NOT n EQUAL frames)
    message(FATAL_ERROR "simrun ${ARGN}: ${n} state lines, expected ${frames}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

simrun(base --seed 7)
if(DEFINED EXPECTED)
  if(UPDATE)
    file(WRITE "${EXPECTED}" "${base}")
    message(STATUS "simrun: wrote ${EXPECTED}")
  else()
    file(READ "${EXPECTED}" expected)
    if(NOT base STREQUAL expected)
      string(REGEX MATCHALL "[^\n]+" got_lines "${base}")
      string(REGEX MATCHALL "[^\n]+" want_lines "${expected}")
      foreach(line IN LISTS got_lines)
        list(POP_FRONT want_lines want)
        if(NOT line STREQUAL want)
          message(FATAL_ERROR "${EXPECTED}: the run gave \"${line}\" where the file has \"${want}\"")
        endif()
      endforeach()
      message(FATAL_ERROR "${EXPECTED}: the run's frame lines differ from the file's")
    endif()
  endif()
endif()
# Each variant's words are separated by "|" so that the list keeps them together.
set(variants
  "--seed|7"
  "--seed|7|--local-team|2"
  "--seed|7|--local-team|5"
  "--seed|7|--crand-seed|12345"
  "--seed|7|--render-every|1"
  "--seed|7|--render-every|3|--local-team|2|--crand-seed|99"
  "--seed|7|--render-every|0")
foreach(v IN LISTS variants)
  string(REPLACE "|" " " shown "${v}")
  string(REPLACE "|" ";" args "${v}")
  simrun(other ${args})
  if(NOT other STREQUAL base)
    message(FATAL_ERROR "checksums or state hashes differ from --seed 7 with: ${shown}")
  endif()
endforeach()

# A different seed must change the run, or the check above proves nothing.
simrun(seeded --seed 8)
if(seeded STREQUAL base)
  message(FATAL_ERROR "--seed 8 gave the same checksums as --seed 7")
endif()
message(STATUS "simrun: ${frames} frames agree under every local setting")
