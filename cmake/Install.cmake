# Where an installation puts things. The programs go to bin/; our shared
# libraries go to a private folder, lib/<multiarch>/hueweave, which the
# programs find through a RUNPATH relative to their own place ($ORIGIN), so an
# installed tree works from any prefix and from a package unpacked anywhere,
# with no LD_LIBRARY_PATH and no ldconfig. The libraries are the program's own
# parts, not an interface for others: no headers, no development links.
set(HUEWEAVE_INSTALL_LIBDIR "${CMAKE_INSTALL_LIBDIR}/hueweave"
    CACHE STRING "Folder under the prefix for Hueweave's private shared libraries")
set(HUEWEAVE_INSTALL_DATADIR "${CMAKE_INSTALL_DATADIR}/hueweave"
    CACHE STRING "Folder under the prefix for Hueweave's data (screenshots, the splash movie)")

file(RELATIVE_PATH _hueweave_bin_to_lib
     "${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}"
     "${CMAKE_INSTALL_PREFIX}/${HUEWEAVE_INSTALL_LIBDIR}")
set(CMAKE_INSTALL_RPATH "$ORIGIN/${_hueweave_bin_to_lib}")
unset(_hueweave_bin_to_lib)

# hueweave_install_needs(TARGET...): targets whose outputs an installation
# copies. The target hueweave_installable builds them all and nothing else,
# so that `cmake --install` works without the tests and benchmarks built.
function(hueweave_install_needs)
  set_property(GLOBAL APPEND PROPERTY HUEWEAVE_INSTALL_NEEDS ${ARGN})
endfunction()

# hueweave_install_program(TARGET): a program users run.
function(hueweave_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  hueweave_install_needs(${target})
endfunction()
