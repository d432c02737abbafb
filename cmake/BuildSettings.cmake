# Settings of the build, written into generated/arvel_build_settings.h.
set(ARVEL_INFO_PAGE_BASE "info.htm?" CACHE STRING
    "Information page loaded on every play; a relative name is resolved against the program folder; must end in '?'")
set(ARVEL_SUBST_PREFIX "http://d.test/" CACHE STRING
    "14-character address prefix of the station-directory service whose addresses are substituted")
set(ARVEL_SUBST_HOST "mms.d.test" CACHE STRING
    "Streaming host of the substitute addresses (host or host:port)")
set(ARVEL_SITE_URL "https://arvel.example/" CACHE STRING "The maker's web site, opened from the About window")
# The desktop's name for the program: desktop entry, icon, metainfo, bus name.
set(ARVEL_APP_ID "io.github.arvel.Arvel" CACHE STRING
    "Reverse-DNS id of the program (desktop entry, icon and metainfo names, session-bus name)")
set(ARVEL_CATALOGUE "${CMAKE_CURRENT_SOURCE_DIR}/model/catalogue/stations.tsv" CACHE FILEPATH
    "Station catalogue (tab-separated) compiled into the program")
# A build folder configured while the catalogue lay at the top of the tree
# still names that place.
if(ARVEL_CATALOGUE STREQUAL "${CMAKE_CURRENT_SOURCE_DIR}/catalogue/stations.tsv")
  set_property(CACHE ARVEL_CATALOGUE PROPERTY VALUE "${CMAKE_CURRENT_SOURCE_DIR}/model/catalogue/stations.tsv")
endif()

if(NOT ARVEL_INFO_PAGE_BASE MATCHES "\\?$")
  message(FATAL_ERROR "ARVEL_INFO_PAGE_BASE must end in '?': '${ARVEL_INFO_PAGE_BASE}'")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/TextLength.cmake)
arvel_character_count("${ARVEL_SUBST_PREFIX}" _arvel_prefix_length)
if(NOT _arvel_prefix_length EQUAL 14)
  message(FATAL_ERROR
    "ARVEL_SUBST_PREFIX must be exactly 14 characters, '${ARVEL_SUBST_PREFIX}' has ${_arvel_prefix_length}")
endif()
if(NOT ARVEL_APP_ID MATCHES "^[A-Za-z][A-Za-z0-9_]*(\\.[A-Za-z][A-Za-z0-9_]*)+$")
  message(FATAL_ERROR "ARVEL_APP_ID must be a reverse-DNS name such as io.github.arvel.Arvel: '${ARVEL_APP_ID}'")
endif()
foreach(_arvel_setting ARVEL_INFO_PAGE_BASE ARVEL_SUBST_PREFIX ARVEL_SUBST_HOST ARVEL_SITE_URL)
  if("${${_arvel_setting}}" MATCHES "[\"\\\\\n]")
    message(FATAL_ERROR "${_arvel_setting} must not contain quotes, backslashes or line breaks")
  endif()
endforeach()
if(NOT EXISTS "${ARVEL_CATALOGUE}")
  message(FATAL_ERROR "ARVEL_CATALOGUE names no file: '${ARVEL_CATALOGUE}'")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/arvel_build_settings.h.in
               ${CMAKE_CURRENT_BINARY_DIR}/generated/arvel_build_settings.h @ONLY)
