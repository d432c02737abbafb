# The program's code in layers, each a static library that links only the
# layers below it. A layer's headers are reachable only through its own
# include tree (build/layers/<layer>/<folder>/<header>, links to the
# sources), and the source root is on no include path: an include of a
# header from a higher layer finds no file and the build stops there.

set(ARVEL_LAYER_ROOT ${CMAKE_BINARY_DIR}/layers)
# Made afresh by every configure: a header that moved layers leaves no link behind.
file(REMOVE_RECURSE ${ARVEL_LAYER_ROOT})

# arvel_layer(NAME [BELOW lower-layer...] [QT qt-target...])
function(arvel_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "BELOW;QT")
  add_library(${name} STATIC)
  file(MAKE_DIRECTORY ${ARVEL_LAYER_ROOT}/${name})
  target_include_directories(${name} PUBLIC ${ARVEL_LAYER_ROOT}/${name})
  target_link_libraries(${name} PUBLIC ${arg_BELOW} ${arg_QT})
  target_compile_options(${name} PUBLIC ${ARVEL_WARNINGS})
  target_compile_definitions(${name} PUBLIC QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII
                                            QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
  if(ARVEL_SANITIZE)
    target_compile_options(${name} PUBLIC -fsanitize=address,undefined -fno-omit-frame-pointer
                                          -fno-sanitize-recover=undefined)
    target_link_options(${name} PUBLIC -fsanitize=address,undefined)
  endif()
  if(ARVEL_FUZZ)
    target_compile_options(${name} PUBLIC -fsanitize=fuzzer-no-link,address,undefined
                                          -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${name} PUBLIC -fsanitize=address,undefined)
  endif()
endfunction()

# arvel_layer_files(LAYER file...): files of the current folder that belong
# to LAYER. Its sources are compiled into the layer's library, its headers
# are linked into the layer's include tree.
function(arvel_layer_files layer)
  file(RELATIVE_PATH _folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(_file ${ARGN})
    set(_source ${CMAKE_CURRENT_SOURCE_DIR}/${_file})
    if(NOT EXISTS ${_source})
      message(FATAL_ERROR "${_folder}/${_file}: listed for ${layer}, but there is no such file")
    endif()
    target_sources(${layer} PRIVATE ${_source})
    # A name without its folder would be found beside the including file,
    # past the layer's tree: every include of the program's own names one.
    file(STRINGS ${_source} _bare REGEX "^#include \"[^/\"]+\"")
    list(FILTER _bare EXCLUDE REGEX "\\.moc\"|\"arvel_build_settings\\.h\"")
    if(_bare)
      list(GET _bare 0 _first)
      message(FATAL_ERROR "${_folder}/${_file}: ${_first} names no folder (write \"${_folder}/...\")")
    endif()
    if(_file MATCHES "\\.h$")
      file(MAKE_DIRECTORY ${ARVEL_LAYER_ROOT}/${layer}/${_folder})
      file(CREATE_LINK ${_source} ${ARVEL_LAYER_ROOT}/${layer}/${_folder}/${_file} SYMBOLIC)
    endif()
    set_property(GLOBAL APPEND PROPERTY ARVEL_LAYERED_FILES ${_source})
  endforeach()
endfunction()

# Every source and header of the folder must be in some layer: a file left
# out would silently not be built.
function(arvel_check_folder_layered)
  file(GLOB _files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  get_property(_layered GLOBAL PROPERTY ARVEL_LAYERED_FILES)
  foreach(_file ${_files})
    if(NOT _file IN_LIST _layered)
      file(RELATIVE_PATH _name ${PROJECT_SOURCE_DIR} ${_file})
      message(FATAL_ERROR "${_name} belongs to no layer: add it to its folder's CMakeLists.txt")
    endif()
  endforeach()
endfunction()
