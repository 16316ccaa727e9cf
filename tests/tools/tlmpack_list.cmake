# "tlmpack list" never lists two different stored names alike (TLMPACK,
# scratch folder WORK). Each case packs a folder and expects the listed names:
# the folder "a" holding "tb" is stored as a\tb (the separator is a
# backslash), the file "a<tab>b" as a, tab, b; a backslash that reads as no
# escape stays single.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/src/a" "${WORK}/src/sub")
file(WRITE "${WORK}/src/a/tb" "1")
file(WRITE "${WORK}/src/a\tb" "2")
file(WRITE "${WORK}/src/sub/plain.txt" "3")
file(WRITE "${WORK}/src/a/xff" "4")
execute_process(COMMAND ${TLMPACK} pack "${WORK}/a.tlm" "${WORK}/src" RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tlmpack pack ended with ${rc}: ${err}")
endif()
execute_process(COMMAND ${TLMPACK} list "${WORK}/a.tlm" OUTPUT_VARIABLE out RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tlmpack list ended with ${rc}: ${err}")
endif()
set(names)
string(REPLACE "\n" ";" lines "${out}")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^\t]*)\t")
    list(APPEND names "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(SORT names)
# The listed names, in the list's own escapes (a CMake bracket keeps the
# backslashes as written).
set(expected [[a\\tb]] [[a\\xff]] [[a\tb]] [[sub\plain.txt]])
list(SORT expected)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "tlmpack list gave the names ${names}, not ${expected}:\n${out}")
endif()
list(REMOVE_DUPLICATES names)
list(LENGTH names count)
if(NOT count EQUAL 4)
  message(FATAL_ERROR "two stored names list alike:\n${out}")
endif()
