include(GoogleTest)

# Sources are picked up by pattern so that adding a file needs no edit here:
#   <folder>/*.cc                 part of the library (program or platform)
#   <folder>/*_test.cc            unit tests, one test program per folder
#   <folder>/*_main.cc            entry points, made into programs by
#                                 mox4_tool, shell/ and tests/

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

# mox4_rooms(<rooms.txt>): a static library room_<room> for every room of the
# file (slashes become underscores: room_platform_dos), bottom first, each
# linking the one below it and so only the rooms below it. A room's sources
# are its folder's and those of the folders beneath it that are no rooms of
# their own ("platform" has only the files directly in platform/). Each
# library is also linked whole into a program of its own,
# room_<room>_links, so that a call from any of its files into a room above
# fails the build. Each folder's unit tests become one test program,
# <folder>_tests, on its room's library (and the machine's dispatcher, for
# the machine's rooms). tools/ is the top room: its
# programs are made by mox4_tool.
function(mox4_rooms file)
  file(STRINGS ${file} rooms REGEX "^[a-z]")
  set(below "")
  set(main ${CMAKE_BINARY_DIR}/room_links_main.cc)
  file(WRITE ${main} "int main() { return 0; }\n")
  foreach(room ${rooms})
    if(room STREQUAL "tools")
      continue()
    endif()
    string(REPLACE "/" "_" name ${room})
    set(folders ${room})
    if(NOT room STREQUAL "platform")
      file(GLOB_RECURSE headers LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${room}/*)
      foreach(path ${headers})
        file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${path})
        if(IS_DIRECTORY ${path} AND NOT folder IN_LIST rooms)
          list(APPEND folders ${folder})
        endif()
      endforeach()
    endif()
    add_library(room_${name} STATIC)
    # Tests of the machine's rooms call its services as the program does,
    # through the interrupt dispatcher at its top.
    set(tests_also "")
    if(room MATCHES "^platform/")
      set(tests_also room_platform)
    endif()
    if(below)
      target_link_libraries(room_${name} PUBLIC room_${below})
    endif()
    foreach(folder ${folders})
      mox4_collect(F ${folder})
      if(F_LIB)
        target_sources(room_${name} PRIVATE ${F_LIB})
      endif()
      if(F_TESTS)
        string(REPLACE "/" "_" tests ${folder})
        mox4_add_test(${tests}_tests ${F_TESTS} LINK room_${name} ${tests_also})
      endif()
    endforeach()
    add_executable(room_${name}_links ${main})
    target_link_libraries(room_${name}_links PRIVATE $<LINK_LIBRARY:WHOLE_ARCHIVE,room_${name}>)
    set(below ${name})
  endforeach()
endfunction()

# mox4_add_test(<name> [SERIAL] <sources...> [LINK <libraries...>]): one
# GoogleTest executable, run by ctest, on the libraries given (the whole
# program without LINK). Tests find the built tools and the staged files
# through the definitions below. SERIAL: its tests run alone (terminal tests
# that wait on real time are kept out of a loaded machine's way). Nothing
# without MOX4_TESTS.
function(mox4_add_test name)
  if(NOT MOX4_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "SERIAL" "" "LINK" ${ARGN})
  if(NOT A_LINK)
    set(A_LINK mox4core)
  endif()
  add_executable(${name} ${A_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${A_LINK} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    MOX4_BINARY_DIR="${CMAKE_BINARY_DIR}"
    MOX4_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    MOX4_PROGRAM_DIR="${MOX4_PROGRAM_DIR}"
    MOX4_DEMO_DATA_DIR="${MOX4_DEMO_DATA_DIR}")
  if(A_SERIAL)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
  set_property(GLOBAL APPEND PROPERTY MOX4_TEST_TARGETS ${name})
endfunction()

# mox4_test_fixture(<name> <source> <library>): a small program that the
# end-to-end tests start (in a terminal, as a child), built before them.
function(mox4_test_fixture name source library)
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${library})
  set_property(GLOBAL APPEND PROPERTY MOX4_TEST_FIXTURES ${name})
endfunction()

# mox4_tool(<name> USES <rooms...> [STATIC]): the program tools/<name>. Its
# pieces (every *.cc but *_main.cc and *_test.cc) are the library <name>_lib
# on the rooms it uses, so that tests and fuzz targets drive them as the
# program does; the program <name> is its *_main.cc on that library, beside
# the build's other programs (STATIC: linked as mox4_static_program); its
# unit tests are <name>_tests.
function(mox4_tool name)
  cmake_parse_arguments(A "STATIC" "" "USES" ${ARGN})
  mox4_collect(F tools/${name})
  add_library(${name}_lib STATIC ${F_LIB})
  foreach(room ${A_USES})
    string(REPLACE "/" "_" room ${room})
    target_link_libraries(${name}_lib PUBLIC room_${room})
  endforeach()
  file(GLOB main CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/${name}/*_main.cc)
  add_executable(${name} ${main})
  target_link_libraries(${name} PRIVATE ${name}_lib)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  if(A_STATIC)
    mox4_static_program(${name})
  endif()
  if(F_TESTS)
    mox4_add_test(${name}_tests ${F_TESTS} LINK ${name}_lib)
  endif()
endfunction()

# Every test program may run the tools or read the staged files: build those
# first. Called once at the end of the top-level CMakeLists.txt.
function(mox4_tests_need_tools)
  get_property(tests GLOBAL PROPERTY MOX4_TEST_TARGETS)
  get_property(steps GLOBAL PROPERTY MOX4_STAGE_TARGETS)
  get_property(fixtures GLOBAL PROPERTY MOX4_TEST_FIXTURES)
  # What the demo needs and no more (scripts/demo-backup builds this), with
  # mox4set, which the README checks the demo's backup with.
  add_custom_target(demo_programs)
  add_dependencies(demo_programs mox4menu mox4bkup mox4set ${steps})
  if(TARGET fuzz_targets)
    add_dependencies(fuzz_targets ${steps})
  endif()
  foreach(t ${tests})
    foreach(tool mox4bkup mox4menu mox4rc mox4db mox4set ${steps} ${fixtures})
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
# for every run, linked statically when the build can (MOX4_STATIC_PROGRAMS),
# without the code it never calls: fewer pages of code to map at every run.
function(mox4_static_program target)
  if(MOX4_STATIC_PROGRAMS)
    target_link_options(${target} PRIVATE -static -Wl,--gc-sections)
  endif()
endfunction()

# mox4_record_file(<target> OUTPUT <file> DEFINITION <definition> [RECORDS <text>...])
# A build step that makes a record-manager file with mox4db; every test
# depends on it.
function(mox4_record_file target)
  cmake_parse_arguments(A "" "OUTPUT;DEFINITION" "RECORDS" ${ARGN})
  add_custom_command(
    OUTPUT ${A_OUTPUT}
    COMMAND mox4db create ${A_OUTPUT} ${A_DEFINITION} ${A_RECORDS}
    DEPENDS mox4db ${A_DEFINITION} ${A_RECORDS}
    COMMENT "Making ${A_OUTPUT}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${A_OUTPUT})
  mox4_stage_target(${target})
endfunction()
