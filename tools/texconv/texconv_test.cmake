# texconv against ImageMagick, a table of every input kind: TGA (32 and 24
# bits, bottom-left), PCX (palette and three planes), DDS uncompressed, DXT1,
# DXT3 and DXT5. Each comes out of texconv as a TGA with the pixels of
# ImageMagick's own decode of the input, row for row: read as stored and read
# oriented alike, so its first row is the picture's first row whatever the
# viewer makes of the origin bit. --info prints its one line; bad command
# lines and unreadable files give their exit codes. WORK is a scratch folder.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/../toolrun/scriptrun.cmake)

# A picture no turn or mirror leaves the same: plasma, a white top edge and
# a black left edge.
run(0 convert -size 16x8 plasma:fractal -seed 3 -fill white -draw "rectangle 0,0 15,0" -fill black
    -draw "rectangle 0,1 0,7" src.png)
run(0 convert src.png -alpha set -channel A -fx "i/w" +channel a.png)
# ImageMagick stores a TGA's rows in its own order under the bottom-left
# origin: flipped first, the files hold the pictures the right way up.
run(0 convert a.png -flip t32.tga)
run(0 convert src.png -alpha off -type TrueColor -flip t24.tga)
run(0 convert src.png -colors 100 -type Palette p.pcx)
run(0 convert src.png -alpha off -type TrueColor p24.pcx)
run(0 convert a.png -define dds:compression=none -define dds:mipmaps=0 argb.dds)
run(0 convert a.png -define dds:compression=dxt1 -define dds:mipmaps=0 dxt1.dds)
run(0 convert a.png -define dds:compression=dxt3 -define dds:mipmaps=0 dxt3.dds)
run(0 convert a.png -define dds:compression=dxt5 -define dds:mipmaps=2 dxt5.dds)

# The inputs themselves hold the picture upright as ImageMagick decodes them.
foreach(pic t32.tga t24.tga p.pcx p24.pcx argb.dds dxt1.dds dxt3.dds dxt5.dds)
  run(0 convert ${pic} -auto-orient -alpha off -crop 16x1+0+0 +repage in_top_${pic}.png)
  run(0 convert src.png -alpha off -crop 16x1+0+0 +repage src_top.png)
  run(0 compare -metric AE in_top_${pic}.png src_top.png null:)
endforeach()

foreach(pic t32.tga t24.tga p.pcx p24.pcx argb.dds dxt1.dds dxt3.dds dxt5.dds)
  run(0 ${TEXCONV} ${pic} out_${pic}.tga)
  run(0 convert ${pic} -auto-orient in_${pic}.png)
  run(0 convert out_${pic}.tga out_stored_${pic}.png)
  run(0 convert out_${pic}.tga -auto-orient out_oriented_${pic}.png)
  run(0 compare -metric AE in_${pic}.png out_stored_${pic}.png null:)
  run(0 compare -metric AE in_${pic}.png out_oriented_${pic}.png null:)
endforeach()

run(0 ${TEXCONV} --info dxt1.dds)
if(NOT out STREQUAL "16 8 D3DFMT_DXT1 1\n")
  message(FATAL_ERROR "--info dxt1.dds printed '${out}'")
endif()
run(0 ${TEXCONV} --info dxt5.dds)
if(NOT out STREQUAL "16 8 D3DFMT_DXT5 3\n")
  message(FATAL_ERROR "--info dxt5.dds printed '${out}'")
endif()
run(0 ${TEXCONV} --info t24.tga)
if(NOT out STREQUAL "16 8 D3DFMT_R8G8B8 1\n")
  message(FATAL_ERROR "--info t24.tga printed '${out}'")
endif()
run(0 ${TEXCONV} --help)
run(2 ${TEXCONV})
run(2 ${TEXCONV} --info)
run(2 ${TEXCONV} --bogus a b)
run(1 ${TEXCONV} missing.tga out.tga)
file(WRITE ${WORK}/short.dds "DDS ")
run(1 ${TEXCONV} --info short.dds)
run(1 ${TEXCONV} t24.tga no/such/folder/out.tga)
