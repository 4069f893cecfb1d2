# Helpers shared by the layer, tool and test folders. Each folder globs its own sources, so adding a
# file never touches a CMake file outside its folder.

# A static library made of every .cpp in the calling folder (an empty folder gets an empty source),
# linked to the layer below it. Its headers are reached as "<layer>/x.h" through an include folder
# of its own that holds only that layer, so a layer sees its own headers and those of the layers it
# links, and an include of a higher layer's header fails to compile.
function(mv_layer_library name below)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${empty} "// no sources yet\n")
    set(srcs ${empty})
  endif()
  add_library(${name} STATIC ${srcs})
  get_filename_component(layer ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(inc ${PROJECT_BINARY_DIR}/layers/${layer})
  file(MAKE_DIRECTORY ${inc})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${inc}/${layer} SYMBOLIC)
  target_include_directories(${name} PUBLIC ${inc})
  if(below)
    target_link_libraries(${name} PUBLIC ${below})
  endif()
endfunction()

# Programs link the top layer; the layers below follow from each layer's own link line, in order.
function(mv_link_layers target)
  target_link_libraries(${target} PRIVATE mv_game
    PkgConfig::SDL2 PkgConfig::FREETYPE PkgConfig::PNG OpenGL::GL Threads::Threads)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
endfunction()

# Every test program gets the headless drivers and the source and build folders in its
# environment (ctest's list-valued ENVIRONMENT does not survive test discovery).
function(mv_test_env target)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common/test_env.cpp)
  target_compile_definitions(${target} PRIVATE MV_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    MV_TEST_BINARY_DIR="${PROJECT_BINARY_DIR}")
endfunction()

# Test executables of one folder: *_render_test.cpp files need an OpenGL context (label render),
# the other *_test.cpp files need no window (label unit). Label e2e is set by the e2e folder.
function(mv_test_folder layer)
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB render CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_render_test.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
  set(unit ${all})
  if(render)
    list(REMOVE_ITEM unit ${render})
  endif()
  foreach(kind unit render)
    if(${kind})
      set(t mv_${layer}_${kind}_tests)
      add_executable(${t} ${${kind}} ${support})
      mv_test_env(${t})
      mv_link_layers(${t})
      target_link_libraries(${t} PRIVATE mv_tools GTest::gtest GTest::gtest_main GTest::gmock)
      target_include_directories(${t} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tools)
      gtest_discover_tests(${t} PROPERTIES LABELS ${kind} DISCOVERY_TIMEOUT 60
        DISCOVERY_MODE PRE_TEST)
    endif()
  endforeach()
endfunction()

# A fuzz target: `source` defines LLVMFuzzerTestOneInput. Every build makes <name>_replay, which
# runs the stored corpus as the unit test <name>_corpus; with MV_FUZZ (the clang "fuzz" preset)
# it also becomes the libFuzzer program fuzzers/<name>, with fuzzers/<name>.corpus naming its
# corpus folder for scripts/fuzz.sh. Extra arguments are more sources.
function(mv_fuzz_target name source corpus)
  add_executable(${name}_replay ${source} ${ARGN} ${PROJECT_SOURCE_DIR}/tests/common/fuzz_replay_main.cpp)
  mv_link_layers(${name}_replay)
  target_link_libraries(${name}_replay PRIVATE mv_tools)
  target_include_directories(${name}_replay PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tools)
  add_test(NAME ${name}_corpus COMMAND ${name}_replay ${corpus})
  set_tests_properties(${name}_corpus PROPERTIES LABELS unit)
  if(MV_FUZZ)
    add_executable(${name} ${source} ${ARGN})
    mv_link_layers(${name})
    target_link_libraries(${name} PRIVATE mv_tools)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tools)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzzers)
    file(WRITE ${PROJECT_BINARY_DIR}/fuzzers/${name}.corpus "${corpus}")
    add_dependencies(mv_fuzzers ${name})
  endif()
endfunction()

# Every fuzz/*_fuzz.cpp of the folder, each with its corpus in fuzz/corpus/<name>.
function(mv_fuzz_folder)
  file(GLOB fuzzers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*_fuzz.cpp)
  foreach(f ${fuzzers})
    get_filename_component(n ${f} NAME_WE)
    mv_fuzz_target(${n} ${f} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${n})
  endforeach()
endfunction()
