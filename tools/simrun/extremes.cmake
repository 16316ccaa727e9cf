# Every command kind with extreme values in every field (ids stay real
# objects: the hero, a unit and a building of each side; the target is the
# extreme value or the other side's hero), fed by both teams
# over a running mission: the game refuses or bounds them. In the sanitizer
# build any overflow or bad index they cause ends the run, so the run must
# finish cleanly. WORK is a scratch folder.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(kinds Null Cancel MoveTo Attack ForceFire UseItem DropItem PickupItem LookAt Advance Guard StandFirm Special
          Build CancelBuildQueue SetRallyPoint Harvest Patrol KnightUnit Upgrade AutoRequest RepairBuilding
          DestroyBuilding AllianceRequest PingMap SkipCinematic Concede)
set(values 2147483647 -2147483648 -1 65535 100000)
set(orders "")
set(frame 2)
foreach(kind IN LISTS kinds)
  foreach(v IN LISTS values)
    # Each side aims once at the value itself, once at a real object of the other side.
    foreach(side "1|2,27,3|6" "2|6,32,7|2")
      string(REPLACE "|" ";" side "${side}")
      list(GET side 0 team)
      list(GET side 1 ids)
      list(GET side 2 other)
      foreach(target ${v} ${other})
        string(APPEND orders
               "${frame} ${team} ${kind} ids=${ids} target=${target} x=${v} y=${v} v1=${v} v2=${v} v3=${v}\n")
      endforeach()
    endforeach()
    math(EXPR frame "${frame} + 3")
  endforeach()
endforeach()
file(WRITE ${WORK}/extremes.txt "${orders}")
math(EXPR frames "${frame} + 200")
execute_process(COMMAND ${SIMRUN} --data ${DATA} --frames ${frames} --seed 7 --map ${MISSION} --commands
                        ${WORK}/extremes.txt
                OUTPUT_VARIABLE text RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR err MATCHES "runtime error|Sanitizer")
  message(FATAL_ERROR "extreme command values: simrun failed (${rc}): ${err}")
endif()
string(REGEX MATCHALL "frame [0-9]+ " lines "${text}")
list(LENGTH lines n)
if(n LESS 2)
  message(FATAL_ERROR "extreme command values: the run stopped after ${n} frames")
endif()
message(STATUS "simrun: every command kind with extreme values ran ${n} frames cleanly")
