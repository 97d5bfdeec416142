# Runs the artwork generator into OUT and checks that it draws the committed
# resources byte for byte.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${ARTWORK} ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "morvelants-artwork failed: ${status}")
endif()
foreach(name font.bmp logo.bmp morvelants.ico)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/${name} ${RESOURCES}/${name} RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "resources/${name} is not what morvelants-artwork draws: run it into resources/")
  endif()
endforeach()
