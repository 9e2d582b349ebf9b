# Fails when a file includes a header of a layer above its own.
#
#   cmake -DTREE=<source tree> -DTARGETS=<file setting <target>_SOURCES> -P CheckLayering.cmake
#
# The layers, from the bottom: platform, mail, core, windows, app. platform/
# and mail/ are layers of their own. account/, addressbook/ and console/ hold
# both core files and windows: a file is in the layer of the target that
# compiles it, or that compiles the .cpp of the same name, and a header with
# no source of its own is core. Within the core and within the windows,
# console/ is below addressbook/, which is below account/: the logger knows
# neither the book nor the account, and the book does not know the account.
# app/ (the program entry and the main window) is on top: the other windows
# get what they need from whoever builds them. Each target may only compile
# files of its own folders.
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
set(order_addressbook 1)
set(order_account 2)

set(folder_layer_platform platform)
set(folder_layer_mail mail)
set(folder_layer_account core)
set(folder_layer_addressbook core)
set(folder_layer_console core)
set(folder_layer_app app)
set(folders platform mail account addressbook console app)

set(target_folders_tervane_platform platform)
set(target_folders_tervane_mail mail)
set(target_folders_tervane_core account addressbook console)
set(target_folders_tervane_gui account addressbook console app)
set(targets tervane_platform tervane_mail tervane_core tervane_gui)
set(target_layer_tervane_platform platform)
set(target_layer_tervane_mail mail)
set(target_layer_tervane_core core)
set(target_layer_tervane_gui windows)

set(problems "")

# Which target compiles each file; and each target's files are in its folders.
foreach(target IN LISTS targets)
  foreach(source IN LISTS ${target}_SOURCES)
    string(REGEX REPLACE "/.*" "" folder "${source}")
    if(NOT folder IN_LIST target_folders_${target})
      list(APPEND problems "${source}: ${target} compiles no ${folder}/ file")
    endif()
    set(target_of_${source} ${target})
  endforeach()
endforeach()

# The rank of a file of the tree, named from the tree's root, and the name of
# its place; empty for a file outside the layered folders.
function(rank_of path out label)
  string(REGEX REPLACE "/.*" "" folder "${path}")
  if(NOT folder IN_LIST folders)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  string(REGEX REPLACE "\\.[^./]*$" ".cpp" partner "${path}")
  set(target "${target_of_${path}}")
  if(NOT target)
    set(target "${target_of_${partner}}")
  endif()
  if(NOT target)
    set(layer ${folder_layer_${folder}})
  elseif(target STREQUAL "tervane_gui" AND folder STREQUAL "app")
    set(layer app)
  else()
    set(layer ${target_layer_${target}})
  endif()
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
