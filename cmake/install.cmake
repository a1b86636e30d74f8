# What `cmake --install` puts where, and the Debian package `cpack -G DEB`
# builds from it: the door under the games directory, its three screen files
# under the games data directory, its manual page in section 6, and the
# sysop's guide. Nothing of the tests or the benchmarks is installed.
#
# With the install prefix /usr (scripts/package sets it) that is
# /usr/games/ashtrek, /usr/share/games/ashtrek/*.ans and
# /usr/share/man/man6/ashtrek.6.gz, as Debian places games.
include(GNUInstallDirs)

set(ASHTREK_INSTALL_GAMESDIR games CACHE STRING
  "Where the door is installed, relative to the install prefix")
set(ASHTREK_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/games/ashtrek CACHE STRING
  "Where the screen files are installed, relative to the install prefix")
foreach(dir GAMESDIR DATADIR)
  if(IS_ABSOLUTE "${ASHTREK_INSTALL_${dir}}")
    set(ASHTREK_FULL_${dir} "${ASHTREK_INSTALL_${dir}}")
  else()
    set(ASHTREK_FULL_${dir} "${CMAKE_INSTALL_PREFIX}/${ASHTREK_INSTALL_${dir}}")
  endif()
endforeach()
set(ASHTREK_FULL_DOCDIR "${CMAKE_INSTALL_FULL_DOCDIR}")

# The manual page names the installed paths; it is installed compressed.
configure_file(${PROJECT_SOURCE_DIR}/doc/ashtrek.6.in ${PROJECT_BINARY_DIR}/doc/ashtrek.6 @ONLY)
find_program(ASHTREK_GZIP gzip REQUIRED)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/doc/ashtrek.6.gz
  COMMAND ${ASHTREK_GZIP} -9nc ${PROJECT_BINARY_DIR}/doc/ashtrek.6 > ${PROJECT_BINARY_DIR}/doc/ashtrek.6.gz
  DEPENDS ${PROJECT_BINARY_DIR}/doc/ashtrek.6
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(ashtrek_manual ALL DEPENDS ${PROJECT_BINARY_DIR}/doc/ashtrek.6.gz)

install(TARGETS ashtrek RUNTIME DESTINATION ${ASHTREK_INSTALL_GAMESDIR})
install(FILES art/title.ans art/ashtrek.ans art/win.ans DESTINATION ${ASHTREK_INSTALL_DATADIR})
install(FILES ${PROJECT_BINARY_DIR}/doc/ashtrek.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: its dependencies are worked out by dpkg-shlibdeps
# from the libraries the door links against.
set(CPACK_PACKAGE_NAME ashtrek)
set(CPACK_PACKAGE_VENDOR "Ashtrek")
set(CPACK_PACKAGE_CONTACT "Ashtrek developers <dev@ashtrek.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bulletin-board door game: flee a ruined city on a mutant pit pony")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A door for bulletin-board systems: the board starts it for one caller on a
serial line, a pseudo-terminal or the standard streams, with a DORINFO1.DEF
drop file. It talks to the caller in code page 437 ANSI and mirrors every
byte on the sysop's local screen. After the bombs, the caller flees a ruined
city on a mutant pit pony, one day per turn, ahead of a dog pack.")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
