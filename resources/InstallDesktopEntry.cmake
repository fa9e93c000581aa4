# Installs the launcher entry into share/applications with Exec and TryExec
# naming the installed program by its absolute path, so an install prefix
# outside PATH starts too. VELMORA_DESKTOP_ENTRY is the entry of the source
# tree, whose Exec names the bare program.
set(prefix "${CMAKE_INSTALL_PREFIX}")
set(program "${prefix}/bin/velmora")
file(READ "${VELMORA_DESKTOP_ENTRY}" entry)

# An Exec argument with a reserved character is quoted, and inside the quotes
# ", `, $ and \ are escaped (then \ once more, as in every string value).
set(exec_program "${program}")
string(REGEX MATCH "[] \t\"'\\\\><~|&;$*?#()`[]" reserved "${program}")
if(reserved)
  string(REPLACE "\\" "\\\\" exec_program "${exec_program}")
  string(REPLACE "\"" "\\\"" exec_program "${exec_program}")
  string(REPLACE "`" "\\`" exec_program "${exec_program}")
  string(REPLACE "$" "\\$" exec_program "${exec_program}")
  string(REPLACE "\\" "\\\\" exec_program "${exec_program}")
  set(exec_program "\"${exec_program}\"")
endif()
string(REPLACE "\\" "\\\\" try_program "${program}")

string(REPLACE "\nExec=velmora " "\nExec=${exec_program} " entry "${entry}")
string(REPLACE "\nTryExec=velmora\n" "\nTryExec=${try_program}\n" entry "${entry}")
set(target "$ENV{DESTDIR}${prefix}/share/applications/velmora.desktop")
message(STATUS "Installing: ${target}")
file(WRITE "${target}" "${entry}")
