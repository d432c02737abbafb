# The program's code in layers, lowest first. Each layer is one folder at the
# top of the tree and one library that links, and may include from, only the
# layers below it. Includes name the file from the top of the tree
# ("model/state/State.h"). The fence, built with each layer:
# - every quoted include of every file of the layer is resolved as the
#   compiler resolves it (beside the file, then from the top) and one that
#   lands in a higher layer, or in no layer, stops the build: written with the
#   layer's name or with "../", in a source or in a header;
# - every header is compiled alone with its own layer's flags, so a header
#   that reaches for a library its layer does not link stops the build too,
#   even when no source of the layer includes it.

# Where the layer folders are; a test of the fence points it at a tree of its own.
if(NOT DEFINED ARVEL_SOURCE_ROOT)
  set(ARVEL_SOURCE_ROOT ${PROJECT_SOURCE_DIR})
endif()
set(ARVEL_FENCE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/CheckIncludes.cmake)

# The flags every layer is built with.
function(_arvel_layer_flags target scope)
  target_include_directories(${target} ${scope} ${ARVEL_SOURCE_ROOT})
  target_compile_options(${target} ${scope} ${ARVEL_WARNINGS})
  target_compile_definitions(${target} ${scope} QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII
                                                QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
  if(ARVEL_SANITIZE)
    target_compile_options(${target} ${scope} -fsanitize=address,undefined -fno-omit-frame-pointer
                                              -fno-sanitize-recover=undefined)
    target_link_options(${target} ${scope} -fsanitize=address,undefined)
  endif()
  if(ARVEL_FUZZ)
    target_compile_options(${target} ${scope} -fsanitize=fuzzer-no-link,address,undefined
                                              -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} ${scope} -fsanitize=address,undefined)
  endif()
endfunction()

# arvel_layer(FOLDER [MODULE] [BELOW layer-library...] [QT qt-target...] [EXCEPT subfolder...])
# The library arvel_<last part of FOLDER> of every .cpp and .h below FOLDER,
# except the EXCEPT subfolders (built apart: a tool, a module).
# A static layer links the layers BELOW it; a MODULE (loaded at run time)
# only includes from them, as a second copy of their code would be wrong.
function(arvel_layer folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "MODULE" "" "BELOW;QT;EXCEPT")
  get_filename_component(_leaf ${folder} NAME)
  set(name arvel_${_leaf})
  if(arg_MODULE)
    add_library(${name} MODULE)
    _arvel_layer_flags(${name} PRIVATE)
    target_link_libraries(${name} PRIVATE ${arg_QT})
  else()
    add_library(${name} STATIC)
    _arvel_layer_flags(${name} PUBLIC)
    target_link_libraries(${name} PUBLIC ${arg_BELOW} ${arg_QT})
  endif()
  set(_sees ${folder})
  foreach(_below ${arg_BELOW})
    get_target_property(_below_sees ${_below} ARVEL_SEES)
    list(APPEND _sees ${_below_sees})
  endforeach()
  list(REMOVE_DUPLICATES _sees)
  set_target_properties(${name} PROPERTIES ARVEL_FOLDER ${folder} ARVEL_SEES "${_sees}"
                                           ARVEL_EXCEPT "${arg_EXCEPT}")
  set_property(GLOBAL APPEND PROPERTY ARVEL_LAYERS ${name})

  # Its headers compiled alone (the sources come once the files are known).
  add_library(${name}_headers OBJECT)
  set_target_properties(${name}_headers PROPERTIES AUTOMOC OFF AUTORCC OFF AUTOUIC OFF)
  if(arg_MODULE)
    _arvel_layer_flags(${name}_headers PRIVATE)
    target_link_libraries(${name}_headers PRIVATE ${arg_BELOW} ${arg_QT})
  else()
    target_link_libraries(${name}_headers PRIVATE ${name})
  endif()
endfunction()

# Once every layer is known: each one's files, its include check and its
# headers compiled alone.
function(_arvel_fence_layers)
  get_property(_layers GLOBAL PROPERTY ARVEL_LAYERS)
  set(_folders "")
  foreach(_layer ${_layers})
    get_target_property(_folder ${_layer} ARVEL_FOLDER)
    list(APPEND _folders ${_folder})
  endforeach()
  foreach(_layer ${_layers})
    get_target_property(_folder ${_layer} ARVEL_FOLDER)
    get_target_property(_sees ${_layer} ARVEL_SEES)
    get_target_property(_except ${_layer} ARVEL_EXCEPT)
    file(GLOB_RECURSE _files RELATIVE ${ARVEL_SOURCE_ROOT} CONFIGURE_DEPENDS
         ${ARVEL_SOURCE_ROOT}/${_folder}/*.cpp ${ARVEL_SOURCE_ROOT}/${_folder}/*.h)
    foreach(_apart ${_except})
      list(FILTER _files EXCLUDE REGEX "^${_apart}/")
    endforeach()
    list(TRANSFORM _files PREPEND ${ARVEL_SOURCE_ROOT}/ OUTPUT_VARIABLE _paths)
    target_sources(${_layer} PRIVATE ${_paths})

    set(_fence ${CMAKE_BINARY_DIR}/fence/${_layer})
    file(CONFIGURE OUTPUT ${_fence}.cmake CONTENT [[
set(ROOT "@ARVEL_SOURCE_ROOT@")
set(LAYER "@_folder@")
set(SEES "@_sees@")
set(FOLDERS "@_folders@")
set(FILES "@_files@")
]] @ONLY)
    add_custom_command(OUTPUT ${_fence}.stamp
      COMMAND ${CMAKE_COMMAND} -DFENCE=${_fence}.cmake -P ${ARVEL_FENCE_SCRIPT}
      COMMAND ${CMAKE_COMMAND} -E touch ${_fence}.stamp
      DEPENDS ${_paths} ${_fence}.cmake ${ARVEL_FENCE_SCRIPT}
      COMMENT "Checking the includes of ${_folder}" VERBATIM)
    add_custom_target(${_layer}_includes DEPENDS ${_fence}.stamp)
    add_dependencies(${_layer} ${_layer}_includes)

    set(_headers ${_files})
    list(FILTER _headers INCLUDE REGEX "\\.h$")
    foreach(_header ${_headers})
      file(CONFIGURE OUTPUT ${_fence}/${_header}.cpp CONTENT "#include \"${_header}\"\n")
      target_sources(${_layer}_headers PRIVATE ${_fence}/${_header}.cpp)
    endforeach()
  endforeach()
endfunction()
cmake_language(DEFER CALL _arvel_fence_layers)
