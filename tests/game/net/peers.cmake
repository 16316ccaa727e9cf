# Networked games of simrun peers on loopback (tools/simrun/peers.sh), one
# case per run of this script (CASE):
#   leaderloss  three peers with a command from some team on nearly every
#               frame; the leader goes with commands in flight, by --quit-at
#               and killed by its process id, at 0% and 5% datagram loss. The
#               two survivors print the same frame lines to the end.
#   replay      two peers whose buildings train units that take their rally
#               point's order; each peer's replay, played in a fresh process,
#               prints that peer's lines.
#   outofstep   three peers, one of which places a unit of its own: it is
#               conceded as out of sync, says so and ends with exit code 3;
#               the other two play on alike.
#   withheld    three peers, one of which keeps its game-state records back:
#               the leader warns, concedes its side after the partners'
#               time-out and drops it, telling it so; it says so and ends
#               with exit code 3, and the other two play on alike.
#   fullstate   three peers, one of which gives a unit other hit points
#               just before a record frame (positions, paths and the team
#               table stay alike): the full-state records show it and it is
#               conceded at that frame, at 0% and 5% loss; and a peer of the
#               build before full-state records, first joining and then
#               hosting, plays whole games with the others.
#   futuresplit a liar's far-future records and a real split at frame 100:
#               the split peer is conceded at frame 200, at 0% and 5% loss.
#   latejoin    a peer joining a game in its mission is refused, says so and
#               ends with exit code 4; a join nobody answers gives up.
#   liars       three or four peers, one or two of which send the same wrong
#               game-state records: only they are conceded, at 0% and 5% loss.
#   forgery     three peers, each handed forged game packets in its partner's
#               name (a table of packet ids, acknowledgements and contents,
#               and random ids now and then) at 0% and 5% loss: all play to
#               the end alike, none dropped, the refusals reported.
#   playon      three peers, one of which places a unit of its own and, once
#               conceded as out of sync, plays on alone (its session over, the
#               command delay back to 0) while its building trains carts (its
#               team is 2 or 3, by the order of joining) that
#               take their rally point's order; its replay, played with the
#               same placement, prints its lines to the end.
# SIMRUN, DATA (the run folder), PEERS_SH and WORK (a scratch folder) are given.
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(map "${DATA}/maps/Four Winds.bms")

# Starts the runs given as "NAME|ENV|FRAMES|COMMANDS|HOST OPTIONS" together
# and waits for all of them.
function(play)
  set(script "")
  foreach(run ${ARGN})
    string(REPLACE "|" ";" parts "${run}")
    list(GET parts 0 name)
    list(GET parts 1 env)
    list(GET parts 2 frames)
    list(GET parts 3 commands)
    list(SUBLIST parts 4 -1 options)
    string(REPLACE ";" " " options "${options}")
    string(APPEND script
           "env ${env} sh '${PEERS_SH}' '${SIMRUN}' '${DATA}' '${map}' '${commands}' ${frames} '${WORK}/${name}' ${options} &\n")
  endforeach()
  string(APPEND script "wait\n")
  file(WRITE ${WORK}/play.sh "${script}")
  execute_process(COMMAND sh ${WORK}/play.sh RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the peers did not start (see ${WORK})")
  endif()
endfunction()

function(read_peer run peer out)
  if(NOT EXISTS ${WORK}/${run}-${peer}.rc)
    message(FATAL_ERROR "${run}: the ${peer} peer did not end (see ${WORK})")
  endif()
  file(READ ${WORK}/${run}-${peer}.rc code)
  string(STRIP "${code}" code)
  file(READ ${WORK}/${run}-${peer}.err err)
  file(READ ${WORK}/${run}-${peer}.out text)
  set(${out}_rc "${code}" PARENT_SCOPE)
  set(${out}_err "${err}" PARENT_SCOPE)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(expect_frames text count what)
  string(REGEX MATCHALL "frame [0-9]+ [0-9A-F]+\n" lines "${text}")
  list(LENGTH lines n)
  if(NOT n EQUAL ${count})
    message(FATAL_ERROR "${what} printed ${n} frame lines, not ${count} (see ${WORK})")
  endif()
endfunction()

# A peer that ran to the end: exit code 0, no command refused.
function(expect_whole run peer text_var rc_var err_var)
  if(NOT "${${rc_var}}" EQUAL 0)
    message(FATAL_ERROR "${run}: the ${peer} peer failed (${${rc_var}}): ${${err_var}}")
  endif()
  if("${${err_var}}" MATCHES "refused|not queued|came after")
    message(FATAL_ERROR "${run}: the ${peer} peer refused or lost a command: ${${err_var}}")
  endif()
endfunction()

if(CASE STREQUAL "leaderloss")
  # Teams 1 to 3 in turn, one move of a team's three fighters per frame to a
  # cell near its base that changes from command to command.
  set(units_1 "27,28,29")
  set(units_2 "32,33,34")
  set(units_3 "37,38,39")
  set(base_1 "28;28")
  set(base_2 "100;100")
  set(base_3 "100;28")
  set(lines "5 1 Harvest ids=25,26 target=4\n5 2 Harvest ids=30,31 target=8\n5 3 Harvest ids=35,36 target=12\n")
  foreach(f RANGE 6 1000)
    math(EXPR team "${f} % 3 + 1")
    math(EXPR k "${f} / 3")
    list(GET base_${team} 0 bx)
    list(GET base_${team} 1 by)
    math(EXPR x "${bx} - 6 + ${k} % 13")
    math(EXPR y "${by} - 6 + (${k} * 7) % 13")
    string(APPEND lines "${f} ${team} MoveTo ids=${units_${team}} x=${x} y=${y}\n")
  endforeach()
  file(WRITE ${WORK}/dense.txt "${lines}")
  set(frames 700)
  # Two games at a time: each takes three of the sixteen game ports.
  play("quit0|NET_LOSS=0|${frames}|${WORK}/dense.txt|--quit-at 300"
       "kill5|NET_LOSS=0.05 KILL_AT=350|${frames}|${WORK}/dense.txt|")
  play("quit5|NET_LOSS=0.05|${frames}|${WORK}/dense.txt|--quit-at 333"
       "kill0|NET_LOSS=0 KILL_AT=280|${frames}|${WORK}/dense.txt|")
  foreach(run quit0 quit5 kill0 kill5)
    read_peer(${run} first first)
    read_peer(${run} second second)
    expect_whole(${run} first first first_rc first_err)
    expect_whole(${run} second second second_rc second_err)
    expect_frames("${first}" ${frames} "${run}: the first joiner")
    if(NOT first STREQUAL second)
      message(FATAL_ERROR "${run}: the two peers left differ (see ${WORK}/${run}-*.out)")
    endif()
    if(run MATCHES "^kill" AND NOT EXISTS ${WORK}/${run}-host.killed)
      message(FATAL_ERROR "${run}: the leader was not killed (see ${WORK})")
    endif()
  endforeach()
  message(STATUS "the survivors agreed after the leader quit and after it was killed, at 0% and 5% loss")
elseif(CASE STREQUAL "replay")
  file(WRITE ${WORK}/train.txt
       "5 1 Harvest ids=25,26 target=4\n5 2 Harvest ids=30,31 target=8\n"
       "8 1 SetRallyPoint ids=3 target=4\n8 2 SetRallyPoint ids=7 target=8\n"
       "10 1 Build ids=3 v1=132\n10 2 Build ids=7 v1=133\n12 1 Build ids=3 v1=8\n12 2 Build ids=7 v1=20\n")
  set(frames 1200)
  play("train|PEERS=2|${frames}|${WORK}/train.txt|--record ${WORK}/train-host.rpl")
  foreach(peer host first)
    read_peer(train ${peer} lines)
    expect_whole(train ${peer} lines lines_rc lines_err)
    expect_frames("${lines}" ${frames} "the ${peer} peer")
    execute_process(COMMAND ${SIMRUN} --data ${DATA} --replay ${WORK}/train-${peer}.rpl --frames ${frames} --state-hash
                            --list-objects-at ${frames}
                    OUTPUT_VARIABLE replayed RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "the ${peer} peer's replay did not play (${rc}): ${err}")
    endif()
    if(NOT replayed STREQUAL lines)
      file(WRITE ${WORK}/replayed-${peer}.out "${replayed}")
      message(FATAL_ERROR "the ${peer} peer's replay differs from its game (see ${WORK}/replayed-${peer}.out)")
    endif()
    # The trained carts (ids 35 and 36) are out and harvest: the case shows something.
    if(NOT err MATCHES "object 35 def=132 team=1 [^\n]*order=Harvest" OR
       NOT err MATCHES "object 36 def=133 team=2 [^\n]*order=Harvest")
      message(FATAL_ERROR "no trained unit took its rally point's order: ${err}")
    endif()
  endforeach()
  message(STATUS "both peers' replays played their games frame for frame")
elseif(CASE STREQUAL "outofstep")
  file(WRITE ${WORK}/none.txt "")
  set(frames 400)
  play("step|NET_LOSS=0.05 FIRST_OPTS='--test-place 100:10:40:40:3'|${frames}|${WORK}/none.txt|")
  read_peer(step first first)
  if(NOT first_rc EQUAL 3 OR NOT first_err MATCHES "conceded as out of sync")
    message(FATAL_ERROR "the peer out of step ended with ${first_rc}: ${first_err}")
  endif()
  read_peer(step host host)
  read_peer(step second second)
  expect_whole(step host host host_rc host_err)
  expect_whole(step second second second_rc second_err)
  expect_frames("${host}" ${frames} "the host")
  if(NOT host STREQUAL second)
    message(FATAL_ERROR "the two peers in step differ (see ${WORK}/step-*.out)")
  endif()
  string(REGEX MATCHALL "frame [0-9]+ [0-9A-F]+\n" lines "${first}")
  list(LENGTH lines n)
  if(n GREATER_EQUAL ${frames})
    message(FATAL_ERROR "the peer out of step ran to the end")
  endif()
  message(STATUS "the peer out of step stopped with exit code 3 after ${n} frames")
elseif(CASE STREQUAL "withheld")
  # The leader waits the partners' time-out (1,500 ticks of its loop) after
  # frame 200 before it drops the peer while the game goes on: at most 1,875
  # frames at this speed (1.25 a tick) when nothing holds the peers back, so
  # the game runs long enough for the drop on a machine of any pace.
  file(WRITE ${WORK}/none.txt "")
  set(frames 2600)
  play("held|NET_LOSS=0.05 FIRST_OPTS='--test-withhold-records'|${frames}|${WORK}/none.txt|")
  read_peer(held first first)
  if(NOT first_rc EQUAL 3 OR NOT first_err MATCHES "the leader dropped this machine from the game at frame")
    message(FATAL_ERROR "the peer that kept its records back ended with ${first_rc}: ${first_err}")
  endif()
  read_peer(held host host)
  read_peer(held second second)
  expect_whole(held host host host_rc host_err)
  expect_whole(held second second second_rc second_err)
  expect_frames("${host}" ${frames} "the host")
  if(NOT host STREQUAL second)
    message(FATAL_ERROR "the two peers left differ (see ${WORK}/held-*.out)")
  endif()
  if(NOT host_err MATCHES "no game-state record from [^\n]* for frame 200" OR
     NOT host_err MATCHES "sent no game-state record, its side is conceded")
    message(FATAL_ERROR "the host did not warn and concede: ${host_err}")
  endif()
  string(REGEX MATCHALL "frame [0-9]+ [0-9A-F]+\n" lines "${first}")
  list(LENGTH lines n)
  if(n GREATER_EQUAL ${frames})
    message(FATAL_ERROR "the peer that kept its records back ran to the end")
  endif()
  # What it ran before it was dropped, it ran as the others did.
  string(REGEX MATCHALL "frame [0-9]+ [0-9A-F]+\n" theirs "${host}")
  list(SUBLIST theirs 0 ${n} theirs)
  if(NOT lines STREQUAL theirs)
    message(FATAL_ERROR "the dropped peer's frames differ from the host's (see ${WORK}/held-*.out)")
  endif()
  # Its replay notes the drop and ends where its game did.
  execute_process(COMMAND ${SIMRUN} --data ${DATA} --replay ${WORK}/held-first.rpl --state-hash
                  OUTPUT_VARIABLE replayed RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT err MATCHES "the recorded machine was dropped from the game at frame")
    message(FATAL_ERROR "the dropped peer's replay did not say where it ends (${rc}): ${err}")
  endif()
  if(NOT replayed STREQUAL first)
    file(WRITE ${WORK}/replayed.out "${replayed}")
    message(FATAL_ERROR "the dropped peer's replay differs from its game (see ${WORK}/replayed.out)")
  endif()
  message(STATUS "the peer that kept its records back was dropped after ${n} frames and said so")
elseif(CASE STREQUAL "playon")
  file(WRITE ${WORK}/alone.txt
       "5 2 Harvest ids=30,31 target=8\n8 2 SetRallyPoint ids=7 target=8\n"
       "5 3 Harvest ids=35,36 target=12\n8 3 SetRallyPoint ids=11 target=12\n"
       "10 2 Build ids=7 v1=133\n250 2 Build ids=7 v1=133\n"
       "10 3 Build ids=11 v1=132\n250 3 Build ids=11 v1=132\n")
  set(frames 1000)
  set(place "--test-place 100:10:40:40:3")
  play("alone|NET_LOSS=0.05 FIRST_OPTS='${place} --play-on'|${frames}|${WORK}/alone.txt|")
  read_peer(alone first first)
  if(NOT first_rc EQUAL 3 OR NOT first_err MATCHES "conceded as out of sync after frame [0-9]+; it plays on alone")
    message(FATAL_ERROR "the peer out of step ended with ${first_rc}: ${first_err}")
  endif()
  expect_frames("${first}" ${frames} "the peer playing on alone")
  separate_arguments(place_args UNIX_COMMAND "${place}")
  execute_process(COMMAND ${SIMRUN} --data ${DATA} --replay ${WORK}/alone-first.rpl --frames ${frames} --state-hash
                          ${place_args} --list-objects-at ${frames}
                  OUTPUT_VARIABLE replayed RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the replay did not play (${rc}): ${err}")
  endif()
  if(NOT replayed STREQUAL first)
    file(WRITE ${WORK}/replayed.out "${replayed}")
    message(FATAL_ERROR "the replay differs from the game played on alone (see ${WORK}/replayed.out)")
  endif()
  # Carts trained after the session's end (ids from 41 on) took their order.
  if(NOT err MATCHES "object (4[1-9]|[5-9][0-9]) def=13[23] team=[23] [^\n]*order=Harvest")
    message(FATAL_ERROR "no trained cart took its rally point's order: ${err}")
  endif()
  message(STATUS "the replay of a game whose session ended part-way played to the same end")
elseif(CASE STREQUAL "flood")
  # The first joiner floods the leader with commands of its team for the
  # frames just ahead (a peer written from the wire format): the leader takes
  # none for a frame it has let a follower run and refuses what would fill a
  # partner's send list, once reported; the host and the honest second joiner
  # stay alike and together to the end, at 0% and 5% loss.
  file(WRITE ${WORK}/none.txt "")
  set(frames 1200)
  play("flood0|NET_LOSS=0 FIRST_OPTS='--test-lie flood:150'|${frames}|${WORK}/none.txt|")
  play("flood5|NET_LOSS=0.05 FIRST_OPTS='--test-lie flood:150'|${frames}|${WORK}/none.txt|")
  foreach(run flood0 flood5)
    read_peer(${run} host host)
    read_peer(${run} second second)
    foreach(peer host second)
      if(NOT "${${peer}_rc}" EQUAL 0 OR "${${peer}_err}" MATCHES "Blown|dropped")
        message(FATAL_ERROR "${run}: the ${peer} peer failed (${${peer}_rc}): ${${peer}_err}")
      endif()
    endforeach()
    expect_frames("${host}" ${frames} "${run}: the host")
    if(NOT host STREQUAL second)
      message(FATAL_ERROR "${run}: the honest peers differ (see ${WORK}/${run}-*.out)")
    endif()
    string(REGEX MATCHALL "Command from [^\n]* refused" refusals "${host_err}")
    list(LENGTH refusals n)
    if(NOT n EQUAL 1)
      message(FATAL_ERROR "${run}: the host reported ${n} refusals, not one: ${host_err}")
    endif()
  endforeach()
  message(STATUS "a follower's flood was refused and reported once; the honest peers stayed alike")
elseif(CASE STREQUAL "wrongrecord")
  # The first joiner sends game-state records that disagree with its game:
  # it is conceded as out of sync (and stops); the others play on alike.
  file(WRITE ${WORK}/none.txt "")
  set(frames 800)
  play("wrong|NET_LOSS=0.05 FIRST_OPTS='--test-lie wrong-record'|${frames}|${WORK}/none.txt|")
  read_peer(wrong first first)
  if(NOT first_rc EQUAL 3)
    message(FATAL_ERROR "the lying peer ended with ${first_rc}: ${first_err}")
  endif()
  read_peer(wrong host host)
  read_peer(wrong second second)
  expect_whole(wrong host host host_rc host_err)
  expect_whole(wrong second second second_rc second_err)
  expect_frames("${host}" ${frames} "the host")
  if(NOT host STREQUAL second OR NOT host_err MATCHES "is out of step with the game at frame 200")
    message(FATAL_ERROR "the honest peers differ or the liar was not conceded: ${host_err}")
  endif()
  message(STATUS "the peer with wrong records was conceded; the others played on alike")
elseif(CASE STREQUAL "futurerecord")
  # Records for frame 4294967295 are refused (reported once), so the liar
  # never counts as having reported: it is warned about and dropped as a peer
  # that keeps its records back, and the others play on alike.
  file(WRITE ${WORK}/none.txt "")
  set(frames 2600)
  play("future|NET_LOSS=0.05 FIRST_OPTS='--test-lie future-record'|${frames}|${WORK}/none.txt|")
  read_peer(future first first)
  if(NOT first_rc EQUAL 3 OR NOT first_err MATCHES "the leader dropped this machine from the game")
    message(FATAL_ERROR "the lying peer ended with ${first_rc}: ${first_err}")
  endif()
  read_peer(future host host)
  read_peer(future second second)
  if(NOT host_rc EQUAL 0)
    message(FATAL_ERROR "the host failed (${host_rc}): ${host_err}")
  endif()
  expect_whole(future second second second_rc second_err)
  expect_frames("${host}" ${frames} "the host")
  if(NOT host STREQUAL second)
    message(FATAL_ERROR "the honest peers differ (see ${WORK}/future-*.out)")
  endif()
  string(REGEX MATCHALL "Game-state record from [^\n]* refused: frame 4294967295" refusals "${host_err}")
  list(LENGTH refusals n)
  if(NOT n EQUAL 1 OR NOT host_err MATCHES "sent no game-state record, its side is conceded")
    message(FATAL_ERROR "the future records were not refused once and the liar dropped: ${host_err}")
  endif()
  message(STATUS "records for a future frame were refused and the liar dropped")
elseif(CASE STREQUAL "blame")
  # The first joiner lies about its records and the second really is out of
  # step: the liar, first in record order, is conceded first; judged again
  # without it, the second is conceded too, and the leader's side is left
  # to win.
  file(WRITE ${WORK}/none.txt "")
  set(frames 800)
  play("blame|NET_LOSS=0.05 FIRST_OPTS='--test-lie wrong-record' SECOND_OPTS='--test-place 100:10:40:40:3'|${frames}|${WORK}/none.txt|")
  read_peer(blame host host)
  read_peer(blame first first)
  read_peer(blame second second)
  if(NOT host_rc EQUAL 0 OR NOT host MATCHES "\nend [0-9]+ winners=1\n")
    message(FATAL_ERROR "the host did not play on to its win (${host_rc}): ${host_err}")
  endif()
  if(NOT first_rc EQUAL 3 OR NOT second_rc EQUAL 3 OR NOT second_err MATCHES "conceded as out of sync")
    message(FATAL_ERROR "the liar (${first_rc}) and the peer out of step (${second_rc}) were not both conceded: ${second_err}")
  endif()
  string(REGEX MATCHALL "is out of step with the game at frame 200" conceded "${host_err}")
  list(LENGTH conceded n)
  if(NOT n EQUAL 2)
    message(FATAL_ERROR "the host conceded ${n} peers at frame 200, not 2: ${host_err}")
  endif()
  message(STATUS "the liar and then the peer really out of step were conceded")
elseif(CASE STREQUAL "leave")
  # The leader leaves normally (End Connection) while commands fly: the two
  # left play on alike to the end, at 0% and 5% loss.
  set(units_2 "32,33,34")
  set(units_3 "37,38,39")
  set(lines "5 2 Harvest ids=30,31 target=8\n5 3 Harvest ids=35,36 target=12\n")
  foreach(f RANGE 6 900)
    math(EXPR team "${f} % 2 + 2")
    math(EXPR x "94 + ${f} % 13")
    math(EXPR y "94 + (${f} * 7) % 13")
    if(team EQUAL 3)
      math(EXPR y "${y} - 72")
    endif()
    string(APPEND lines "${f} ${team} MoveTo ids=${units_${team}} x=${x} y=${y}\n")
  endforeach()
  file(WRITE ${WORK}/dense.txt "${lines}")
  set(frames 1400)
  play("leave0|NET_LOSS=0|${frames}|${WORK}/dense.txt|--leave-at 500")
  play("leave5|NET_LOSS=0.05|${frames}|${WORK}/dense.txt|--leave-at 500")
  foreach(run leave0 leave5)
    read_peer(${run} first first)
    read_peer(${run} second second)
    expect_whole(${run} first first first_rc first_err)
    expect_whole(${run} second second second_rc second_err)
    expect_frames("${first}" ${frames} "${run}: the first joiner")
    if(NOT first STREQUAL second)
      message(FATAL_ERROR "${run}: the two peers left differ (see ${WORK}/${run}-*.out)")
    endif()
  endforeach()
  message(STATUS "the survivors agreed after the leader left normally, at 0% and 5% loss")
elseif(CASE STREQUAL "outleader")
  # The leader itself is out of step: it concedes its own side and leaves;
  # the two followers agree and play on together to the end.
  file(WRITE ${WORK}/none.txt "")
  set(frames 800)
  play("out|NET_LOSS=0.05|${frames}|${WORK}/none.txt|--test-place 100:10:40:40:1")
  read_peer(out host host)
  read_peer(out first first)
  read_peer(out second second)
  if(NOT host_rc EQUAL 3 OR NOT host_err MATCHES "conceded as out of sync")
    message(FATAL_ERROR "the leader out of step ended with ${host_rc}: ${host_err}")
  endif()
  expect_whole(out first first first_rc first_err)
  expect_whole(out second second second_rc second_err)
  expect_frames("${first}" ${frames} "the first joiner")
  if(NOT first STREQUAL second)
    message(FATAL_ERROR "the followers differ (see ${WORK}/out-*.out)")
  endif()
  message(STATUS "the followers of a leader out of step played on together")
elseif(CASE STREQUAL "forgedheld")
  # The leader leaves; the joiner that does not lead next (either may take
  # slot 1, by the order of joining) adds to the commands it hands over one
  # of the new leader's side that destroys its base (building 7 of team 2,
  # 11 of team 3): it is not adopted, and the base stands at the end.
  file(WRITE ${WORK}/none.txt "")
  set(frames 900)
  set(lie "--test-lie forge-held --list-objects-at 900")
  play("forged|NET_LOSS=0.05 FIRST_OPTS='${lie}' SECOND_OPTS='${lie}'|${frames}|${WORK}/none.txt|--leave-at 400")
  read_peer(forged first first)
  read_peer(forged second second)
  expect_whole(forged first first first_rc first_err)
  expect_whole(forged second second second_rc second_err)
  expect_frames("${first}" ${frames} "the new leader")
  if(NOT first STREQUAL second)
    message(FATAL_ERROR "the peers left differ (see ${WORK}/forged-*.out)")
  endif()
  set(leader_err "${second_err}")
  if(first_err MATCHES "slot 1 team")
    set(leader_err "${first_err}")
  endif()
  string(REGEX MATCH "slot 1 team ([0-9]+)" found "${leader_err}")
  set(team "${CMAKE_MATCH_1}")
  set(base_2 7)
  set(base_3 11)
  if(team STREQUAL "" OR NOT leader_err MATCHES "object ${base_${team}} def=[0-9]+ team=${team} ")
    message(FATAL_ERROR "the new leader's base (team ${team}) did not stand: ${leader_err}")
  endif()
  message(STATUS "a forged held command was not adopted")
elseif(CASE STREQUAL "fullstate")
  file(WRITE ${WORK}/harvest.txt
       "5 1 Harvest ids=25,26 target=4\n5 2 Harvest ids=30,31 target=8\n5 3 Harvest ids=35,36 target=12\n")
  set(frames 600)
  set(hp "--test-set-hit-points 195:27:1")
  play("hp0|NET_LOSS=0 FIRST_OPTS='${hp}'|${frames}|${WORK}/harvest.txt|"
       "hp5|NET_LOSS=0.05 FIRST_OPTS='${hp}'|${frames}|${WORK}/harvest.txt|")
  foreach(run hp0 hp5)
    read_peer(${run} first first)
    if(NOT first_rc EQUAL 3 OR NOT first_err MATCHES "conceded as out of sync after frame 2[0-9][0-9];")
      message(FATAL_ERROR "${run}: the peer whose hit points differ ended with ${first_rc}: ${first_err}")
    endif()
    read_peer(${run} host host)
    read_peer(${run} second second)
    expect_whole(${run} host host host_rc host_err)
    expect_whole(${run} second second second_rc second_err)
    expect_frames("${host}" ${frames} "${run}: the host")
    if(NOT host STREQUAL second)
      message(FATAL_ERROR "${run}: the two peers in step differ (see ${WORK}/${run}-*.out)")
    endif()
    if(NOT host_err MATCHES "Gamestate disagreement: [^\n]*, FullState \\(on frame 200," OR
       NOT host_err MATCHES "is out of step with the game at frame 200")
      message(FATAL_ERROR "${run}: the full-state records did not show the split: ${host_err}")
    endif()
  endforeach()
  # A peer of the earlier build: its join request has no features byte, so
  # no machine sends full-state records and none reaches it.
  play("oldjoin|NET_LOSS=0.05 FIRST_OPTS='--test-earlier-build'|${frames}|${WORK}/harvest.txt|"
       "oldhost|NET_LOSS=0.05|${frames}|${WORK}/harvest.txt|--test-earlier-build")
  foreach(run oldjoin oldhost)
    foreach(peer host first second)
      read_peer(${run} ${peer} ${peer})
      expect_whole(${run} ${peer} ${peer} ${peer}_rc ${peer}_err)
      if("${${peer}_err}" MATCHES "VerifyGamePacket|Gamestate disagreement")
        message(FATAL_ERROR "${run}: the ${peer} peer: ${${peer}_err}")
      endif()
    endforeach()
    expect_frames("${host}" ${frames} "${run}: the host")
    if(NOT host STREQUAL first OR NOT host STREQUAL second)
      message(FATAL_ERROR "${run}: the peers differ (see ${WORK}/${run}-*.out)")
    endif()
  endforeach()
  message(STATUS "a split in hit points was conceded; a peer of the earlier build played whole games")
elseif(CASE STREQUAL "futuresplit")
  # The first joiner gives its records a far-future frame (they are
  # refused, so its records of each frame never come) while the second
  # really splits at frame 100: once the liar's record is overdue the
  # leader judges without it, and the split peer is conceded at the first
  # record frame after the split, frame 200, at 0% and 5% loss.
  file(WRITE ${WORK}/none.txt "")
  set(frames 800)
  set(opts "FIRST_OPTS='--test-lie future-record' SECOND_OPTS='--test-place 100:10:40:40:3'")
  play("split0|NET_LOSS=0 ${opts}|${frames}|${WORK}/none.txt|" "split5|NET_LOSS=0.05 ${opts}|${frames}|${WORK}/none.txt|")
  foreach(run split0 split5)
    read_peer(${run} host host)
    read_peer(${run} second second)
    if(NOT host_rc EQUAL 0)
      message(FATAL_ERROR "${run}: the host failed (${host_rc}): ${host_err}")
    endif()
    expect_frames("${host}" ${frames} "${run}: the host")
    if(NOT second_rc EQUAL 3 OR NOT host_err MATCHES "is out of step with the game at frame 200,")
      message(FATAL_ERROR "${run}: the split peer (${second_rc}) was not conceded at frame 200: ${host_err}")
    endif()
  endforeach()
  message(STATUS "a split was judged at frame 200 while a liar's records never came")
elseif(CASE STREQUAL "latejoin")
  # A peer joining a game already in its mission is refused (code 5): it
  # says so with the code's text and ends with exit code 4, and the two
  # peers of the game end alike; a join nobody answers gives up with a line
  # of its own, also exit code 4.
  file(WRITE ${WORK}/none.txt "")
  # Long enough that the game is still in its mission when the late joiner,
  # started after frame 100, has come up on a busy machine.
  set(frames 8000)
  file(WRITE ${WORK}/late.sh
       "PEERS=2 NET_LOSS=0.05 sh '${PEERS_SH}' '${SIMRUN}' '${DATA}' '${map}' '${WORK}/none.txt' ${frames} '${WORK}/late' &\n"
       "until grep -q '^frame 100 ' '${WORK}/late-host.out' 2>/dev/null; do\n"
       "  [ -f '${WORK}/late-host.rc' ] && break\n"
       "  sleep 0.05\n"
       "done\n"
       "port=$(sed -n 's/^listening //p' '${WORK}/late-host.err')\n"
       "timeout -s KILL 120 '${SIMRUN}' --data '${DATA}' --frames ${frames} --fast-lockstep --join 127.0.0.1:$port "
       ">'${WORK}/joiner.out' 2>'${WORK}/joiner.err'\n"
       "echo $? >'${WORK}/joiner.rc'\n"
       "wait\n")
  execute_process(COMMAND sh ${WORK}/late.sh RESULT_VARIABLE rc)
  read_peer(late host host)
  read_peer(late first first)
  expect_whole(late host host host_rc host_err)
  expect_whole(late first first first_rc first_err)
  expect_frames("${host}" ${frames} "the host")
  if(NOT host STREQUAL first)
    message(FATAL_ERROR "the peers of the game differ (see ${WORK}/late-*.out)")
  endif()
  file(READ ${WORK}/joiner.rc joiner_rc)
  file(READ ${WORK}/joiner.err joiner_err)
  string(STRIP "${joiner_rc}" joiner_rc)
  if(NOT joiner_rc EQUAL 4 OR NOT joiner_err MATCHES "simrun: the leader refused the join \\(code 5\\): The game has already started.")
    message(FATAL_ERROR "the late joiner ended with ${joiner_rc}: ${joiner_err}")
  endif()
  # Nobody answers on this port (outside the game ports).
  execute_process(COMMAND timeout -s KILL 120 ${SIMRUN} --data ${DATA} --frames 10 --fast-lockstep --join 127.0.0.1:4099
                  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  if(NOT rc EQUAL 4 OR NOT err MATCHES "simrun: the leader at 127.0.0.1:4099 did not answer the join within 30 s")
    message(FATAL_ERROR "the unanswered join ended with ${rc}: ${err}")
  endif()
  message(STATUS "a late joiner was refused and said so; an unanswered join gave up")
elseif(CASE STREQUAL "liars")
  # Liars that send the same wrong game-state records (--test-lie
  # wrong-record), never more than the honest machines: in games of three
  # and four players with one liar, and of four with a pair of them after an
  # honest follower in record order (every machine then scores as high),
  # only the liars are conceded and the honest machines end alike, at 0% and
  # 5% loss.
  file(WRITE ${WORK}/none.txt "")
  set(frames 800)
  set(lie "--test-lie wrong-record")
  # name|players|liars (first, second, third joiner)
  set(cases "one3|3|second" "one4|4|third" "pair4|4|second,third")
  foreach(loss 0 5)
    set(runs "")
    foreach(c ${cases})
      string(REPLACE "|" ";" f "${c}")
      list(GET f 0 name)
      list(GET f 1 players)
      list(GET f 2 liars)
      string(REPLACE "," ";" liars "${liars}")
      set(env "PEERS=${players}")
      if(loss EQUAL 0)
        string(APPEND env " NET_LOSS=0")
      else()
        string(APPEND env " NET_LOSS=0.05")
      endif()
      foreach(liar ${liars})
        string(TOUPPER "${liar}" upper)
        string(APPEND env " ${upper}_OPTS='${lie}'")
      endforeach()
      list(APPEND runs "${name}${loss}|${env}|${frames}|${WORK}/none.txt|")
    endforeach()
    list(GET runs 0 a)
    list(GET runs 1 b)
    list(GET runs 2 c)
    play("${a}" "${b}")
    play("${c}")
    foreach(c ${cases})
      string(REPLACE "|" ";" f "${c}")
      list(GET f 0 name)
      list(GET f 1 players)
      list(GET f 2 liars)
      string(REPLACE "," ";" liars "${liars}")
      set(run ${name}${loss})
      set(all host first second)
      if(players EQUAL 4)
        list(APPEND all third)
      endif()
      set(honest "")
      foreach(peer ${all})
        read_peer(${run} ${peer} ${peer})
        list(FIND liars ${peer} is_liar)
        if(is_liar GREATER -1)
          if(NOT "${${peer}_rc}" EQUAL 3)
            message(FATAL_ERROR "${run}: the lying ${peer} peer ended with ${${peer}_rc}: ${${peer}_err}")
          endif()
        else()
          if(NOT "${${peer}_rc}" EQUAL 0)
            message(FATAL_ERROR "${run}: the honest ${peer} peer ended with ${${peer}_rc}: ${${peer}_err}")
          endif()
          list(APPEND honest ${peer})
        endif()
      endforeach()
      expect_frames("${host}" ${frames} "${run}: the host")
      foreach(peer ${honest})
        if(NOT host STREQUAL ${peer})
          message(FATAL_ERROR "${run}: the honest peers differ (see ${WORK}/${run}-*.out)")
        endif()
      endforeach()
      string(REGEX MATCHALL "is out of step with the game at frame" conceded "${host_err}")
      list(LENGTH conceded n)
      list(LENGTH liars expected)
      if(NOT n EQUAL expected)
        message(FATAL_ERROR "${run}: the host conceded ${n} peers, not ${expected}: ${host_err}")
      endif()
    endforeach()
  endforeach()
  message(STATUS "only the liars were conceded, one after the other; the honest machines ended alike")
elseif(CASE STREQUAL "forgery")
  # Forged game packets in a partner's name, handed to a peer's receive
  # callback as the socket layer hands datagrams over: to the leader in its
  # first follower's name, to a follower in the leader's, over a table of
  # packet ids (the newest taken plus an offset), acknowledgements (the last
  # id sent plus an offset) and contents; and a peer that forges now and
  # then with random ids. At 0% and 5% loss every peer plays to the end with
  # the same lines, none is dropped, and what is refused is reported.
  file(WRITE ${WORK}/harvest.txt
       "5 1 Harvest ids=25,26 target=4\n5 2 Harvest ids=30,31 target=8\n5 3 Harvest ids=35,36 target=12\n"
       "300 1 MoveTo ids=27,28,29 x=34 y=30\n301 2 MoveTo ids=32,33,34 x=96 y=94\n302 3 MoveTo ids=37,38,39 x=96 y=34\n")
  set(frames 700)
  # name|host forgery|first joiner's|second joiner's|what the host reports
  set(cases
      "far|150:900:0:empty|160:900:0:empty|-|Game packet from [^\n]* refused: packet id"
      "near|150:1:0:chat|170:2:0:chat|180:3:0:empty|-"
      "acks|150:1:1:empty|155:-3:900:empty|290:2:65000:chat|Game packet from [^\n]* refused: acknowledgement"
      "contents|150:4:0:command|150:400:0:command|298:3:0:malformed|-"
      "window|150:501:0:chat|150:-501:0:empty|150:499:7:empty|Game packet from [^\n]* refused: packet id"
      "spoofer|100:random:1:chat:37|110:random:1:empty:41|120:random:0:chat:53|-")
  foreach(loss 0 5)
    set(runs "")
    foreach(c ${cases})
      string(REPLACE "|" ";" f "${c}")
      list(GET f 0 name)
      set(opts "")
      set(peer_names host first second)
      foreach(peer ${peer_names})
        list(FIND peer_names ${peer} i)
        math(EXPR i "${i} + 1")
        list(GET f ${i} forge)
        set(${peer}_forge "")
        if(NOT forge STREQUAL "-")
          set(${peer}_forge "--test-forge ${forge}")
        endif()
      endforeach()
      if(loss EQUAL 0)
        set(net "NET_LOSS=0")
      else()
        set(net "NET_LOSS=0.05")
      endif()
      list(APPEND runs "${name}${loss}|${net} FIRST_OPTS='${first_forge}' SECOND_OPTS='${second_forge}'|${frames}|${WORK}/harvest.txt|${host_forge}")
    endforeach()
    # Two games at a time: each takes three of the sixteen game ports.
    list(LENGTH runs n)
    math(EXPR last "${n} - 1")
    foreach(i RANGE 0 ${last} 2)
      math(EXPR j "${i} + 1")
      list(GET runs ${i} a)
      if(j LESS n)
        list(GET runs ${j} b)
        play("${a}" "${b}")
      else()
        play("${a}")
      endif()
    endforeach()
    foreach(c ${cases})
      string(REPLACE "|" ";" f "${c}")
      list(GET f 0 name)
      list(GET f 4 said)
      set(run ${name}${loss})
      foreach(peer host first second)
        read_peer(${run} ${peer} ${peer})
        if(NOT "${${peer}_rc}" EQUAL 0 OR "${${peer}_err}" MATCHES "command was refused|not queued|came after|dropped|Blown|disagreement|out of step")
          message(FATAL_ERROR "${run}: the ${peer} peer (${${peer}_rc}): ${${peer}_err}")
        endif()
      endforeach()
      expect_frames("${host}" ${frames} "${run}: the host")
      if(NOT host STREQUAL first OR NOT host STREQUAL second)
        message(FATAL_ERROR "${run}: the peers differ (see ${WORK}/${run}-*.out)")
      endif()
      if(NOT said STREQUAL "-" AND NOT host_err MATCHES "${said}")
        message(FATAL_ERROR "${run}: the host did not report the forgery: ${host_err}")
      endif()
    endforeach()
  endforeach()
  message(STATUS "forged game packets split no peer and dropped none, at 0% and 5% loss")
else()
  message(FATAL_ERROR "unknown CASE ${CASE}")
endif()
