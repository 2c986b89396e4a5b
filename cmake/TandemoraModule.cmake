# tandemora_module(<Name> [TYPE <kind>] [LOADING_PHASE <phase>] [DEPS <targets...>] [TEST_DEPS <targets...>])
#
# One shared library per module directory (shared, so that each module's static
# registration of classes and modules runs when it loads, as the engine's modules do): Public/ is the interface other modules include,
# Private/ the implementation, Tests/ its own GoogleTest executable (<Name>Tests).
# Headers carrying reflection markup go through the header tool before the module compiles.
# TYPE (default Runtime) and LOADING_PHASE (default Default) are what the module's entry in its
# plug-in descriptor or project file must say; the descriptors check compares them, and DEPS, with
# the descriptors and module rules an engine project reads.
include(${CMAKE_CURRENT_LIST_DIR}/HeaderTool.cmake)

function(tandemora_module NAME)
  cmake_parse_arguments(ARG "" "TYPE;LOADING_PHASE" "DEPS;TEST_DEPS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT ARG_TYPE)
    set(ARG_TYPE Runtime)
  endif()
  if(NOT ARG_LOADING_PHASE)
    set(ARG_LOADING_PHASE Default)
  endif()
  set_property(GLOBAL APPEND PROPERTY TANDEMORA_MODULES ${NAME})
  set_property(GLOBAL PROPERTY TANDEMORA_MODULE_${NAME} "${dir}|${ARG_TYPE}|${ARG_LOADING_PHASE}|${ARG_DEPS}")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/Private/*.cpp)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${dir}/Public/*.h ${dir}/Private/*.h)

  if(NOT sources)
    # A module that has only headers so far still is a library other modules link.
    set(sources ${CMAKE_CURRENT_BINARY_DIR}/${NAME}Module.gen.cpp)
    file(WRITE ${sources} "// ${NAME} has no sources of its own yet.\n")
  endif()
  add_library(${NAME} SHARED ${sources} ${headers})
  target_include_directories(${NAME} PUBLIC ${dir}/Public PRIVATE ${dir}/Private)
  target_link_libraries(${NAME} PUBLIC ${ARG_DEPS})
  tandemora_reflect(${NAME} "${headers}")

  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${dir}/Tests/*.cpp)
  if(tests)
    add_executable(${NAME}Tests ${tests})
    target_include_directories(${NAME}Tests PRIVATE ${dir}/Private ${dir}/Tests)
    target_link_libraries(${NAME}Tests PRIVATE ${NAME} ${ARG_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    file(GLOB_RECURSE test_headers CONFIGURE_DEPENDS ${dir}/Tests/*.h)
    tandemora_reflect(${NAME}Tests "${test_headers}")
    # Parameterised cases are named by their suite's name generator alone, never by the bytes of
    # their parameter, so a test keeps its name from build to build.
    gtest_discover_tests(${NAME}Tests DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES PROPERTIES LABELS ${NAME})
  endif()
endfunction()

# Writes what the descriptors check compares with, one tab-separated line per module ("module name dir type
# phase") and per dependency ("dep module dependency dependency-source-dir"). Called
# once every module has been added.
function(tandemora_write_module_manifest FILE)
  get_property(modules GLOBAL PROPERTY TANDEMORA_MODULES)
  set(text "")
  foreach(module IN LISTS modules)
    get_property(entry GLOBAL PROPERTY TANDEMORA_MODULE_${module})
    string(REPLACE "|" ";" fields "${entry}")
    list(POP_FRONT fields dir type phase)
    string(APPEND text "module\t${module}\t${dir}\t${type}\t${phase}\n")
    foreach(dep IN LISTS fields)
      set(dep_dir "-")
      if(TARGET ${dep})
        get_target_property(dep_dir ${dep} SOURCE_DIR)
      endif()
      string(APPEND text "dep\t${module}\t${dep}\t${dep_dir}\n")
    endforeach()
  endforeach()
  file(WRITE ${FILE} "${text}")
endfunction()
