# Reads the lines that open a demo command file (PATH) and says how it runs:
#   # map: <map file in maps/>
#   # type: <mission type>
#   # seed: <seed>
#   # frames: <frames to run>
#   # end: winners=<t,...> | none     (only a file played to its end)
# It sets map, type, seed, frames and end in the caller (end empty when the
# file does not say it) and stops with a report when one of the others is
# missing.
function(oru_command_header path)
  get_filename_component(name "${path}" NAME)
  file(STRINGS "${path}" lines)
  foreach(key map type seed frames end)
    set(${key})
  endforeach()
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^#")
      break()
    endif()
    if(line MATCHES "^# (map|type|seed|frames|end): (.+)$")
      string(STRIP "${CMAKE_MATCH_2}" value)
      set(${CMAKE_MATCH_1} "${value}")
    endif()
  endforeach()
  foreach(key map type seed frames)
    if("${${key}}" STREQUAL "")
      message(FATAL_ERROR "${name} does not say its ${key} in its opening lines (# ${key}: ...)")
    endif()
  endforeach()
  foreach(key map type seed frames end)
    set(${key} "${${key}}" PARENT_SCOPE)
  endforeach()
endfunction()
