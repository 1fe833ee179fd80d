include(GoogleTest)

# Sources are picked up by pattern so that adding a file needs no edit here:
#   <folder>/*.cc                 part of the library (program or platform)
#   <folder>/*_test.cc            unit tests, one test program per folder
#   <folder>/*_main.cc            entry points; the folder's CMakeLists makes
#                                 executables of them itself

function(mox4_collect out folder)
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cc)
  set(lib "")
  set(tests "")
  foreach(f ${all})
    if(f MATCHES "_test\\.cc$")
      list(APPEND tests ${f})
    elseif(NOT f MATCHES "_main\\.cc$")
      list(APPEND lib ${f})
    endif()
  endforeach()
  set(${out}_LIB ${lib} PARENT_SCOPE)
  set(${out}_TESTS ${tests} PARENT_SCOPE)
endfunction()

# mox4_folder(<target> <folder> <test-name>): add the folder's library sources
# to <target> and its tests to one test program.
function(mox4_folder target folder testname)
  mox4_collect(F ${folder})
  if(F_LIB)
    target_sources(${target} PRIVATE ${F_LIB})
  endif()
  if(F_TESTS)
    mox4_add_test(${testname} ${F_TESTS})
  endif()
endfunction()

# mox4_add_test(<name> <sources...>): one GoogleTest executable, run by ctest.
# Tests find the built tools and the staged files through these definitions.
# With SERIAL first among the sources, its tests run alone (terminal tests
# that wait on real time are kept out of a loaded machine's way).
function(mox4_add_test name)
  if(NOT MOX4_TESTS)
    return()
  endif()
  set(serial FALSE)
  set(sources ${ARGN})
  list(GET sources 0 first)
  if(first STREQUAL "SERIAL")
    set(serial TRUE)
    list(REMOVE_AT sources 0)
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE mox4core mox4platform GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    MOX4_BINARY_DIR="${CMAKE_BINARY_DIR}"
    MOX4_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    MOX4_PROGRAM_DIR="${MOX4_PROGRAM_DIR}"
    MOX4_DEMO_DATA_DIR="${MOX4_DEMO_DATA_DIR}")
  if(serial)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
  set_property(GLOBAL APPEND PROPERTY MOX4_TEST_TARGETS ${name})
endfunction()

# Every test program may run the tools or read the staged files: build those
# first. Called once at the end of the top-level CMakeLists.txt.
function(mox4_tests_need_tools)
  get_property(tests GLOBAL PROPERTY MOX4_TEST_TARGETS)
  get_property(steps GLOBAL PROPERTY MOX4_STAGE_TARGETS)
  # What the demo needs and no more (scripts/demo-backup builds this).
  add_custom_target(demo_programs)
  add_dependencies(demo_programs mox4menu mox4bkup ${steps})
  if(TARGET fuzz_targets)
    add_dependencies(fuzz_targets ${steps})
  endif()
  foreach(t ${tests})
    foreach(tool mox4bkup mox4menu mox4rc mox4db mox4set ${steps})
      if(TARGET ${tool})
        add_dependencies(${t} ${tool})
      endif()
    endforeach()
  endforeach()
endfunction()

# mox4_stage_target(<target>): a custom target that builds shipped files;
# every test program depends on it.
function(mox4_stage_target target)
  set_property(GLOBAL APPEND PROPERTY MOX4_STAGE_TARGETS ${target})
endfunction()

# mox4_static_program(<target>): a program that a person or the menu starts
# for every run, linked statically when the build can (MOX4_STATIC_PROGRAMS).
function(mox4_static_program target)
  if(MOX4_STATIC_PROGRAMS)
    target_link_options(${target} PRIVATE -static)
  endif()
endfunction()
