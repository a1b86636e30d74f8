# The documents made for an install prefix: the manual page, which names
# the paths the door is installed under, and the sysop's guide. The build
# includes this file for the manual page its test renders; the install
# includes it again (install.cmake) to make both for the prefix it installs
# under, so that `cmake --install --prefix DIR` and the package, which
# always installs under /usr, each name their own paths, and so that no
# build target has to have run before an install.
#
# The caller sets ASHTREK_SOURCE_DIR, ASHTREK_VERSION, ASHTREK_GZIP and
# ASHTREK_INSTALL_GAMESDIR, _DATADIR and _DOCDIR (each relative to the
# prefix, or absolute).

# The manual page, doc/ashtrek.6.in with the version and the paths under
# PREFIX filled in, written to OUT.
function(ashtrek_manual_page out prefix)
  string(REGEX REPLACE "/+$" "" prefix "${prefix}")
  foreach(dir GAMESDIR DATADIR DOCDIR)
    if(IS_ABSOLUTE "${ASHTREK_INSTALL_${dir}}")
      set(ASHTREK_FULL_${dir} "${ASHTREK_INSTALL_${dir}}")
    else()
      set(ASHTREK_FULL_${dir} "${prefix}/${ASHTREK_INSTALL_${dir}}")
    endif()
  endforeach()
  set(PROJECT_VERSION "${ASHTREK_VERSION}")
  configure_file("${ASHTREK_SOURCE_DIR}/doc/ashtrek.6.in" "${out}" @ONLY)
endfunction()

# IN compressed into OUT as Debian wants it: the most, with no name or time
# stamp in the header.
function(ashtrek_gzip in out)
  execute_process(COMMAND "${ASHTREK_GZIP}" -9nc "${in}" OUTPUT_FILE "${out}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${in} (${status})")
  endif()
endfunction()

# The sysop's guide, written to OUT: the section "Sysop's guide" of
# README.md, up to the next heading of its level, with each heading one
# level up under a title of its own.
function(ashtrek_guide out)
  file(READ "${ASHTREK_SOURCE_DIR}/README.md" readme)
  set(heading "\n## Sysop's guide\n")
  string(FIND "${readme}" "${heading}" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "README.md has no section \"Sysop's guide\" for the installed guide")
  endif()
  string(LENGTH "${heading}" skip)
  math(EXPR start "${start} + ${skip} - 1")
  string(SUBSTRING "${readme}" ${start} -1 guide)
  string(FIND "${guide}" "\n## " end)
  if(NOT end EQUAL -1)
    string(SUBSTRING "${guide}" 0 ${end} guide)
  endif()
  string(REPLACE "\n###" "\n##" guide "${guide}")
  string(STRIP "${guide}" guide)
  file(WRITE "${out}" "# Ashtrek ${ASHTREK_VERSION}: the sysop's guide\n\n${guide}\n")
endfunction()
