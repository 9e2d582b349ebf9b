# Run by `cmake --install`: writes the desktop entry with the full path of the
# program installed in its Exec line, so that the menu starts it from a prefix
# that is not on PATH. Set before: TERVANE_ENTRY (the entry in the sources),
# TERVANE_BINDIR and TERVANE_DATADIR (relative to the prefix).

set(program "${CMAKE_INSTALL_PREFIX}/${TERVANE_BINDIR}/tervane")
string(REPLACE "%" "%%" program "${program}")
# Quoted, with the desktop entry's two levels of escapes, when the path holds
# anything but the plainest characters.
if(program MATCHES "[^A-Za-z0-9_./+@:,=%-]")
  string(REPLACE "\\" "\\\\" program "${program}")
  string(REPLACE "\"" "\\\"" program "${program}")
  string(REPLACE "`" "\\`" program "${program}")
  string(REPLACE "$" "\\$" program "${program}")
  string(REPLACE "\\" "\\\\" program "${program}")
  set(program "\"${program}\"")
endif()

file(READ "${TERVANE_ENTRY}" entry)
string(REPLACE "\nExec=tervane " "\nExec=${program} " entry "${entry}")
set(target "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${TERVANE_DATADIR}/applications/tervane.desktop")
message(STATUS "Installing: ${target}")
file(WRITE "${target}" "${entry}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${target}")
