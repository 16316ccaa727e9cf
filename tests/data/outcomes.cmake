# What the demo command files show, checked: each case (map|command file|
# frame|wanted...) runs the file on its map (SIMRUN, runnable folder DATA)
# with the mission type and seed of its header, lists the objects after the
# frame (--list-objects-at) and dumps the synchronised state there
# (--dump-state). Each wanted entry is one of
#   <text>                          a line of the listing begins with <text>
#   !<text>                         no line of the listing begins with <text>
#   <object|team> <id> has <f>=<v>  that record's dump line holds f=v
#   <object|team> <id> lacks <f>=<v> that record's dump line does not
#   object <id> gone                no record of that id is left at all
#   any <f>=<v> has <g>=<w>         some record holding f=v holds g=w too
set(cases
    # Shadow Step (a blink) and Dark Charm (a charm) of the Necromancer Kest.
    "Ashen Reach|spells|900|object 3 def=281 team=1 x=61 y=46 |object 11 def=10 team=1 "
    # The hold's snare springs on the Ogre Warrior and is spent; the Shaman
    # has raised a Bone Totem and plays dead; the Rogue is veiled.
    "Ashen Reach|rites|280|object 16 has buff.spell[8]=240|object 16 has flags=33554433|object 23 gone"
    "Ashen Reach|rites|280|object 27 def=530 team=1 |object 27 has ownerID=18"
    "Ashen Reach|rites|280|object 18 has buff.spell[0]=236|object 18 has flags=134217729"
    "Ashen Reach|rites|280|object 15 has buff.spell[0]=235|object 15 has flags=67108865"
    # Unbind has lifted the snare long before its six seconds ran out.
    "Ashen Reach|rites|320|object 16 lacks buff.spell[8]=240|object 16 has flags=1"
    # Veiled, the Rogue stands two cells from warrior 11, which has no eye
    # for her; then her own snare springs on it and is gone.
    "Ashen Reach|rites|540|object 15 def=364 team=1 x=60 y=50 |object 11 has interactionTarget=0"
    "Ashen Reach|rites|700|object 11 has buff.spell[8]=240|!object 28 "
    # Warrior 10 mesmerised; warrior 11 goaded onto the Ogre (16).
    "Ashen Reach|rites|800|object 10 has buff.spell[8]=234|object 10 def=10 team=2 x=62 y=46 |object 11 has interactionTarget=16"
    # The Ogre's Knuckles have dazed warrior 11 with a blow.
    "Ashen Reach|rites|920|object 16 has item[0]=67|object 11 has buff.spell[9]=242"
    # Skull Crack: warrior 10 stunned.
    "Ashen Reach|rites|1050|object 10 has buff.spell[8]=233|object 10 has flags=33562624"
    # Cutpurse: 100 plat from the hold's purse into the warband's.
    "Ashen Reach|rites|1600|team 1 has plat=1600|team 2 has plat=1400"
    # The chest opened: the Shaman carries the Cursed Idol.
    "Ashen Reach|spoils|600|object 18 has item[0]=65|object 12 gone"
    # The Ruined Tower stands at no hit points long after it fell; the
    # worked mine gives the hauler nothing.
    # The hold's snare springs on the Wolf Rider but cannot hold it.
    "Ashen Reach|spoils|250|object 23 gone|object 24 lacks buff.spell[8]=240|object 24 has flags=0"
    # Cut down, the rider leaves its dead wolf and fights on as a Raider.
    "Ashen Reach|spoils|1000|object 24 def=35 team=1 |any def=1610 has ownerID=24"
    "Ashen Reach|spoils|2000|object 13 def=1162 team=0 x=48 y=30 hp=0 |object 14 has carriedResource=5000|object 19 has carriedResource=0|team 1 has platHarvested=0"
    # The outpost pays for its fallen: the Shieldbearer cut down in sight of
    # the clans gives team 1 its bounty of 22 plat (level 1); its body lies
    # where it fell.
    "Reed Marsh|bounty|600|object 18 def=23 team=2 |team 1 has plat=1500"
    "Reed Marsh|bounty|800|object 18 def=23 team=2 x=74 y=48 hp=0 |team 1 has plat=1522"
    # The script has bound the gate to the marker; Raider 12, told to guard
    # the gate, stood beside it and is now at the marker far to the south.
    "Thrask Crossing|gate|10|object 12 def=35 team=1 x=26 y=38 |object 10 has linkedObjectID=11"
    "Thrask Crossing|gate|100|object 12 def=35 team=1 x=40 y=16 |object 4 def=35 team=1 x=22 y=44 "
    # Kests of one faction, auras by class: the Thrask's Dread Aura hardens
    # his Raider, the Necromancer's Dark Aura leaves hers as it is.
    "Thrask Crossing|gate|100|object 3 has auraSet=10|object 5 has auraSet=34|object 6 has factor[11]=1.20000005|object 6 has factor[13]=1.20000005|object 6 has flags=4096|object 4 has factor[11]=1|object 4 has flags=0"
    # The Ember Wisp waits out its onset beside its caster, burns warrior 9
    # for 60 and is gone.
    "Thrask Crossing|gate|718|object 16 has def=1612|object 16 has ownerID=5|object 16 has gathered[0]=9|object 16 has effectState=1|object 9 has hitPoints=61"
    "Thrask Crossing|gate|719|object 16 has effectState=7|object 9 has hitPoints=1"
    "Thrask Crossing|gate|720|object 16 gone"
    # The wind has played from the map's sound list (no sound is missing)
    # and the marker waits for its next turn.
    "Thrask Crossing|gate|1500|!simrun: Error: Script Error: Unable to find sound|object 13 has callbackCountdown=553"
)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 map)
  list(GET fields 1 file)
  list(GET fields 2 frame)
  list(SUBLIST fields 3 -1 wanted)
  set(path "${DATA}/commands/${map} ${file}.txt")
  file(STRINGS "${path}" header REGEX "^# (type|seed): ")
  set(type 2)
  set(seed 1)
  foreach(line IN LISTS header)
    if(line MATCHES "^# type: ([0-9]+)")
      set(type ${CMAKE_MATCH_1})
    elseif(line MATCHES "^# seed: ([0-9]+)")
      set(seed ${CMAKE_MATCH_1})
    endif()
  endforeach()
  execute_process(COMMAND ${SIMRUN} --data ${DATA} --map "${DATA}/maps/${map}.bms" --type ${type} --seed ${seed}
                          --commands "${path}" --frames ${frame} --list-objects-at ${frame} --dump-state ${frame}
                  OUTPUT_VARIABLE dump ERROR_VARIABLE listing RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${map} ${file}: simrun ended with ${rc}: ${listing}")
  endif()
  foreach(line IN LISTS wanted)
    if(line MATCHES "^(object|team) ([0-9]+) (has|lacks) (.+)$")
      set(record "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
      set(how ${CMAKE_MATCH_3})
      set(field "${CMAKE_MATCH_4}")
      string(REGEX MATCH "\n${record} [^\n]*" found "\n${dump}")
      if(NOT found)
        message(FATAL_ERROR "${map} ${file}: after frame ${frame} the state holds no ${record}")
      endif()
      string(FIND "${found} " " ${field} " at)
      if((how STREQUAL "has" AND at EQUAL -1) OR (how STREQUAL "lacks" AND NOT at EQUAL -1))
        message(FATAL_ERROR "${map} ${file}: after frame ${frame} ${record} should ${how} ${field}:${found}")
      endif()
    elseif(line MATCHES "^any ([^ ]+) has ([^ ]+)$")
      set(field "${CMAKE_MATCH_2}")
      string(REGEX MATCHALL "[^\n]* ${CMAKE_MATCH_1} [^\n]*" records "${dump}")
      set(held 0)
      foreach(record IN LISTS records)
        string(FIND "${record} " " ${field} " at)
        if(NOT at EQUAL -1)
          set(held 1)
        endif()
      endforeach()
      if(NOT held)
        message(FATAL_ERROR "${map} ${file}: after frame ${frame} no record with ${line}")
      endif()
    elseif(line MATCHES "^object ([0-9]+) gone$")
      string(FIND "\n${dump}" "\nobject ${CMAKE_MATCH_1} " at)
      if(NOT at EQUAL -1)
        message(FATAL_ERROR "${map} ${file}: after frame ${frame} object ${CMAKE_MATCH_1} is still there")
      endif()
    elseif(line MATCHES "^!(.+)$")
      string(FIND "\n${listing}" "\n${CMAKE_MATCH_1}" at)
      if(NOT at EQUAL -1)
        message(FATAL_ERROR "${map} ${file}: after frame ${frame} a line begins \"${CMAKE_MATCH_1}\":\n${listing}")
      endif()
    else()
      string(FIND "\n${listing}" "\n${line}" at)
      if(at EQUAL -1)
        message(FATAL_ERROR "${map} ${file}: after frame ${frame} no object line begins \"${line}\":\n${listing}")
      endif()
    endif()
  endforeach()
  message(STATUS "${map} ${file}: as expected after frame ${frame}")
endforeach()
