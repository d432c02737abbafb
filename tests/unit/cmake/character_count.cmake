# Characters of UTF-8 text, as the build settings count them: cmake -P this.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/TextLength.cmake)
# text|characters
set(_cases
  "http://d.test/|14"
  "http://д.test/|14"
  "http://радио.р/|15"
  "https://ёж.рф/|14"
  "|0"
  "€𝄞|2")
set(_failed 0)
foreach(_case IN LISTS _cases)
  string(REPLACE "|" ";" _parts "${_case}")
  list(GET _parts 0 _text)
  list(GET _parts 1 _expected)
  arvel_character_count("${_text}" _count)
  if(NOT _count EQUAL _expected)
    message(SEND_ERROR "'${_text}': ${_count} characters, expected ${_expected}")
    set(_failed 1)
  endif()
endforeach()
if(_failed)
  message(FATAL_ERROR "character count wrong")
endif()
message(STATUS "character count right in every case")
