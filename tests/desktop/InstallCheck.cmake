# Installs the build under a fresh prefix, as a user would with
#   cmake --install <build> --prefix <prefix>
# and checks what lands there: the program, the help page where the help
# viewer looks, the desktop entry naming the program installed (accepted by
# desktop-file-validate when VALIDATE names it) and every size of the icon.
#
#   cmake -DBUILD=<build dir> -DPREFIX=<prefix> [-DVALIDATE=<validator>] -P InstallCheck.cmake

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()

set(sizes 16 32 48 64 128 256)
set(expected bin/tervane share/tervane/aide/tervane.html share/applications/tervane.desktop
             share/icons/hicolor/scalable/apps/tervane.svg)
foreach(size IN LISTS sizes)
  list(APPEND expected share/icons/hicolor/${size}x${size}/apps/tervane.png)
endforeach()
set(problems "")
foreach(file IN LISTS expected)
  if(NOT EXISTS "${PREFIX}/${file}")
    string(APPEND problems "missing: ${file}\n")
  endif()
endforeach()
execute_process(COMMAND test -x "${PREFIX}/bin/tervane" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  string(APPEND problems "bin/tervane is not executable\n")
endif()

# A PNG gives its width and height, big-endian, at bytes 16 to 23.
foreach(size IN LISTS sizes)
  set(png "${PREFIX}/share/icons/hicolor/${size}x${size}/apps/tervane.png")
  if(EXISTS "${png}")
    file(READ "${png}" header OFFSET 16 LIMIT 8 HEX)
    math(EXPR side "${size}" OUTPUT_FORMAT HEXADECIMAL)
    string(REPLACE "0x" "" side "${side}")
    string(LENGTH "${side}" digits)
    math(EXPR pad "8 - ${digits}")
    string(REPEAT "0" ${pad} zeros)
    if(NOT header STREQUAL "${zeros}${side}${zeros}${side}")
      string(APPEND problems "${size}x${size}/apps/tervane.png is not ${size} by ${size}: ${header}\n")
    endif()
  endif()
endforeach()

set(entry "${PREFIX}/share/applications/tervane.desktop")
if(EXISTS "${entry}")
  file(STRINGS "${entry}" exec REGEX "^Exec=")
  # The prefix of the test holds a blank: the program's path is quoted.
  set(program "${PREFIX}/bin/tervane")
  if(program MATCHES " ")
    set(program "\"${program}\"")
  endif()
  if(NOT exec STREQUAL "Exec=${program} %f")
    string(APPEND problems "the entry's ${exec} does not start ${program}\n")
  endif()
  if(VALIDATE)
    execute_process(COMMAND "${VALIDATE}" "${entry}" RESULT_VARIABLE result
                    OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0 OR NOT output STREQUAL "")
      string(APPEND problems "desktop-file-validate:\n${output}")
    endif()
  endif()
endif()

if(problems)
  message(FATAL_ERROR "${problems}")
endif()
message(STATUS "installed under ${PREFIX}: ${expected}")
