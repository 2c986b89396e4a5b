# tandemora_reflect(<target> <headers>): runs the header tool over the headers that carry
# reflection markup and adds the generated sources to the target.
#
# A header takes part when it includes its own "X.generated.h" (as every header with UCLASS,
# USTRUCT, UENUM or UINTERFACE must); that is checked when CMake configures, so a header that
# starts to include its .generated.h needs a re-configure (the glob of the module re-runs it when
# files come or go). Each such header gets one custom command that writes X.generated.h and
# X.gen.cpp into the target's generated directory; it re-runs when the header or the tool
# changes, and rewrites an output only when its text changes.
set(TANDEMORA_HEADER_TOOL_DIR ${CMAKE_CURRENT_LIST_DIR}/../Platform/Tools/HeaderTool)

function(tandemora_reflect TARGET HEADERS)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/Generated/${TARGET})
  set(tool ${TANDEMORA_HEADER_TOOL_DIR}/header_tool.py)
  file(GLOB tool_sources ${TANDEMORA_HEADER_TOOL_DIR}/*.py)
  set(generated_sources "")
  set(seen_names "")
  foreach(header IN LISTS HEADERS)
    get_filename_component(base ${header} NAME_WE)
    file(STRINGS ${header} includes_generated REGEX "#[ \t]*include[ \t]+\"${base}\\.generated\\.h\"")
    if(NOT includes_generated)
      continue()
    endif()
    if(base IN_LIST seen_names)
      message(FATAL_ERROR "${header}: another reflected header of ${TARGET} is also named ${base}.h; "
                          "generated headers are found by name, so names must be unique")
    endif()
    list(APPEND seen_names ${base})
    set(gen_h ${out_dir}/${base}.generated.h)
    set(gen_cpp ${out_dir}/${base}.gen.cpp)
    add_custom_command(
      OUTPUT ${gen_h} ${gen_cpp}
      COMMAND ${Python3_EXECUTABLE} ${tool} --module ${TARGET} --header ${header}
              --out-header ${gen_h} --out-source ${gen_cpp}
      DEPENDS ${header} ${tool_sources}
      COMMENT "Header tool: ${base}.h"
      VERBATIM)
    list(APPEND generated_sources ${gen_h} ${gen_cpp})
  endforeach()
  if(generated_sources)
    target_sources(${TARGET} PRIVATE ${generated_sources})
    target_include_directories(${TARGET} PUBLIC ${out_dir})
  endif()
endfunction()
