# Every folder README is a map of its folder: a line "- `name`: what it is"
# (or "- `a.h`, `a.cpp`: ...") for each file below the folder, down to the
# next folder that has a README of its own. This script fails when a map
# misses a file or names one that does not exist, so that the maps stay true
# as files come and go. The build descriptions (CMakeLists.txt) and the
# READMEs themselves are not listed.
#
#   cmake -DSOURCE_DIR=<checkout> -P tests/folder_maps.cmake
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR not set")
endif()

file(GLOB_RECURSE all_files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
# Build folders and the repository's own data are not sources.
list(FILTER all_files EXCLUDE REGEX "^(build[^/]*|\\.git|\\.cache)/")
list(FILTER all_files EXCLUDE REGEX "(^|/)(\\.git|__pycache__)(/|$)")

set(readme_dirs "")
foreach(path IN LISTS all_files)
  if(path MATCHES "^(.+)/README\\.md$")
    list(APPEND readme_dirs "${CMAKE_MATCH_1}")
  endif()
endforeach()

# The folder whose README maps a path: the deepest folder above it that has one.
function(map_of path out)
  set(best "")
  string(LENGTH "${best}" best_length)
  foreach(dir IN LISTS readme_dirs)
    string(LENGTH "${dir}" length)
    string(FIND "${path}" "${dir}/" at)
    if(at EQUAL 0 AND length GREATER best_length)
      set(best "${dir}")
      set(best_length ${length})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

set(problems "")
foreach(dir IN LISTS readme_dirs)
  set(expected_${dir} "")
endforeach()
foreach(path IN LISTS all_files)
  get_filename_component(name "${path}" NAME)
  if(name STREQUAL "CMakeLists.txt" OR name STREQUAL "README.md")
    continue()
  endif()
  map_of("${path}" dir)
  if(dir)
    string(LENGTH "${dir}/" prefix)
    string(SUBSTRING "${path}" ${prefix} -1 relative)
    list(APPEND expected_${dir} "${relative}")
  endif()
endforeach()

foreach(dir IN LISTS readme_dirs)
  file(STRINGS "${SOURCE_DIR}/${dir}/README.md" lines ENCODING UTF-8)
  set(named "")
  foreach(line IN LISTS lines)
    # The names a map line starts with, before its first ": ".
    if(line MATCHES "^- (`[^`]+`(, `[^`]+`)*):")
      string(REGEX MATCHALL "`[^`]+`" names "${CMAKE_MATCH_1}")
      foreach(quoted IN LISTS names)
        string(REGEX REPLACE "^`(.*)`$" "\\1" name "${quoted}")
        list(APPEND named "${name}")
        # A name without a dot or a slash may be an argument of a command
        # that a README lists the same way; a file's name is checked.
        if(name MATCHES "[./]" AND NOT EXISTS "${SOURCE_DIR}/${dir}/${name}" OR IS_DIRECTORY "${SOURCE_DIR}/${dir}/${name}")
          string(APPEND problems "${dir}/README.md names ${name}, which is no file of ${dir}/\n")
        endif()
      endforeach()
    endif()
  endforeach()
  foreach(relative IN LISTS expected_${dir})
    list(FIND named "${relative}" found)
    if(found EQUAL -1)
      string(APPEND problems "${dir}/README.md has no line for ${relative}\n")
    endif()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "Folder maps out of date:\n${problems}")
endif()
list(LENGTH readme_dirs count)
message(STATUS "${count} folder maps name every file of their folders")
