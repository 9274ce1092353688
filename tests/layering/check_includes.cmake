# The layers include downwards only: cli/ -> library/ -> hanzen/, with
# library/platform/ at the bottom of library/, include/ (the C interface)
# standing alone, and no product file reaching into tests/, bench/ or fuzz/.
# The targets share one include root (the source tree, for "hanzen/...",
# "library/..." paths), so the compiler would let any file include any other;
# this check holds the direction instead. Fails naming each file and include
# that breaks it.
#   cmake -DSOURCE_DIR=<source tree> -P check_includes.cmake
cmake_minimum_required(VERSION 3.16)

# folder: the quoted includes its files may use (path prefixes)
set(layers
  "include:"
  "hanzen:hanzen/"
  "library/platform:library/platform/,library/errors.h"
  "library:library/,hanzen/,csvconvert.h"
  "cli:cli/,library/,hanzen/")

set(broken "")
foreach(layer IN LISTS layers)
  string(REGEX REPLACE ":.*$" "" folder "${layer}")
  string(REGEX REPLACE "^[^:]*:" "" allowed "${layer}")
  string(REPLACE "," ";" allowed "${allowed}")
  file(GLOB files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" included "${line}")
      set(ok FALSE)
      foreach(prefix IN LISTS allowed)
        string(FIND "${included}" "${prefix}" at)
        if(at EQUAL 0)
          set(ok TRUE)
        endif()
      endforeach()
      if(NOT ok)
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
        string(REPLACE ";" ", " shownAllowed "${allowed}")
        if(NOT shownAllowed)
          set(shownAllowed "no file of the project")
        endif()
        string(APPEND broken "\n  ${shown}: \"${included}\" (${folder}/ may include ${shownAllowed})")
      endif()
    endforeach()
  endforeach()
endforeach()
if(broken)
  message(FATAL_ERROR "includes against the layering:${broken}")
endif()
