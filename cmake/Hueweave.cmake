# Shared build settings and helpers for every target of the project.

set(HUEWEAVE_WARNINGS
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast)
if(HUEWEAVE_WERROR)
  list(APPEND HUEWEAVE_WARNINGS -Werror)
endif()
# GCC 12 at -O2 reports overlapping memcpy inside std::string's operator+ for
# plain concatenations ("text" + s), a known false positive of that compiler
# (its bug 105329); the warning means nothing for our code there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND HUEWEAVE_WARNINGS -Wno-restrict)
endif()

add_library(hueweave_options INTERFACE)
target_compile_options(hueweave_options INTERFACE
    $<$<COMPILE_LANGUAGE:CXX>:${HUEWEAVE_WARNINGS}>
    $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra -Wpedantic -Wshadow $<$<BOOL:${HUEWEAVE_WERROR}>:-Werror>>)
if(HUEWEAVE_SANITIZE)
  target_compile_options(hueweave_options INTERFACE
      -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(hueweave_options INTERFACE -fsanitize=address,undefined)
endif()

# hueweave_shared_library(NAME SOURCES...)
# A shared library of ours: include/NAME/ is its public interface, everything not
# marked for export stays hidden.
function(hueweave_shared_library name)
  add_library(${name} SHARED ${ARGN})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${name} PRIVATE hueweave_options)
  set_target_properties(${name} PROPERTIES
      VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
      OUTPUT_NAME ${name}
      # Installed beside each other in the private folder.
      INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${name} LIBRARY DESTINATION ${HUEWEAVE_INSTALL_LIBDIR} NAMELINK_SKIP)
  hueweave_install_needs(${name})
  string(TOUPPER ${name} upper)
  target_compile_definitions(${name} PRIVATE ${upper}_BUILDING=1)
endfunction()

# hueweave_static_library(NAME SOURCES...) for the program's internal layers.
function(hueweave_static_library name)
  add_library(${name} STATIC ${ARGN})
  target_link_libraries(${name} PUBLIC hueweave_options)
endfunction()

# hueweave_test(NAME LABEL label SOURCES ... LIBS ... [TIMEOUT s])
# A GoogleTest program. Each test case runs in its own process, and the
# program once more whole (NAME.whole, label whole; `ctest -LE whole` leaves
# those out); every case has its own temporary HOME, XDG folders and
# shared-memory prefix (see tests/support).
# Label gui runs the tests inside an offscreen QApplication.
include(GoogleTest)
function(hueweave_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 60)
  endif()
  set(test_main hueweave_test_main)
  if(T_LABEL STREQUAL "gui")
    set(test_main hueweave_gui_test_main)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE hueweave_options ${test_main}
                        ${T_LIBS} GTest::gmock GTest::gtest)
  gtest_discover_tests(${name}
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT}
                 ENVIRONMENT "HUEWEAVE_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
  # The program run whole, shuffled and twice, as a developer, a debugger or
  # --gtest_repeat runs it: no test may lean on what another left behind.
  # Programs on a private X server start one for each case anyway.
  if(NOT T_LABEL STREQUAL "x11")
    add_test(NAME ${name}.whole COMMAND ${name} --gtest_shuffle --gtest_repeat=2)
    set_tests_properties(${name}.whole PROPERTIES
        LABELS "${T_LABEL};whole" TIMEOUT 900
        ENVIRONMENT "HUEWEAVE_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
  endif()
endfunction()

# hueweave_fuzzer(NAME SOURCES ... LIBS ...)
# A libFuzzer target, built only by the fuzz preset (clang). scripts/fuzz runs
# every one of them for a short time; a folder corpus/<NAME> next to the
# sources seeds it when present.
if(HUEWEAVE_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined)
  add_link_options(-fsanitize=address,undefined)
  add_custom_target(fuzzers)
endif()
function(hueweave_fuzzer name)
  if(NOT HUEWEAVE_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE hueweave_options ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzzers ${name})
endfunction()
