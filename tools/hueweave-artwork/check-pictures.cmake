# The committed pictures are what the artwork tool draws now: a changed
# drawing, or a new version number shown in the settings picture, needs
# scripts/make-artwork and a commit.
#   cmake -DTOOL=... -DCOMMITTED=... -DOUT=... -P check-pictures.cmake
file(REMOVE_RECURSE "${OUT}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env QT_QPA_PLATFORM=offscreen "${TOOL}" "${OUT}"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "hueweave-artwork failed (${rc})")
endif()
file(GLOB drawn RELATIVE "${OUT}" "${OUT}/*.svg")
file(GLOB committed RELATIVE "${COMMITTED}" "${COMMITTED}/*.svg")
if(NOT drawn STREQUAL committed)
  message(FATAL_ERROR "the tool draws ${drawn}\nbut the folder holds ${committed}\n"
                      "run scripts/make-artwork and commit the result")
endif()
foreach(f ${drawn})
  file(SHA256 "${OUT}/${f}" a)
  file(SHA256 "${COMMITTED}/${f}" b)
  if(NOT a STREQUAL b)
    message(FATAL_ERROR "${f} is not what the tool draws now: run scripts/make-artwork and commit the result")
  endif()
endforeach()
