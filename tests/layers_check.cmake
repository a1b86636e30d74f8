# The layer check refuses what it should on a small tree of its own, one
# planted include at a time, and passes the same tree without it.
#   cmake -DCHECK=cmake/check_layers.cmake -DTREE=build/layers-fixture -P tests/layers_check.cmake
set(cases
  # folder/file | the include line | refused
  "door/files.cpp|#include <unistd.h>|refused"
  "base/text.h|#include <sys/stat.h>|refused"
  "machine/files.h|  #  include <fcntl.h>|refused"
  "link/fossil.cpp|#include <termios.h>|refused"
  "session/drop_file.cpp|#include <dirent.h>|refused"
  "game/run.cpp|#include <gtest/gtest.h>|refused"
  "door/door_input.cpp|#include <poll.h>|refused"
  "door/ansi.cpp|#include <stdint.h>|refused"
  "door/ansi.cpp|#include \"platform/posix_files.h\"|refused"
  "door/ansi.cpp|#include \"game/game.h\"|refused"
  "door/ansi.cpp|#include <cstdint>|accepted"
  "session/drop_file.cpp|#include <filesystem>|accepted"
  "door/ansi.cpp|#include \"machine/files.h\"|accepted"
  "platform/posix_files.cpp|#include <sys/stat.h>|accepted"
  "main/main.cpp|#include <unistd.h>|accepted")
set(failures)
foreach(entry IN LISTS cases)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 file)
  list(GET parts 1 line)
  list(GET parts 2 expected)
  file(REMOVE_RECURSE ${TREE})
  foreach(folder base machine link door session game platform main)
    file(WRITE ${TREE}/${folder}/plain.h "#pragma once\n#include <string>\n#include \"base/plain.h\"\n")
  endforeach()
  file(WRITE ${TREE}/${file} "#include <cstdint>\n${line}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DASHTREK_SRC=${TREE} -P ${CHECK}
                  RESULT_VARIABLE rc ERROR_VARIABLE said)
  if(rc EQUAL 0)
    set(got accepted)
  else()
    set(got refused)
  endif()
  if(NOT got STREQUAL expected)
    list(APPEND failures "${file} with '${line}': ${got}, should be ${expected}\n${said}")
  elseif(got STREQUAL refused AND NOT said MATCHES "src/${file}: includes")
    list(APPEND failures "${file} with '${line}': refused without naming it\n${said}")
  endif()
endforeach()
file(REMOVE_RECURSE ${TREE})
if(failures)
  string(REPLACE ";" "\n" report "${failures}")
  message(FATAL_ERROR "${report}")
endif()
