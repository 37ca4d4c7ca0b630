# Shared build helpers: sanitizers, test, fuzz, benchmark and plug-in targets.

if(KW_SANITIZE)
  add_compile_options(-fsanitize=${KW_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${KW_SANITIZE})
endif()
add_compile_options(-Wall -Wextra -Wno-unused-parameter)
# A fuzzing build instruments every library for coverage, not only the targets:
# libFuzzer steers by the edges of the readers, which live in the libraries.
if(KW_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KW_FUZZ needs clang (CC=clang-14 CXX=clang++-14)")
  endif()
  if(NOT KW_SANITIZE MATCHES "address")
    message(FATAL_ERROR "KW_FUZZ needs -DKW_SANITIZE=address (its runtime carries the coverage hooks)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# kw_glob_sources(<var> <dir>): the .cpp files of one folder (folders own their file lists).
function(kw_glob_sources var dir)
  file(GLOB _src CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(${var} ${_src} PARENT_SCOPE)
endfunction()

# kw_test(<name> SOURCES ... LIBS ... [GUI] [TSAN])
#   Each test runs in a process of its own, and the binary runs whole once more
#   as the test <name>_whole.
#   GUI: needs Qt and runs on the offscreen platform; skipped when the GUI is off.
#   TSAN: also built and run by the ThreadSanitizer pass of the test command.
function(kw_test name)
  cmake_parse_arguments(T "GUI;TSAN" "" "SOURCES;LIBS" ${ARGN})
  if(NOT KW_TESTS)
    return()
  endif()
  if(T_GUI AND NOT KW_WITH_GUI)
    return()
  endif()
  # The ThreadSanitizer build holds only the tests of threaded code.
  if(KW_SANITIZE STREQUAL "thread" AND NOT T_TSAN)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  # Every test may use the doubles of tests/support.
  target_link_libraries(${name} PRIVATE ${T_LIBS} kw_test_doubles
                        GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE KW_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KW_STAGE_DIR="${KW_STAGE}")
  if(T_GUI)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  # The environment goes through env(1): gtest_discover_tests splits a list-valued
  # ENVIRONMENT property, which would drop every entry but the first.
  set(_emulator /usr/bin/env QT_QPA_PLATFORM=offscreen
      LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp ASAN_OPTIONS=detect_leaks=1)
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${_emulator}")
  gtest_discover_tests(${name} TEST_LIST ${name}_TESTS PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)
  # The binary whole, once, in one process (the test <name>_whole): a test that
  # passes only on its own, a fixture leaving program-wide state behind, fails
  # here. It writes the same pictures and printouts into the build folder as the
  # single runs, so it waits for them; their names are known only once ctest has
  # read the discovered list, so ctest defines it from a script included after
  # that list. No skip pattern: each test's skip is judged by its own run.
  set(_command "")
  foreach(_part ${_emulator} "$<TARGET_FILE:${name}>")
    string(APPEND _command " [==[${_part}]==]")
  endforeach()
  file(GENERATE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/${name}_whole.cmake" CONTENT
"add_test([==[${name}_whole]==]${_command})
set_tests_properties([==[${name}_whole]==] PROPERTIES LABELS whole TIMEOUT 1500
  WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==])
if(${name}_TESTS)
  set_tests_properties([==[${name}_whole]==] PROPERTIES DEPENDS \"\${${name}_TESTS}\")
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${CMAKE_CURRENT_BINARY_DIR}/${name}_whole.cmake")
endfunction()

# kw_fuzz(<name> SOURCES ... LIBS ... CORPUS <dir> MAX_LEN <bytes> [LARGE <dir>]
#         [DEFINITIONS ...] [DEPENDS ...])
#   The corpus always replays as an ordinary test; with KW_FUZZ a libFuzzer binary
#   <name>_fuzz is built too, and scripts/fuzz runs it from the corpus with inputs of
#   at most MAX_LEN bytes. LARGE: inputs past MAX_LEN, replayed as a test of their
#   own and never handed to libFuzzer, which would cut them to MAX_LEN. DEPENDS: targets the input needs built first
#   (plug-ins a target loads).
function(kw_fuzz name)
  cmake_parse_arguments(F "" "CORPUS;MAX_LEN;LARGE" "SOURCES;LIBS;DEFINITIONS;DEPENDS" ${ARGN})
  if(NOT F_MAX_LEN MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "kw_fuzz(${name}): MAX_LEN <bytes> is required")
  endif()
  if(KW_TESTS AND NOT KW_SANITIZE STREQUAL "thread")
    add_executable(${name}_replay ${F_SOURCES} ${CMAKE_SOURCE_DIR}/tests/fuzz_replay_main.cpp)
    target_include_directories(${name}_replay PRIVATE ${CMAKE_SOURCE_DIR})
    target_compile_definitions(${name}_replay PRIVATE ${F_DEFINITIONS})
    target_link_libraries(${name}_replay PRIVATE ${F_LIBS})
    if(F_DEPENDS)
      add_dependencies(${name}_replay ${F_DEPENDS})
    endif()
    set(_tests ${name}_corpus)
    add_test(NAME ${name}_corpus COMMAND ${name}_replay ${F_CORPUS})
    if(F_LARGE)
      list(APPEND _tests ${name}_large)
      add_test(NAME ${name}_large COMMAND ${name}_replay ${F_LARGE})
    endif()
    set_tests_properties(${_tests} PROPERTIES LABELS unit
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp")
  endif()
  if(KW_FUZZ)
    add_executable(${name}_fuzz ${F_SOURCES})
    target_include_directories(${name}_fuzz PRIVATE ${CMAKE_SOURCE_DIR})
    target_compile_definitions(${name}_fuzz PRIVATE ${F_DEFINITIONS})
    target_compile_options(${name}_fuzz PRIVATE -fsanitize=fuzzer,address)
    target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer,address)
    target_link_libraries(${name}_fuzz PRIVATE ${F_LIBS})
    if(F_DEPENDS)
      add_dependencies(${name}_fuzz ${F_DEPENDS})
    endif()
    set_property(GLOBAL APPEND PROPERTY KW_FUZZ_TARGETS ${name})
    # The corpus folder and input length of each target, for scripts/fuzz.
    set_property(GLOBAL PROPERTY KW_FUZZ_CORPUS_${name} ${F_CORPUS})
    set_property(GLOBAL PROPERTY KW_FUZZ_MAX_LEN_${name} ${F_MAX_LEN})
  endif()
endfunction()

# kw_bench(<name> SOURCES ... LIBS ...)
function(kw_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  # Benchmarks may use the doubles of tests/support, as tests do.
  target_link_libraries(${name} PRIVATE ${B_LIBS} kw_test_doubles benchmark::benchmark Threads::Threads)
  target_compile_definitions(${name} PRIVATE KW_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KW_STAGE_DIR="${KW_STAGE}")
endfunction()

# kw_plugin(<name> SOURCES ...): one plug-in library in the staged plugins/ folder.
# Hidden visibility: only the plug-in exports are seen, so same-named classes
# of different plug-ins never bind to each other.
function(kw_plugin name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${P_SOURCES})
  set_property(GLOBAL APPEND PROPERTY KW_PLUGINS ${name})
  set_target_properties(${name} PROPERTIES
    PREFIX "" 
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${KW_STAGE}/plugins
    INSTALL_RPATH "$ORIGIN/../lib"
    BUILD_RPATH "${KW_STAGE}/lib")
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  install(TARGETS ${name} LIBRARY DESTINATION plugins)
endfunction()

# kw_library(<name> DIR <dir> [LIBS ...]): a static library of one folder's .cpp files;
# an interface library while the folder has none yet.
function(kw_library name)
  cmake_parse_arguments(L "" "DIR" "LIBS" ${ARGN})
  kw_glob_sources(_src ${L_DIR})
  if(_src)
    add_library(${name} STATIC ${_src})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${L_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${L_LIBS})
  endif()
endfunction()

# kw_needs_plugins(<target>): the target loads the staged plug-ins (the sample
# contract test-loads every graphic it names), so they are built first.
function(kw_needs_plugins target)
  if(NOT TARGET ${target})
    return()
  endif()
  get_property(_plugins GLOBAL PROPERTY KW_PLUGINS)
  foreach(_p ${_plugins})
    if(TARGET ${_p})
      add_dependencies(${target} ${_p})
    endif()
  endforeach()
endfunction()
