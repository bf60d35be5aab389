# Run by CPack on the staged package before it is packed: strips every ELF
# file the way Debian's own tools do, including the compiler's .comment
# section that a plain strip keeps.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(f ${staged})
  if(IS_SYMLINK "${f}")
    continue()
  endif()
  file(READ "${f}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")
    continue()
  endif()
  set(how --strip-all)
  if(f MATCHES "\\.so(\\.[0-9]+)*$")
    set(how --strip-unneeded)
  endif()
  execute_process(
      COMMAND "${CPACK_HUEWEAVE_STRIP}" ${how} --remove-section=.comment --remove-section=.note "${f}"
      RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "could not strip ${f}")
  endif()
endforeach()
