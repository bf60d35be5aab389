# A build-time check that every public header of ours (each library's
# include/<library>/*.h and the platform layer's include/platform/*.h) compiles on its own, next
# to every other in both orders, and after Qt's headers where Qt is built.
# Headers that declare a C interface (they test __cplusplus) are also
# compiled as C. Each generated translation unit is tiny; together they cost
# a few seconds of a clean build.
#
# Call hueweave_header_check() once every target exists: a header belongs
# to the target whose interface lists its include folder, and takes its
# include paths from that target. Units name headers by their full path, so
# that two folders may hold headers of one name.

function(hueweave_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    hueweave_collect_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(hueweave_header_check)
  file(GLOB headers CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/lib*/include/*/*.h
       ${PROJECT_SOURCE_DIR}/platform/*/include/platform/*.h)
  list(SORT headers)
  hueweave_collect_targets(${PROJECT_SOURCE_DIR} targets)

  set(checked)
  set(c_headers)
  set(owners)
  foreach(header ${headers})
    # The include folder is the one above the header's own ("libx/include"
    # for "libx/include/libx/x.h").
    get_filename_component(dir ${header} DIRECTORY)
    get_filename_component(dir ${dir} DIRECTORY)
    set(found OFF)
    foreach(t ${targets})
      get_target_property(type ${t} TYPE)
      if(type STREQUAL "UTILITY")
        continue()
      endif()
      get_target_property(dirs ${t} INTERFACE_INCLUDE_DIRECTORIES)
      if(dirs AND dir IN_LIST dirs)
        list(APPEND owners ${t})
        set(found ON)
      endif()
    endforeach()
    # Parts left out of this configuration (the Qt-only ones without
    # HUEWEAVE_GUI) have no target and are not checked.
    if(found)
      list(APPEND checked ${header})
      file(STRINGS ${header} cplusplus REGEX "__cplusplus" LIMIT_COUNT 1)
      if(cplusplus)
        list(APPEND c_headers ${header})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES owners)

  set(out ${CMAKE_BINARY_DIR}/headercheck)
  set(sources)
  # file(CONFIGURE) leaves an unchanged file alone, so a new configure run
  # recompiles nothing.
  macro(hw_unit name content)
    file(CONFIGURE OUTPUT ${out}/${name} CONTENT "${content}" @ONLY)
    list(APPEND sources ${out}/${name})
  endmacro()

  set(forward "")
  foreach(header ${checked})
    string(APPEND forward "#include \"${header}\"\n")
  endforeach()
  set(reverse_list ${checked})
  list(REVERSE reverse_list)
  set(reverse "")
  foreach(header ${reverse_list})
    string(APPEND reverse "#include \"${header}\"\n")
  endforeach()
  set(c_forward "")
  foreach(header ${c_headers})
    string(APPEND c_forward "#include \"${header}\"\n")
  endforeach()
  set(c_reverse_list ${c_headers})
  list(REVERSE c_reverse_list)
  set(c_reverse "")
  foreach(header ${c_reverse_list})
    string(APPEND c_reverse "#include \"${header}\"\n")
  endforeach()

  foreach(header ${checked})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${header})
    string(REGEX REPLACE "[^A-Za-z0-9]" "_" stem ${rel})
    # Twice, so that a header without include guard or #pragma once fails.
    hw_unit(alone_${stem}.cpp "#include \"${header}\"\n#include \"${header}\"\n")
    if(header IN_LIST c_headers)
      hw_unit(alone_${stem}.c "#include \"${header}\"\n#include \"${header}\"\n")
    endif()
  endforeach()
  # One unit with all headers in sorted order and one in reverse order put
  # every pair in both orders: two units instead of one per pair.
  hw_unit(all_forward.cpp "${forward}")
  hw_unit(all_reverse.cpp "${reverse}")
  hw_unit(all_forward_c.c "${c_forward}")
  hw_unit(all_reverse_c.c "${c_reverse}")

  add_library(hueweave_header_check OBJECT ${sources})
  target_link_libraries(hueweave_header_check PRIVATE hueweave_options ${owners})

  if(HUEWEAVE_GUI)
    find_package(Qt6 REQUIRED COMPONENTS Widgets)
    file(CONFIGURE OUTPUT ${out}/after_qt.cpp CONTENT "#include <QtWidgets>\n${forward}" @ONLY)
    add_library(hueweave_header_check_qt OBJECT ${out}/after_qt.cpp)
    target_link_libraries(hueweave_header_check_qt PRIVATE hueweave_options ${owners}
                          Qt6::Widgets)
  endif()
endfunction()
