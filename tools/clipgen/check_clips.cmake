# Compares the clips clipgen just wrote into OUT with the committed ones in COMMITTED.
foreach(id CityCrush TankRush ArenaKing)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${OUT}/${id}.mp4"
    "${COMMITTED}/${id}.mp4" RESULT_VARIABLE diff)
  if(NOT diff EQUAL 0)
    message(FATAL_ERROR "clipgen does not reproduce ${COMMITTED}/${id}.mp4 (see ${OUT}; "
      "`make clips` writes the clips again)")
  endif()
endforeach()
message(STATUS "clipgen reproduces the clips in ${COMMITTED}")
