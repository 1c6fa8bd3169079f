# frame_layer(<name> FOLDERS <folders...> FILES <stems...> USES <libs...>): one
# row of the layer table (cmake/Layers.cmake); a library may use only rows
# above it. FILES takes single files of a folder that another row holds, each
# named without its extension (its header and its source go together); the
# folder's row then leaves them out.
function(frame_layer name)
  cmake_parse_arguments(LY "" "" "FOLDERS;FILES;USES" ${ARGN})
  get_property(known GLOBAL PROPERTY FRAME_LAYERS)
  foreach(dep IN LISTS LY_USES)
    if(NOT dep MATCHES "::" AND NOT dep IN_LIST known)
      message(FATAL_ERROR "Layers.cmake: ${name} uses ${dep}, which is not below it")
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY FRAME_LAYERS ${name})
  set_property(GLOBAL PROPERTY FRAME_LAYER_${name}_FOLDERS ${LY_FOLDERS})
  set_property(GLOBAL PROPERTY FRAME_LAYER_${name}_FILES ${LY_FILES})
  set_property(GLOBAL PROPERTY FRAME_LAYER_${name}_USES ${LY_USES})
  foreach(stem IN LISTS LY_FILES)
    set_property(GLOBAL APPEND PROPERTY FRAME_CLAIMED_SOURCES ${PROJECT_SOURCE_DIR}/${stem}.cpp)
  endforeach()
endfunction()

# frame_library(<name>): the static library of a row of the layer table, of
# the *.cpp files of its folders and their src/ (not their subfolders, which
# are other libraries), linked with the libraries the row uses.
function(frame_library name)
  get_property(known GLOBAL PROPERTY FRAME_LAYERS)
  if(NOT name IN_LIST known)
    message(FATAL_ERROR "frame_library(${name}): no row of cmake/Layers.cmake names it")
  endif()
  get_property(folders GLOBAL PROPERTY FRAME_LAYER_${name}_FOLDERS)
  get_property(deps GLOBAL PROPERTY FRAME_LAYER_${name}_USES)
  set(srcs)
  foreach(folder IN LISTS folders)
    file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/${folder}/src/*.cpp)
    list(APPEND srcs ${found})
  endforeach()
  get_property(claimed GLOBAL PROPERTY FRAME_CLAIMED_SOURCES)
  if(srcs AND claimed)
    list(REMOVE_ITEM srcs ${claimed})
  endif()
  get_property(files GLOBAL PROPERTY FRAME_LAYER_${name}_FILES)
  foreach(stem IN LISTS files)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${stem}.cpp)
      list(APPEND srcs ${PROJECT_SOURCE_DIR}/${stem}.cpp)
    endif()
  endforeach()
  list(FILTER srcs EXCLUDE REGEX ".*/main\\.cpp$")
  if(NOT srcs)
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${deps})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_link_libraries(${name} PUBLIC ${deps})
endfunction()

# frame_tests(<name> LIBRARY <lib> [TREE <files...>] [SUPPORT <files...>]):
# the GoogleTest program of a library, of the *.cpp files of the calling
# folder, linked with that library (and so with what it uses) only;
# registered with CTest. The TREE files are tests that build the
# application's tree around the library: they make a second program, <name
# minus _tests>_tree_tests, linked with the application core. The SUPPORT
# files are no tests but the folder's test support, which the folder builds
# into a library of its own for the programs that use it.
function(frame_tests name)
  cmake_parse_arguments(FT "" "LIBRARY" "TREE;SUPPORT" ${ARGN})
  get_property(known GLOBAL PROPERTY FRAME_LAYERS)
  if(NOT FT_LIBRARY IN_LIST known)
    message(FATAL_ERROR "frame_tests(${name}): LIBRARY ${FT_LIBRARY} is not in cmake/Layers.cmake")
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(f IN LISTS FT_SUPPORT)
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${f})
  endforeach()
  set(tree)
  foreach(f IN LISTS FT_TREE)
    list(APPEND tree ${CMAKE_CURRENT_SOURCE_DIR}/${f})
  endforeach()
  if(tree)
    list(REMOVE_ITEM srcs ${tree})
    string(REGEX REPLACE "_tests$" "" base ${name})
    frame_test_program(${base}_tree_tests sysmanage ${tree})
  endif()
  if(srcs)
    frame_test_program(${name} ${FT_LIBRARY} ${srcs})
  endif()
endfunction()

function(frame_test_program name lib)
  add_executable(${name} ${ARGN} $<TARGET_OBJECTS:test_process_ports> $<TARGET_OBJECTS:test_failures_shown>)
  target_link_libraries(${name} PRIVATE ${lib} test_support GTest::gmock GTest::gtest GTest::gtest_main)
  frame_register_gtests(${name})
endfunction()

# frame_register_gtests(<program>): once the program is linked, its tests are
# listed and registered with CTest in groups of up to FRAME_TEST_GROUP tests
# of one suite, each group one process (cmake/gtest_groups.py). A program's
# FRAME_TEST_GROUP property, where set, holds for it instead.
function(frame_register_gtests name)
  set(groups ${CMAKE_CURRENT_BINARY_DIR}/${name}_groups.cmake)
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  set(own $<TARGET_PROPERTY:${name},FRAME_TEST_GROUP>)
  set(size $<IF:$<BOOL:${own}>,${own},${FRAME_TEST_GROUP}>)
  # Long enough for the heaviest test under ASan, or a group of the heaviest
  # under ThreadSanitizer, on a loaded machine.
  set(timeout $<IF:$<EQUAL:${size},1>,300,600>)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/gtest_groups.py $<TARGET_FILE:${name}> ${groups}
            ${size} ${CMAKE_CURRENT_BINARY_DIR} ${timeout}
    BYPRODUCTS ${groups} VERBATIM)
  file(WRITE ${include} "if(EXISTS \"${groups}\")\n  include(\"${groups}\")\nelse()\n"
                        "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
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
