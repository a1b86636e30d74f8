# What `cmake --install` puts where, and the Debian package `cpack -G DEB`
# builds from it: the door under the games directory, its three screen files
# under the games data directory, its manual page in section 6, and the
# sysop's guide. Nothing of the tests or the benchmarks is installed.
#
# `cmake --install` installs under the install prefix (/usr/local unless
# told otherwise); the package always installs under /usr, whatever prefix
# the build was configured with: /usr/games/ashtrek,
# /usr/share/games/ashtrek/*.ans, /usr/share/man/man6/ashtrek.6.gz and
# /usr/share/doc/ashtrek/, as Debian places games.
include(GNUInstallDirs)

set(ASHTREK_INSTALL_GAMESDIR games CACHE STRING
  "Where the door is installed, relative to the install prefix")
set(ASHTREK_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/games/ashtrek CACHE STRING
  "Where the screen files are installed, relative to the install prefix")
set(ASHTREK_INSTALL_DOCDIR ${CMAKE_INSTALL_DOCDIR})
set(ASHTREK_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(ASHTREK_VERSION ${PROJECT_VERSION})
find_program(ASHTREK_GZIP gzip REQUIRED)
include(${PROJECT_SOURCE_DIR}/cmake/docs.cmake)

# The manual page for the configured prefix, which the tests render.
ashtrek_manual_page(${PROJECT_BINARY_DIR}/doc/ashtrek.6 ${CMAKE_INSTALL_PREFIX})

# The manual page and the guide as installed are made by the install
# itself, for the prefix it installs under.
set(ASHTREK_INSTALLED_DOCS ${PROJECT_BINARY_DIR}/doc/installed)
install(CODE "
  set(ASHTREK_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
  set(ASHTREK_VERSION \"${PROJECT_VERSION}\")
  set(ASHTREK_GZIP \"${ASHTREK_GZIP}\")
  set(ASHTREK_INSTALL_GAMESDIR \"${ASHTREK_INSTALL_GAMESDIR}\")
  set(ASHTREK_INSTALL_DATADIR \"${ASHTREK_INSTALL_DATADIR}\")
  set(ASHTREK_INSTALL_DOCDIR \"${ASHTREK_INSTALL_DOCDIR}\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/docs.cmake\")
  ashtrek_manual_page(\"${ASHTREK_INSTALLED_DOCS}/ashtrek.6\" \"\${CMAKE_INSTALL_PREFIX}\")
  ashtrek_gzip(\"${ASHTREK_INSTALLED_DOCS}/ashtrek.6\" \"${ASHTREK_INSTALLED_DOCS}/ashtrek.6.gz\")
  ashtrek_guide(\"${ASHTREK_INSTALLED_DOCS}/guide.md\")
")

install(TARGETS ashtrek RUNTIME DESTINATION ${ASHTREK_INSTALL_GAMESDIR})
install(FILES art/title.ans art/ashtrek.ans art/win.ans DESTINATION ${ASHTREK_INSTALL_DATADIR})
install(FILES ${ASHTREK_INSTALLED_DOCS}/ashtrek.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${ASHTREK_INSTALLED_DOCS}/guide.md DESTINATION ${ASHTREK_INSTALL_DOCDIR})

# The Debian package. Its version is the project's with a Debian revision
# (1.0-1); its dependencies are worked out by dpkg-shlibdeps from the
# libraries the door links against. Only the package carries Debian's
# copyright file (made from LICENSE) and changelog.Debian.gz (from
# cmake/changelog.Debian.in): cmake/package_files.cmake adds them as cpack
# fills the package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ashtrek)
set(CPACK_PACKAGE_VENDOR "Ashtrek")
set(CPACK_PACKAGE_CONTACT "Ashtrek developers <dev@ashtrek.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bulletin-board door game: flee a ruined city on a mutant pit pony")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A door for bulletin-board systems: the board starts it for one caller on a
serial line, a pseudo-terminal, the standard streams or a socket, plain or
with telnet, and hands it a DORINFO1.DEF, DOOR.SYS or DOOR32.SYS drop file.
It talks to the caller in code page 437 ANSI and mirrors every byte on the
sysop's local screen. After the bombs, the caller flees a ruined city on a
mutant pit pony, one day per turn, ahead of a dog pack.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_INSTALL_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_files.cmake)
set(CPACK_ASHTREK_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_ASHTREK_WORK_DIR ${PROJECT_BINARY_DIR}/doc/package)
set(CPACK_ASHTREK_DOCDIR ${ASHTREK_INSTALL_DOCDIR})
set(CPACK_ASHTREK_GZIP ${ASHTREK_GZIP})
include(CPack)
