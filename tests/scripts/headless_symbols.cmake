# Fails when one of PROGRAMS (a list) holds drawing code: a symbol of the
# device layer, the renderer's materials, primitives, scenes, fonts,
# textures, views, cameras and lights, or the world's drawing, defined in
# the program. The headless programs link the simulation and what it reads
# from the model files, never the means to draw them. Reads each program's
# defined symbols with NM (demangled).
if(NOT NM)
  message(FATAL_ERROR "no nm to read the programs' symbols with")
endif()
# The beginnings of the names looked for, as demangled names start.
set(prefixes
  # the device layer and its stand-in
  d3d_ d3d8_ d3d8impl:: Direct3DCreate8 D3DX dxutil_ vbmgr_ ibmgr_ d3dpass_ d3dshot_
  # materials
  material_ materiallist_ matscript_ matenv_ mattext_
  # primitives, scenes, fonts, textures
  primitive_ prim_ Scene_ scene_ font_ fontmgr_ gamemsg_ texturemgr_ tmtexture_ tload_
  # views, cameras, lights, fog, the profile's drawing
  view_ vportrend_ camera_ light_ lightmgr_ fog_ profiledraw_ rtchain_
  # the world's drawing
  clouds_ splat_ modelmaterials_ modelmgr_Draw modelmgr_EmitVertices terrain_Draw terrain_Render water_Render
  strip_Render phandler_Render)
string(REPLACE ";" "|" alternatives "${prefixes}")
set(faults "")
foreach(program IN LISTS PROGRAMS)
  if(NOT EXISTS "${program}")
    string(APPEND faults "${program}: missing\n")
    continue()
  endif()
  execute_process(COMMAND ${NM} -C --defined-only "${program}" OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    string(APPEND faults "${program}: nm failed (${rc})\n")
    continue()
  endif()
  string(REGEX MATCHALL "\n[0-9a-fA-F]+ [A-Za-z] (${alternatives})[^\n]*" found "\n${symbols}")
  foreach(line IN LISTS found)
    string(REGEX REPLACE "^\n[0-9a-fA-F]+ [A-Za-z] " "" symbol "${line}")
    get_filename_component(name "${program}" NAME)
    string(APPEND faults "${name}: defines ${symbol}\n")
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "headless programs hold drawing code:\n${faults}")
endif()
list(LENGTH PROGRAMS count)
string(REPLACE ";" " " looked "${prefixes}")
message(STATUS "${count} programs define no symbol beginning ${looked}")
