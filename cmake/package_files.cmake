# Run by cpack as it fills the package (CPACK_INSTALL_SCRIPTS in
# install.cmake), after the project's own install: the two files Debian
# wants in every package's documentation folder, which a plain
# `cmake --install` leaves out.
#
# - copyright, in Debian's machine-readable format, made from LICENSE: its
#   copyright line and its licence text (MIT, called Expat by Debian);
# - changelog.Debian.gz, from cmake/changelog.Debian.in with the package's
#   version and maintainer filled in. The version there is always the
#   package's own: for a new release, write the entry of the one before with
#   its version spelt out and add the new one on top.
#
# And lintian's override for the one tag that does not apply to a package
# built here rather than uploaded to Debian: a first release that closes no
# "intent to package" bug, since there is none.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(work "${CPACK_ASHTREK_WORK_DIR}")
if(IS_ABSOLUTE "${CPACK_ASHTREK_DOCDIR}")
  set(docdir "${CPACK_ASHTREK_DOCDIR}")
else()
  set(docdir "${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_ASHTREK_DOCDIR}")
endif()

file(READ "${CPACK_ASHTREK_SOURCE_DIR}/LICENSE" licence)
if(NOT licence MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(Permission is hereby granted.*)$")
  message(FATAL_ERROR "LICENSE is not the MIT licence with one copyright line")
endif()
set(holder "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" text)
string(REPLACE "\n\n" "\n.\n" text "${text}")
string(REPLACE "\n" "\n " text "${text}")
file(WRITE "${work}/copyright" "\
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${CPACK_PACKAGE_NAME}
Upstream-Contact: ${CPACK_PACKAGE_CONTACT}

Files: *
Copyright: ${holder}
License: Expat
 ${text}
")

set(ASHTREK_PACKAGE_VERSION "${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
set(ASHTREK_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
configure_file("${CPACK_ASHTREK_SOURCE_DIR}/cmake/changelog.Debian.in" "${work}/changelog.Debian" @ONLY)
execute_process(COMMAND "${CPACK_ASHTREK_GZIP}" -9nc "${work}/changelog.Debian"
                OUTPUT_FILE "${work}/changelog.Debian.gz" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip could not compress the changelog (${status})")
endif()

file(WRITE "${work}/lintian-overrides" "\
# Built by the project, not uploaded to Debian: there is no ITP bug to close.
${CPACK_PACKAGE_NAME}: initial-upload-closes-no-bugs
")

set(mode PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(INSTALL "${work}/copyright" "${work}/changelog.Debian.gz" DESTINATION "${docdir}" ${mode})
file(INSTALL "${work}/lintian-overrides" DESTINATION "${CPACK_PACKAGING_INSTALL_PREFIX}/share/lintian/overrides"
     RENAME "${CPACK_PACKAGE_NAME}" ${mode})
