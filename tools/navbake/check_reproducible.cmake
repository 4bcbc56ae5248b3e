# Re-bakes the nav mesh from the committed arena and compares the bytes with the committed file.
execute_process(COMMAND "${NAVBAKE}" --arena "${ARENA}" --out "${OUT}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "navbake --arena ${ARENA} failed (${rc})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${OUT}" "${COMMITTED}" RESULT_VARIABLE diff)
if(NOT diff EQUAL 0)
  message(FATAL_ERROR "navbake does not reproduce ${COMMITTED} (see ${OUT}); re-bake with "
    "navbake --arena ${ARENA} --out ${COMMITTED}")
endif()
message(STATUS "navbake reproduces ${COMMITTED}")
