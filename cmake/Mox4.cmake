include(GoogleTest)
# mox4_add_sources(<sources...>): add program sources (above platform/) to mox4core.
function(mox4_add_sources)
  target_sources(mox4core PRIVATE ${ARGN})
endfunction()

# mox4_add_platform_sources(<sources...>): add sources to the platform library.
function(mox4_add_platform_sources)
  target_sources(mox4platform PRIVATE ${ARGN})
endfunction()

# mox4_add_test(<name> <sources...>): one GoogleTest executable, run by ctest.
# Tests find the built tools and the staged files through these definitions.
function(mox4_add_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE mox4core mox4platform GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    MOX4_BINARY_DIR="${CMAKE_BINARY_DIR}"
    MOX4_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    MOX4_PROGRAM_DIR="${MOX4_PROGRAM_DIR}"
    MOX4_DEMO_DATA_DIR="${MOX4_DEMO_DATA_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
