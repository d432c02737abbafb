# arvel_character_count(TEXT OUT): the number of characters of UTF-8 text,
# where string(LENGTH) counts bytes. A character is every byte that does not
# continue one (continuation bytes are 0x80 to 0xBF).
function(arvel_character_count text out)
  string(HEX "${text}" _hex)
  string(REGEX REPLACE "(..)" "\\1;" _bytes "${_hex}")
  set(_count 0)
  foreach(_byte IN LISTS _bytes)
    if(_byte AND NOT _byte MATCHES "^[89ab]")
      math(EXPR _count "${_count} + 1")
    endif()
  endforeach()
  set(${out} ${_count} PARENT_SCOPE)
endfunction()
