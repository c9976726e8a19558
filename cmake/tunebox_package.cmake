# What `cmake --install` puts where, and the Debian package CPack makes of it:
#
#   cpack -G DEB        (in the build folder; scripts/package.sh does it all)
#
# gives tunebox_<version>_<arch>.deb with both commands, their manual pages, the users'
# README, the copyright and changelog files and the sample disc list among the examples.
# Its dependencies are the PDF printout's font and the libraries dpkg-shlibdeps (Debian's
# dpkg-dev) reads from the binaries.

set(TUNEBOX_PACKAGE_MAINTAINER "TUNEBOX maintainers <maintainers@tunebox.invalid>" CACHE STRING
    "The Maintainer field of the Debian package")

# The release's date is the last commit's, or SOURCE_DATE_EPOCH where the builder sets it (as
# Debian's reproducible builds do), so that the same sources give the same manual pages and
# changelog. Only a tree without either takes the day of the build.
set(tunebox_epoch_given "$ENV{SOURCE_DATE_EPOCH}")
if(tunebox_epoch_given STREQUAL "")
  find_program(TUNEBOX_GIT git)
  if(TUNEBOX_GIT)
    execute_process(COMMAND ${TUNEBOX_GIT} -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
                    OUTPUT_VARIABLE tunebox_commit_epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET RESULT_VARIABLE tunebox_git_failed)
    if(NOT tunebox_git_failed AND tunebox_commit_epoch MATCHES "^[0-9]+$")
      set(ENV{SOURCE_DATE_EPOCH} "${tunebox_commit_epoch}")
    endif()
  endif()
endif()
string(TIMESTAMP TUNEBOX_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP TUNEBOX_RELEASE_DATE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${tunebox_epoch_given}")

# The manual pages and the changelog carry the version and the date, and are installed
# compressed as Debian wants them (gzip -9n: no name, no time stamp).
set(tunebox_gzipped)
foreach(source doc/tunebox.1 doc/tunebox-table.1 packaging/changelog.in)
  get_filename_component(name ${source} NAME)
  string(REGEX REPLACE "\\.in$" "" name ${name})
  configure_file(${source} ${CMAKE_BINARY_DIR}/release/${name} @ONLY)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/release/${name}.gz
    COMMAND gzip -9 -n -k -f ${CMAKE_BINARY_DIR}/release/${name}
    DEPENDS ${CMAKE_BINARY_DIR}/release/${name}
    COMMENT "Compressing ${name}" VERBATIM)
  list(APPEND tunebox_gzipped ${CMAKE_BINARY_DIR}/release/${name}.gz)
endforeach()
add_custom_target(tunebox_release_files ALL DEPENDS ${tunebox_gzipped})

install(FILES ${CMAKE_BINARY_DIR}/release/tunebox.1.gz ${CMAKE_BINARY_DIR}/release/tunebox-table.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES doc/README.users.md DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME README.md)
install(FILES packaging/copyright ${CMAKE_BINARY_DIR}/release/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES data/sample-discs.txt DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# A stripped binary keeps the compiler's .comment section, which a package has no use for.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program tunebox tunebox-table)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
        RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR \"cannot remove the .comment section of \${program}\")
      endif()
    endforeach()
  endif()
")

set(CPACK_PACKAGE_NAME tunebox)
set(CPACK_PACKAGE_VENDOR "TUNEBOX")
set(CPACK_PACKAGE_CONTACT "${TUNEBOX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "catalogue of audio CDs in Paradox tables, in a terminal")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "TUNEBOX reads each audio CD's table of contents, takes the lead-out address as"
  "the disc's ID, enters the disc in a catalogue kept in two Paradox 4.0 tables"
  "(DISC and TRACK) and shows an 80 x 25 text screen for the artist, the title and"
  "the track titles. It searches the catalogue by artist and prints it, as HP PCL"
  "for a printer that takes it or as a PDF."
  "."
  "tunebox-table describes a Paradox table, writes its rows as CSV, checks it and"
  "recovers it after a crash, and exports the whole catalogue as CSV or JSON.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The PDF printout's font, and the certificates HTTPS look-ups are checked against, which no
# library names: dpkg-shlibdeps adds the libraries after them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, ca-certificates")
# The program opens libcurl itself when it first goes on line (dlopen), so dpkg-shlibdeps
# never sees it: the libcurl package whose headers the build took is named here, with the
# least version the build takes and the program checks when it opens the library.
list(GET CURL_LINK_LIBRARIES 0 tunebox_curl_file)
file(REAL_PATH "${tunebox_curl_file}" tunebox_curl_file)
execute_process(COMMAND dpkg-query -S "${tunebox_curl_file}" OUTPUT_VARIABLE tunebox_curl_owner
                ERROR_QUIET RESULT_VARIABLE tunebox_curl_unowned)
if(NOT tunebox_curl_unowned AND tunebox_curl_owner MATCHES "^([^:,]+)")
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${CMAKE_MATCH_1} (>= ${TUNEBOX_CURL_MINIMUM})")
else()
  message(WARNING "no Debian package holds ${tunebox_curl_file}: the package does not depend "
                  "on libcurl ${TUNEBOX_CURL_MINIMUM}, which the on-line look-ups open")
endif()
include(CPack)
