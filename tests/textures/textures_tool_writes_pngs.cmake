# Runs morvelants-textures into OUT and checks the seven PNG files: signature,
# size and colour type (2 RGB, 6 RGBA) from their IHDR.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${TOOL} ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "morvelants-textures failed: ${status}")
endif()
set(expected
  environmentTexture 256 256 02  ballTexture 256 256 02  cubeTexture 256 256 02
  panelTexture 16 16 06  bandTexture 16 16 06  logoTexture 1024 256 06  fontTexture 1024 256 06)
while(expected)
  list(POP_FRONT expected name width height type)
  set(file ${OUT}/${name}.png)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${name}.png not written")
  endif()
  file(READ ${file} header LIMIT 26 HEX)
  string(SUBSTRING ${header} 0 16 signature)
  string(SUBSTRING ${header} 32 8 pngWidth)
  string(SUBSTRING ${header} 40 8 pngHeight)
  string(SUBSTRING ${header} 50 2 colourType)
  math(EXPR pngWidth "0x${pngWidth}")
  math(EXPR pngHeight "0x${pngHeight}")
  if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT pngWidth EQUAL width OR NOT pngHeight EQUAL height
     OR NOT colourType STREQUAL type)
    message(FATAL_ERROR "${name}.png: ${signature} ${pngWidth}x${pngHeight} type ${colourType}")
  endif()
endwhile()
