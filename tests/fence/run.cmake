# cmake -DFORM=<form> -DWORK=<folder> -DGENERATOR=<g> -DCXX=<compiler> -P run.cmake
# Writes a tree of two layers, model and ui, with one fault of the kind FORM
# in model, builds it with the fence and checks that the build stops with
# the fault named; FORM none has no fault and must build.
cmake_minimum_required(VERSION 3.25)
# The compiler's messages are matched: in its own words, whatever the locale.
set(ENV{LC_ALL} C)
set(_tree ${WORK}/tree)
file(REMOVE_RECURSE ${WORK})
file(WRITE ${_tree}/model/state/State.h "#pragma once\nint state();\n")
file(WRITE ${_tree}/model/state/State.cpp "#include \"model/state/State.h\"\nint state() { return 1; }\n")
file(WRITE ${_tree}/ui/mainwindow/Window.h "#pragma once\n#include \"model/state/State.h\"\nint window();\n")
file(WRITE ${_tree}/ui/mainwindow/Window.cpp
     "#include \"ui/mainwindow/Window.h\"\n#include <widgets.h>\nint window() { return state() + kWidget; }\n")
file(WRITE ${_tree}/widgets/widgets.h "#pragma once\ninline constexpr int kWidget = 2;\n")

# form(NAME FILE TEXT SAYS): the form NAME appends TEXT to the file FILE of
# model, and the build must stop saying SAYS.
function(form name file text says)
  set(_file_${name} ${file} PARENT_SCOPE)
  set(_text_${name} "${text}" PARENT_SCOPE)
  set(_says_${name} "${says}" PARENT_SCOPE)
endfunction()
set(_upward "is ui/mainwindow/Window.h, in ui, which model may not use")
form(by_name model/state/State.cpp "#include \"ui/mainwindow/Window.h\"\n"
     "model/state/State.cpp: error: \"ui/mainwindow/Window.h\" ${_upward}")
form(dotted model/state/State.cpp "#include \"../../ui/mainwindow/Window.h\"\n"
     "model/state/State.cpp: error: \"../../ui/mainwindow/Window.h\" ${_upward}")
# A header that no source includes.
form(header_only model/state/Names.h "#pragma once\n#include \"ui/mainwindow/Window.h\"\n"
     "model/state/Names.h: error: \"ui/mainwindow/Window.h\" ${_upward}")
# A header that needs a library only a higher layer links.
form(header_library model/state/Names.h "#pragma once\n#include <widgets.h>\n"
     "model/state/Names.h.cpp.*widgets.h: No such file")

if(NOT FORM STREQUAL "none")
  if(NOT DEFINED _file_${FORM})
    message(FATAL_ERROR "no such form: ${FORM}")
  endif()
  file(APPEND ${_tree}/${_file_${FORM}} "${_text_${FORM}}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR} -B ${WORK}/build -G ${GENERATOR}
                        -DCMAKE_CXX_COMPILER=${CXX} -DTREE=${_tree}
                RESULT_VARIABLE _configured OUTPUT_VARIABLE _output ERROR_VARIABLE _output)
if(NOT _configured EQUAL 0)
  message(FATAL_ERROR "the fence's tree does not configure:\n${_output}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/build
                RESULT_VARIABLE _built OUTPUT_VARIABLE _output ERROR_VARIABLE _output)
message("${_output}")
if(FORM STREQUAL "none")
  if(NOT _built EQUAL 0)
    message(FATAL_ERROR "a tree without an upward include does not build")
  endif()
elseif(_built EQUAL 0)
  message(FATAL_ERROR "${_file_${FORM}}: the build went through with ${_text_${FORM}}")
elseif(NOT _output MATCHES "${_says_${FORM}}")
  message(FATAL_ERROR "the build stopped, but not with: ${_says_${FORM}}")
endif()
