# Runs at install time (cmake --install and the package), after the programs are in
# the folder: makes the program folder self-contained.
#
#   plugins/<kind>/   the Qt plugins the programs load (platforms, GL integration,
#                     image formats, input methods)
#   lib/              every library the programs and these plugins load, directly or
#                     through each other, except the base system's (base-libraries.txt)
#   qt.conf           points Qt at plugins/ and lib/
#   licences/         the Debian copyright file of every package a bundled file
#                     comes from, and index.txt: which file from which package
#
# The programs find lib/ through their run path $ORIGIN/lib (set by the build), the
# libraries find each other through $ORIGIN, the plugins through $ORIGIN/../../lib.
# No absolute run path remains anywhere.
#
# Set by the install(CODE) that includes this file:
#   KT_PROGRAM_FILES  the built programs
#   KT_QT_PLUGIN_DIR  Qt's plugin folder
#   KT_QT_PLUGINS     plugins to bundle, relative to it: required ones by name,
#                     optional kinds as "<kind>/*" (whatever is installed)
#   KT_BASE_LIST      base-libraries.txt
#   KT_PATCHELF       patchelf
#   KT_DPKG_QUERY     dpkg-query

cmake_policy(VERSION 3.25)  # the install script runs under old policies: ours hold in this file
set(dest "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
foreach(tool KT_PATCHELF KT_DPKG_QUERY)
  if(NOT ${tool} OR NOT EXISTS "${${tool}}")
    message(FATAL_ERROR "Laying out the program folder needs patchelf and dpkg-query "
                        "(Debian: apt-get install patchelf; scripts/setup installs it)")
  endif()
endforeach()

# The base list, as anchored regular expressions.
file(STRINGS "${KT_BASE_LIST}" base_lines)
set(base)
foreach(line IN LISTS base_lines)
  string(STRIP "${line}" line)
  if(line AND NOT line MATCHES "^#")
    list(APPEND base "^${line}$")
  endif()
endforeach()

function(run_patchelf)
  execute_process(COMMAND "${KT_PATCHELF}" ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "patchelf ${ARGN}: ${err}")
  endif()
  set(patchelf_out "${out}" PARENT_SCOPE)
endfunction()

# The plugins, each into plugins/<kind>/.
set(plugin_sources)
set(plugins)
foreach(entry IN LISTS KT_QT_PLUGINS)
  get_filename_component(kind "${entry}" DIRECTORY)
  if(entry MATCHES "\\*")
    file(GLOB found "${KT_QT_PLUGIN_DIR}/${entry}")
  elseif(EXISTS "${KT_QT_PLUGIN_DIR}/${entry}")
    set(found "${KT_QT_PLUGIN_DIR}/${entry}")
  else()
    message(FATAL_ERROR "The Qt plugin ${KT_QT_PLUGIN_DIR}/${entry} is missing")
  endif()
  foreach(source IN LISTS found)
    get_filename_component(name "${source}" NAME)
    file(INSTALL "${source}" DESTINATION "${dest}/plugins/${kind}")
    list(APPEND plugin_sources "${source}")
    list(APPEND plugins "${dest}/plugins/${kind}/${name}")
  endforeach()
endforeach()

# Every library they load, the base system's left out (and not looked into).
# They are looked up from the built programs and Qt's own plugins: the installed
# copies would find an earlier install's lib/.
file(GET_RUNTIME_DEPENDENCIES
  EXECUTABLES ${KT_PROGRAM_FILES}
  MODULES ${plugin_sources}
  RESOLVED_DEPENDENCIES_VAR resolved
  UNRESOLVED_DEPENDENCIES_VAR unresolved
  CONFLICTING_DEPENDENCIES_PREFIX conflict
  PRE_EXCLUDE_REGEXES ${base})
if(unresolved)
  message(FATAL_ERROR "Libraries the programs need that this system does not have: ${unresolved}")
endif()
foreach(name IN LISTS conflict_FILENAMES)
  message(FATAL_ERROR "${name} is found in two places: ${conflict_${name}}")
endforeach()

# Each library under the name the programs ask for, its content from the real file.
set(bundled_names)
foreach(path IN LISTS resolved)
  get_filename_component(name "${path}" NAME)
  file(REAL_PATH "${path}" real)
  file(INSTALL "${real}" DESTINATION "${dest}/lib" RENAME "${name}")
  list(APPEND bundled_names "${name}")
endforeach()

# Run paths: a library that needs another bundled one looks beside itself; one that
# needs none gets no run path; any run path it came with is replaced.
foreach(name IN LISTS bundled_names)
  set(file "${dest}/lib/${name}")
  run_patchelf(--print-needed "${file}")
  string(REPLACE "\n" ";" needed "${patchelf_out}")
  set(needs_own FALSE)
  foreach(n IN LISTS needed)
    if(n IN_LIST bundled_names)
      set(needs_own TRUE)
    endif()
  endforeach()
  if(needs_own)
    run_patchelf(--set-rpath "$ORIGIN" "${file}")
  else()
    run_patchelf(--print-rpath "${file}")
    if(patchelf_out)
      run_patchelf(--remove-rpath "${file}")
    endif()
  endif()
endforeach()
foreach(file IN LISTS plugins)
  run_patchelf(--set-rpath "$ORIGIN/../../lib" "${file}")
endforeach()

file(WRITE "${dest}/qt.conf" "[Paths]\nPrefix=.\nPlugins=plugins\nLibraries=lib\n")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${dest}/qt.conf")

# Licences: which Debian package each bundled file comes from. dpkg knows a file by
# the path its package installed it under, which may be the /usr or the / one.
set(sources ${resolved} ${plugin_sources})
set(candidates)
foreach(path IN LISTS sources)
  file(REAL_PATH "${path}" real)
  foreach(p "${path}" "${real}")
    list(APPEND candidates "${p}")
    if(p MATCHES "^/usr(/.*)$")
      list(APPEND candidates "${CMAKE_MATCH_1}")
    else()
      list(APPEND candidates "/usr${p}")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES candidates)
execute_process(COMMAND "${KT_DPKG_QUERY}" --search ${candidates} OUTPUT_VARIABLE owners ERROR_QUIET)
string(REPLACE "\n" ";" owner_lines "${owners}")
foreach(line IN LISTS owner_lines)
  # "package:arch: /path", or "pkg1, pkg2: /path" for a path several packages share
  # (a folder): files have one owner.
  if(line MATCHES "^([^ ,:]+)(:[a-z0-9]+)?: (/.*)$")
    set("owner_of_${CMAKE_MATCH_3}" "${CMAKE_MATCH_1}")
  endif()
endforeach()

set(packages)
string(CONCAT index "The libraries and Qt plugins in this folder come from these Debian packages.\n"
                    "Each package's copyright and licence terms are in <package>.txt beside this file.\n"
                    "Debian's archive keeps the source of every version named here.\n\n")
foreach(path IN LISTS sources)
  file(REAL_PATH "${path}" real)
  set(pkg)
  foreach(p "${path}" "${real}")
    string(REGEX REPLACE "^/usr(/.*)$" "\\1" short "${p}")
    foreach(q "${p}" "${short}" "/usr${short}")
      if(NOT pkg AND DEFINED "owner_of_${q}")
        set(pkg "${owner_of_${q}}")
      endif()
    endforeach()
  endforeach()
  if(NOT pkg)
    message(FATAL_ERROR "No Debian package owns ${path}: its licence cannot be bundled")
  endif()
  list(APPEND packages "${pkg}")
  list(APPEND "files_of_${pkg}" "${path}")
endforeach()
list(REMOVE_DUPLICATES packages)
list(SORT packages)
foreach(pkg IN LISTS packages)
  set(copyright "/usr/share/doc/${pkg}/copyright")
  if(NOT EXISTS "${copyright}")
    message(FATAL_ERROR "${copyright} is missing: the licence of ${pkg} cannot be bundled")
  endif()
  file(REAL_PATH "${copyright}" real)
  file(INSTALL "${real}" DESTINATION "${dest}/licences" RENAME "${pkg}.txt")
  execute_process(COMMAND "${KT_DPKG_QUERY}" --show "--showformat=\${Version}" "${pkg}"
                  OUTPUT_VARIABLE version ERROR_QUIET)
  string(APPEND index "${pkg} ${version}\n")
  list(REMOVE_DUPLICATES "files_of_${pkg}")
  foreach(f IN LISTS "files_of_${pkg}")
    get_filename_component(name "${f}" NAME)
    string(APPEND index "    ${name}\n")
  endforeach()
endforeach()
file(WRITE "${dest}/licences/index.txt" "${index}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${dest}/licences/index.txt")
