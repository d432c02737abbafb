# cmake -DFENCE=<file> -P CheckIncludes.cmake: run by each layer's build.
# FENCE sets ROOT (the top of the tree), LAYER (the layer's folder), SEES
# (the folders it may include from: its own and those below it), FOLDERS
# (every layer's folder) and FILES (the layer's files, from the top).
# Each quoted include is resolved as the compiler does it: beside the file,
# then from the top. One that lands outside SEES stops the build.
cmake_minimum_required(VERSION 3.25)
include(${FENCE})

# The layer of a file: the longest layer folder that holds it.
function(layer_of path out)
  set(_best "")
  foreach(_folder ${FOLDERS})
    string(LENGTH "${_folder}" _length)
    string(LENGTH "${_best}" _best_length)
    if(path MATCHES "^${_folder}/" AND _length GREATER _best_length)
      set(_best ${_folder})
    endif()
  endforeach()
  set(${out} "${_best}" PARENT_SCOPE)
endfunction()

set(_faults "")
foreach(_file ${FILES})
  get_filename_component(_dir ${_file} DIRECTORY)
  file(STRINGS ${ROOT}/${_file} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(_line ${_lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" _include "${_line}")
    if(EXISTS ${ROOT}/${_dir}/${_include})
      set(_found ${_dir}/${_include})
    elseif(EXISTS ${ROOT}/${_include})
      set(_found ${_include})
    else()
      # Made by the build (moc output, the build settings): no layer's file.
      continue()
    endif()
    cmake_path(NORMAL_PATH _found)
    layer_of(${_found} _layer)
    if(_layer STREQUAL "")
      list(APPEND _faults "${_file}: error: \"${_include}\" is ${_found}, in no layer")
    elseif(NOT _layer IN_LIST SEES)
      list(APPEND _faults "${_file}: error: \"${_include}\" is ${_found}, in ${_layer}, which ${LAYER} may not use")
    elseif(NOT _include STREQUAL _found)
      list(APPEND _faults "${_file}: error: \"${_include}\" should name the file from the top (\"${_found}\")")
    endif()
  endforeach()
endforeach()

if(_faults)
  # One line each, unwrapped, for editors and for the fence's own test.
  list(JOIN _faults "\n" _text)
  message(NOTICE "${_text}")
  message(FATAL_ERROR "${LAYER}: an include runs outside the layers it may use")
endif()
