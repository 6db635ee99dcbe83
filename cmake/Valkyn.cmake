# Shared helpers for the project's targets.

# Sources are gathered per folder so that adding a file needs no list edit.
function(valkyn_sources out dir)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS "${dir}/*.cpp")
  set(${out} ${_srcs} PARENT_SCOPE)
endfunction()

# One GoogleTest executable per test folder; every test in it carries the folder's label.
function(valkyn_add_tests name dir label)
  file(GLOB _srcs CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  target_link_libraries(${name} PRIVATE ${ARGN} valkyn_test_support GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_options(${name} PRIVATE ${VALKYN_WARNINGS})
  # Tests that listen to the window's sound in real time need the machine to themselves.
  set(_serial)
  if(VALKYN_SERIAL_${name})
    set(_serial RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${label} ${_serial}
    DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
endfunction()
