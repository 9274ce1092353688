# Installing and packaging (POSIX builds): what `cmake --install` puts in the
# prefix besides the targets' own rules, and the Debian package of the same
# files (`cpack -G DEB` in the build folder):
#
#   bin/hanzen                          the tool
#   lib/libcsvconvert.so.1.0.0          the C interface, soname libcsvconvert.so.1
#   lib/libcsvconvert.so.1, .so         links to it
#   include/csvconvert.h
#   share/man/man1/hanzen.1.gz
#   lib/pkgconfig/csvconvert.pc         pkg-config --cflags --libs csvconvert
#   lib/cmake/csvconvert/               find_package(csvconvert) -> csvconvert::csvconvert
#   share/doc/hanzen/                   copyright, changelog.gz
include(CMakePackageConfigHelpers)

set(HANZEN_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(HANZEN_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/csvconvert)

# pkg-config: the prefix relative to the .pc file, so the tree may be moved.
file(RELATIVE_PATH HANZEN_PC_TO_PREFIX "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
string(REGEX REPLACE "/$" "" HANZEN_PC_TO_PREFIX "${HANZEN_PC_TO_PREFIX}")
configure_file(${HANZEN_PACKAGING_DIR}/csvconvert.pc.in ${PROJECT_BINARY_DIR}/csvconvert.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/csvconvert.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# CMake package.
install(EXPORT csvconvertTargets NAMESPACE csvconvert:: DESTINATION ${HANZEN_CMAKE_PACKAGE_DIR})
configure_package_config_file(${HANZEN_PACKAGING_DIR}/csvconvertConfig.cmake.in
  ${PROJECT_BINARY_DIR}/csvconvertConfig.cmake INSTALL_DESTINATION ${HANZEN_CMAKE_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/csvconvertConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/csvconvertConfig.cmake ${PROJECT_BINARY_DIR}/csvconvertConfigVersion.cmake
  DESTINATION ${HANZEN_CMAKE_PACKAGE_DIR})

# The manual page and the changelog compressed, as Debian's policy wants them
# (gzip -n: no name or time stamp, so the bytes are the same every build).
find_program(HANZEN_GZIP gzip REQUIRED)
foreach(doc doc/hanzen.1 packaging/changelog)
  get_filename_component(name ${doc} NAME)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${name}.gz
    COMMAND ${HANZEN_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/${doc} > ${PROJECT_BINARY_DIR}/${name}.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/${doc} VERBATIM)
  list(APPEND HANZEN_COMPRESSED_DOCS ${PROJECT_BINARY_DIR}/${name}.gz)
endforeach()
add_custom_target(hanzen_compressed_docs ALL DEPENDS ${HANZEN_COMPRESSED_DOCS})
install(FILES ${PROJECT_BINARY_DIR}/hanzen.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${HANZEN_PACKAGING_DIR}/copyright ${PROJECT_BINARY_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME hanzen)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "hanzen developers <hanzen@users.noreply.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "half-width/full-width conversion of Japanese CSV files")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "hanzen converts delimited text files (CSV, TSV) in code page 932\n"
  "(Shift_JIS) column by column between the half-width and full-width forms of\n"
  "Japanese text: katakana, letters, digits, spaces, kana and letter size.\n"
  "The package holds the tool hanzen, the shared library libcsvconvert with its\n"
  "C header, a pkg-config file and a CMake package.")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Python module is built for one interpreter's ABI (cpython-3XY), so the
# package needs that Python and no other.
if(HANZEN_PYTHON)
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  math(EXPR hanzen_python_next "${Python3_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}), python3 (<< ${Python3_VERSION_MAJOR}.${hanzen_python_next})")
endif()
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# The library's folder is re-read (ldconfig) once per dpkg run.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${HANZEN_PACKAGING_DIR}/triggers)
# Control files get the modes Debian asks for, whatever the checkout's umask.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Only what the install rules put in no component of their own: the Python
# module (component python, -DHANZEN_PYTHON=ON) is installed by cmake --install
# for the local Python, and is no part of this package.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};Unspecified;/")
include(CPack)
