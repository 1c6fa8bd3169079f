# frame_library(<name> DEPS <libs...>): a static library of the *.cpp files
# of the calling folder (not its subfolders, which are other subsystems).
function(frame_library name)
  cmake_parse_arguments(FL "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  list(FILTER srcs EXCLUDE REGEX ".*/main\\.cpp$")
  if(NOT srcs)
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${FL_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_link_libraries(${name} PUBLIC ${FL_DEPS})
endfunction()

# frame_tests(<name> DEPS <libs...>): one GoogleTest executable of the
# *.cpp files of the calling folder, registered with CTest.
function(frame_tests name)
  cmake_parse_arguments(FT "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${FT_DEPS} test_support GTest::gmock GTest::gtest GTest::gtest_main)
  # Long enough for the heaviest test under ASan on a loaded machine.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# frame_fuzz_target(<name> <source> <libs...>): one libFuzzer executable of
# fuzz/<source>, linked with the libraries; part of the target fuzz_targets
# that tools/fuzz builds and runs. Only with FRAME_FUZZ.
function(frame_fuzz_target name source)
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${source} ${PROJECT_SOURCE_DIR}/fuzz/FuzzSignals.cpp
                 ${PROJECT_SOURCE_DIR}/fuzz/FuzzClient.cpp)
  target_link_libraries(${name} PRIVATE ${ARGN})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzz_targets ${name})
  set_property(GLOBAL APPEND PROPERTY FRAME_FUZZ_TARGETS ${name})
endfunction()
