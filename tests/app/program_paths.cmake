# The delivered program and its modules name their sources relative to the
# checkout: no absolute path of a checkout or a build folder (this one's or
# another's whose objects the compiler cache handed over) is left in them.
#
#   cmake "-DFILES=a|b" "-DFOLDERS=source|build" -P program_paths.cmake
string(REPLACE "|" ";" files "${FILES}")
string(REPLACE "|" ";" folders "${FOLDERS}")
# An absolute path (a "/" that no path component stands before) that leads
# to one of the project's source folders, or to a build folder's CMakeFiles.
set(pattern "(^|[^A-Za-z0-9_.+/-])/[A-Za-z0-9_.+/-]*/((app|environment|connection|products|install|ui|tiledb|dwx|platform|tests)/[A-Za-z0-9_/.-]+\\.(cpp|h|cxx)|[A-Za-z0-9_/.-]*CMakeFiles/)")
foreach(folder IN LISTS folders)
  string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" escaped "${folder}")
  string(APPEND pattern "|${escaped}")
endforeach()
set(found "")
foreach(file IN LISTS files)
  file(STRINGS "${file}" hits REGEX "${pattern}")
  list(LENGTH hits count)
  if(count GREATER 0)
    list(SUBLIST hits 0 5 some)
    string(REPLACE ";" "\n    " some "${some}")
    string(APPEND found "${file}: ${count} strings, e.g.\n    ${some}\n")
  endif()
endforeach()
if(found)
  message(FATAL_ERROR "Build paths in the delivered files:\n${found}")
endif()
