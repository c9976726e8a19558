# Checks the floors of a source tree: every file stands on a floor and in a library's folder,
# and includes headers of its own floor or below, of its own library or one it links, and of
# its own folder only as that folder's rules allow.
#
#   cmake -DTOP=<source folder> -DTABLE=<architecture.md> -P check_floors.cmake
#
# The rules are the Markdown tables of doc/architecture.md, told apart by the first cell of
# their heading row:
#
#   | Floor | Where | ... |                 a row per floor: its number, then the files in
#                                           backquotes; the first row that names a file
#                                           gives its floor
#   | Folder | Library | Links |            a row per library: its folder, its name, and the
#                                           libraries of the table it links, in backquotes
#                                           ("all of the above": every library of the rows
#                                           above it; words without backquotes, as "nothing"
#                                           or "the system", name none of the tree's)
#   | Outside the floors | Files |          files only tests build, free of the floors
#   | System headers | Only in |            headers in angle brackets that only those files
#                                           may include
#   | In its own folder | Includes only |   of the headers of its own folder, a file named on
#                                           the left includes only its own and those named on
#                                           the right (the first row naming a file holds)
#
# A file is named by its path under TOP without the extension (a .h and its .cpp share one
# name). A name written with a trailing `/`, or one that is a folder, takes the folder's
# files; `*` stands for any run of characters; a name without `/` is matched against the
# file's own name, wherever it is. A library's folder is written from the top of the
# repository (`src/run`): a first part that is TOP's own name is dropped. Every breach is
# printed as "file:line: ..." and the script fails.
cmake_minimum_required(VERSION 3.25)

if(NOT TOP OR NOT TABLE)
  message(FATAL_ERROR "usage: cmake -DTOP=<folder> -DTABLE=<architecture.md> -P check_floors.cmake")
endif()
file(REAL_PATH "${TOP}" TOP)
file(REAL_PATH "${TABLE}" TABLE)
get_filename_component(top_name "${TOP}" NAME)

# A regular expression for one written name: matched against a path without extension.
function(name_to_regex written out)
  string(REGEX REPLACE "\\.(h|cpp)$" "" name "${written}")
  string(REGEX REPLACE "([.+?^$()\\[\\]{}|\\\\])" "\\\\\\1" regex "${name}")
  string(REPLACE "*" ".*" regex "${regex}")
  if(regex MATCHES "/$")
    set(regex "${regex}.*")
  elseif(IS_DIRECTORY "${TOP}/${name}")
    set(regex "${regex}/.*")
  endif()
  if(NOT name MATCHES "/")
    set(regex "(.*/)?${regex}")
  endif()
  set(${out} "^${regex}$" PARENT_SCOPE)
endfunction()

function(names_to_regexes names out)
  set(regexes)
  foreach(name IN LISTS names)
    name_to_regex("${name}" regex)
    list(APPEND regexes "${regex}")
  endforeach()
  set(${out} "${regexes}" PARENT_SCOPE)
endfunction()

# A library's folder as written (`src/run`), as a path under TOP (`run`).
function(folder_under_top written out)
  string(REGEX REPLACE "/$" "" folder "${written}")
  string(LENGTH "${top_name}/" length)
  string(SUBSTRING "${folder}" 0 ${length} start)
  if(start STREQUAL "${top_name}/")
    string(SUBSTRING "${folder}" ${length} -1 folder)
  endif()
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()

# The backquoted words of a cell.
function(quoted cell out)
  string(REGEX MATCHALL "`[^`]+`" words "${cell}")
  list(TRANSFORM words REPLACE "`" "")
  set(${out} "${words}" PARENT_SCOPE)
endfunction()

# Whether a name matches any of the regular expressions.
function(matches_any name regexes out)
  foreach(regex IN LISTS regexes)
    if(name MATCHES "${regex}")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# ---- The tables ---------------------------------------------------------------------------

set(floor_regexes)    # "N;regex" pairs, flattened, in table order
set(library_folders)  # "folder;library" pairs, flattened, the folder relative to TOP
set(libraries)        # the library names, in table order; links_of_<name> is what each links
set(test_regexes)
set(only_rules 0)     # only_headers_<n>, only_places_<n>, only_names_<n>
set(within_rules 0)   # within_files_<n>, within_allowed_<n>, within_names_<n>
set(kind "")
file(STRINGS "${TABLE}" table_lines)
foreach(line IN LISTS table_lines)
  if(NOT line MATCHES "^[ \t]*\\|(.*)\\|[ \t]*$")
    set(kind "")
    continue()
  endif()
  string(REPLACE "|" ";" cells "${CMAKE_MATCH_1}")
  list(TRANSFORM cells STRIP)
  list(GET cells 0 first)
  if(kind STREQUAL "")
    set(kind "${first}")  # the heading row names the table
    continue()
  endif()
  list(LENGTH cells count)
  if(first MATCHES "^-+$" OR count LESS 2)
    continue()
  endif()
  list(GET cells 1 second)
  quoted("${second}" names)
  if(kind STREQUAL "Floor" AND first MATCHES "^[0-9]+$")
    foreach(name IN LISTS names)
      name_to_regex("${name}" regex)
      list(APPEND floor_regexes "${first}" "${regex}")
    endforeach()
  elseif(kind STREQUAL "Folder" AND count GREATER 2 AND first MATCHES "^`" AND names)
    quoted("${first}" folder)
    folder_under_top("${folder}" folder)
    list(GET names 0 library)
    list(GET cells 2 third)
    string(TOLOWER "${third}" said)
    if(said MATCHES "all of the above")
      set(links_of_${library} ${libraries})
    else()
      quoted("${third}" links_of_${library})
    endif()
    list(APPEND library_folders "${folder}" "${library}")
    list(APPEND libraries "${library}")
  elseif(kind STREQUAL "Outside the floors")
    names_to_regexes("${names}" regexes)
    list(APPEND test_regexes ${regexes})
  elseif(kind STREQUAL "System headers")
    math(EXPR only_rules "${only_rules} + 1")
    quoted("${first}" only_headers_${only_rules})
    names_to_regexes("${names}" only_places_${only_rules})
    string(JOIN ", " only_names_${only_rules} ${names})
  elseif(kind STREQUAL "In its own folder")
    math(EXPR within_rules "${within_rules} + 1")
    quoted("${first}" files)
    names_to_regexes("${files}" within_files_${within_rules})
    names_to_regexes("${names}" within_allowed_${within_rules})
    string(JOIN ", " within_names_${within_rules} ${names})
  endif()
endforeach()
if(NOT floor_regexes)
  message(FATAL_ERROR "${TABLE} has no table of floors (a heading row beginning '| Floor |')")
endif()
if(NOT libraries)
  message(FATAL_ERROR "${TABLE} has no table of libraries (a heading row beginning '| Folder |')")
endif()

# The floor of a file's name, or "" when it has none.
function(floor_of name out)
  set(pairs ${floor_regexes})
  while(pairs)
    list(POP_FRONT pairs number regex)
    if(name MATCHES "${regex}")
      set(${out} "${number}" PARENT_SCOPE)
      return()
    endif()
  endwhile()
  set(${out} "" PARENT_SCOPE)
endfunction()

# The library whose folder holds a file's name (the innermost such folder), or "".
function(library_of name out)
  set(found "")
  set(found_folder "")
  set(pairs ${library_folders})
  while(pairs)
    list(POP_FRONT pairs folder library)
    cmake_path(IS_PREFIX folder "${name}" inside)
    string(LENGTH "${folder}" length)
    string(LENGTH "${found_folder}" found_length)
    if(inside AND (found STREQUAL "" OR length GREATER found_length))
      set(found "${library}")
      set(found_folder "${folder}")
    endif()
  endwhile()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The number of the first "In its own folder" row that names a file's name, or 0.
function(within_rule_of name out)
  set(rule 0)
  while(rule LESS within_rules)
    math(EXPR rule "${rule} + 1")
    matches_any("${name}" "${within_files_${rule}}" named)
    if(named)
      set(${out} ${rule} PARENT_SCOPE)
      return()
    endif()
  endwhile()
  set(${out} 0 PARENT_SCOPE)
endfunction()

# Prints one breach at a file's line and counts it.
function(breach file number text)
  message("${TOP}/${file}:${number}: ${text}")
  set_property(GLOBAL APPEND PROPERTY floor_breaches "${file}:${number}")
endfunction()

# ---- The includes -------------------------------------------------------------------------

# An include in angle brackets: some of the system's headers belong to a few files.
function(check_system_include file number name header)
  set(rule 0)
  while(rule LESS only_rules)
    math(EXPR rule "${rule} + 1")
    if("<${header}>" IN_LIST only_headers_${rule})
      matches_any("${name}" "${only_places_${rule}}" allowed)
      if(NOT allowed)
        breach("${file}" ${number}
               "includes <${header}>, which only ${only_names_${rule}} may include")
      endif()
    endif()
  endwhile()
endfunction()

# A quoted include of one of the tree's headers (target_name, without extension), from the
# file `name` on `floor` in `library`.
function(check_tree_include file number name floor library header target_name)
  floor_of("${target_name}" target_floor)
  library_of("${target_name}" target_library)
  if(target_floor STREQUAL "" OR target_library STREQUAL "")
    return()  # a header without a floor or a library is reported as a file of its own
  endif()
  if(target_floor GREATER floor)
    breach("${file}" ${number} "includes ${header} (floor ${target_floor}) from floor ${floor}")
    return()
  endif()
  if(NOT target_library STREQUAL library AND NOT target_library IN_LIST links_of_${library})
    breach("${file}" ${number}
           "includes ${header} of ${target_library}, which ${library} does not link")
    return()
  endif()
  get_filename_component(folder "${name}" DIRECTORY)
  get_filename_component(target_folder "${target_name}" DIRECTORY)
  within_rule_of("${name}" rule)
  if(rule EQUAL 0 OR NOT folder STREQUAL target_folder OR target_name STREQUAL name)
    return()
  endif()
  matches_any("${target_name}" "${within_allowed_${rule}}" allowed)
  if(NOT allowed)
    if(within_names_${rule} STREQUAL "")
      set(text "includes ${header}; of its own folder, ${name} includes only its own header")
    else()
      string(CONCAT text "includes ${header}; of its own folder, ${name} includes only its own "
                         "header and ${within_names_${rule}}")
    endif()
    breach("${file}" ${number} "${text}")
  endif()
endfunction()

# ---- The files ----------------------------------------------------------------------------

# A source file's lines, one list element each, the empty ones kept so that an element's place
# is its line number. file(STRINGS) will not do: CMake's lists take a '[' without its ']' (as in
# the escape "\033[?1003h") as the start of a bracketed span and join the lines after it, so an
# include below such a line would be read as part of it. The characters that mean something in a
# list are swapped for one that means nothing before the text is split at its line ends: no
# include's header name holds them.
function(source_lines path out)
  file(READ "${path}" text)
  string(REGEX REPLACE "[][;\\]" "_" text "${text}")
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE "${TOP}" "${TOP}/*.h" "${TOP}/*.cpp")
list(SORT sources)
foreach(file IN LISTS sources)
  string(REGEX REPLACE "\\.[^./]*$" "" name "${file}")
  matches_any("${name}" "${test_regexes}" is_test)
  if(is_test)
    continue()
  endif()
  floor_of("${name}" floor)
  if(floor STREQUAL "")
    breach("${file}" 1 "stands on no floor: name it in the floors of ${TABLE}")
    continue()
  endif()
  library_of("${name}" library)
  if(library STREQUAL "")
    breach("${file}" 1 "stands in no library's folder: name its folder in the libraries of ${TABLE}")
    continue()
  endif()
  get_filename_component(folder "${file}" DIRECTORY)
  source_lines("${TOP}/${file}" lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
      continue()
    endif()
    set(bracket "${CMAKE_MATCH_1}")
    set(header "${CMAKE_MATCH_2}")
    if(bracket STREQUAL "<")
      check_system_include("${file}" ${number} "${name}" "${header}")
      continue()
    endif()
    # A quoted include is found from the top of the tree or beside the file.
    if(EXISTS "${TOP}/${header}")
      cmake_path(SET target NORMALIZE "${header}")
    elseif(EXISTS "${TOP}/${folder}/${header}")
      cmake_path(SET target NORMALIZE "${folder}/${header}")
    else()
      continue()  # not one of this tree's files
    endif()
    string(REGEX REPLACE "\\.[^./]*$" "" target_name "${target}")
    check_tree_include("${file}" ${number} "${name}" "${floor}" "${library}" "${header}"
                       "${target_name}")
  endforeach()
endforeach()

get_property(breaches GLOBAL PROPERTY floor_breaches)
list(LENGTH breaches count)
if(count GREATER 0)
  message(FATAL_ERROR "${count} breach(es) of the floors of ${TABLE}")
endif()
