# Fails when a file includes a header of a layer above its own.
#
#   cmake -DTREE=<source tree> -DTARGETS=<file setting <target>_SOURCES> -P CheckLayering.cmake
#
# The layers, from the bottom: platform, mail, core, windows, app. platform/
# is a layer of its own, and so is the mail layer: the message model (mime/),
# what the protocols share (net/) and the protocols (pop3/, smtp/). account/, addressbook/ and console/ hold
# core files, and their windows in a gui/ folder of their own, and so do
# desktop/, install/ and message/: the path of a file names its layer. Within
# the core and within the windows, console/, desktop/ and install/ are below
# addressbook/, which is below account/, which is below message/: the logger
# knows neither the book nor the account, the book does not know the account,
# and only the message window knows them all. app/ (the program entry and the
# main window) is on top: the other windows get what they need from whoever
# builds them. Each target compiles only files of its own layer.
cmake_minimum_required(VERSION 3.25)

if(NOT TREE OR NOT TARGETS)
  message(FATAL_ERROR "usage: cmake -DTREE=<dir> -DTARGETS=<file> -P CheckLayering.cmake")
endif()
get_filename_component(TREE "${TREE}" ABSOLUTE)
include(${TARGETS})

set(rank_platform 0)
set(rank_mail 1)
set(rank_core 2)
set(rank_windows 3)
set(rank_app 4)
set(order_console 0)
set(order_desktop 0)
set(order_install 0)
set(order_addressbook 1)
set(order_account 2)
set(order_message 3)

set(folder_layer_platform platform)
set(folder_layer_mail mail)
set(folder_layer_mime mail)
set(folder_layer_net mail)
set(folder_layer_pop3 mail)
set(folder_layer_smtp mail)
set(folder_layer_account core)
set(folder_layer_addressbook core)
set(folder_layer_console core)
set(folder_layer_desktop core)
set(folder_layer_install core)
set(folder_layer_message core)
set(folder_layer_app app)
set(folders platform mail mime net pop3 smtp account addressbook console desktop install message app)

set(targets tervane_platform tervane_mail tervane_core tervane_gui)
set(target_layers_tervane_platform platform)
set(target_layers_tervane_mail mail)
set(target_layers_tervane_core core)
set(target_layers_tervane_gui windows app)

# The layer of a file of the tree, named from the tree's root; empty for a
# file outside the layered folders.
function(layer_of path out)
  string(REGEX REPLACE "/.*" "" folder "${path}")
  if(NOT folder IN_LIST folders)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  set(layer ${folder_layer_${folder}})
  if(layer STREQUAL "core" AND path MATCHES "^[^/]+/gui/")
    set(layer windows)
  endif()
  set(${out} ${layer} PARENT_SCOPE)
endfunction()

function(rank_of path out label)
  layer_of("${path}" layer)
  if(layer STREQUAL "")
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  string(REGEX REPLACE "/.*" "" folder "${path}")
  set(order 0)
  set(name ${layer})
  if((layer STREQUAL "core" OR layer STREQUAL "windows") AND DEFINED order_${folder})
    set(order ${order_${folder}})
    set(name "${layer}, ${folder}/")
  endif()
  math(EXPR rank "${rank_${layer}} * 10 + ${order}")
  set(${out} ${rank} PARENT_SCOPE)
  set(${label} "${name}" PARENT_SCOPE)
endfunction()

set(problems "")

foreach(target IN LISTS targets)
  foreach(source IN LISTS ${target}_SOURCES)
    layer_of("${source}" layer)
    if(layer IN_LIST target_layers_${target})
      continue()
    endif()
    string(REGEX REPLACE "/.*" "" folder "${source}")
    if(layer STREQUAL "windows")
      list(APPEND problems "${source}: ${target} compiles no window file")
    elseif(layer STREQUAL "core")
      list(APPEND problems "${source}: ${target} compiles no core file")
    else()
      list(APPEND problems "${source}: ${target} compiles no ${folder}/ file")
    endif()
  endforeach()
endforeach()

set(files "")
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE found RELATIVE ${TREE} ${TREE}/${folder}/*.h ${TREE}/${folder}/*.cpp)
  list(APPEND files ${found})
endforeach()
list(SORT files)

foreach(file IN LISTS files)
  rank_of("${file}" own from)
  get_filename_component(directory "${file}" DIRECTORY)
  file(STRINGS ${TREE}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" header "${line}")
    if(NOT header MATCHES "/")
      set(header "${directory}/${header}")
    endif()
    rank_of("${header}" included to)
    if(NOT included STREQUAL "" AND included GREATER own)
      list(APPEND problems "${file} (${from}) includes ${header} (${to})")
    endif()
  endforeach()
endforeach()

list(LENGTH problems count)
if(count GREATER 0)
  foreach(problem IN LISTS problems)
    message("${problem}")
  endforeach()
  message(FATAL_ERROR "${count} layering problem(s)")
endif()
