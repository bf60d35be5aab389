# The layer check (cmake/layers.txt, cmake/layercheck.py) as a step of every
# build: hueweave_layer_check runs each time and fails the build when a source
# file includes a header of a higher layer or a target links one.
#
# Call hueweave_layer_check() once every target exists: what each target
# links is written for the script here, the includes are read at build time.

function(hueweave_layer_check)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  hueweave_collect_targets(${PROJECT_SOURCE_DIR} targets)
  set(lines "")
  foreach(t ${targets})
    get_target_property(dir ${t} SOURCE_DIR)
    get_target_property(type ${t} TYPE)
    set(links)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${t} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(interface ${t} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND links ${interface})
    endif()
    string(APPEND lines "${t}\t${dir}\t${links}\n")
  endforeach()
  set(out ${CMAKE_BINARY_DIR}/layercheck/targets.txt)
  file(WRITE ${out} "${lines}")
  add_custom_target(hueweave_layer_check ALL
      COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/layercheck.py
              ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/cmake/layers.txt ${out}
      COMMENT "Checking that no layer uses one above it"
      VERBATIM)
endfunction()
