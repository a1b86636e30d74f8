# Refuses an include that runs against the layering of src/. Each folder
# may include its own headers and those of the folders listed for it; the
# list follows the library targets of the top CMakeLists.txt:
#
#   base                      texts, number texts, exit codes, the session record and start
#   machine   over base       the machine's interfaces and the local console
#   link      over machine    the serial link through the line driver
#   door      over link       door output and input, the emulator, files
#   session   over door       start-up, the drop file, the status bar
#   game      over session    the title menu, the run, the Hall
#   platform  over machine    the Linux machine
#   main      over all        the entry point
#
# Only platform and main may use the system itself: everywhere else an
# `#include <...>` must name a header of the C++ standard library (C++20),
# so that <unistd.h>, <sys/stat.h>, <termios.h> or <gtest/gtest.h> in the
# door's own code stops the build.
#
# Run as: cmake -DASHTREK_SRC=<src folder> -P check_layers.cmake
cmake_minimum_required(VERSION 3.20)
set(allowed_base base)
set(allowed_machine base machine)
set(allowed_link base machine link)
set(allowed_door base machine link door)
set(allowed_session base machine link door session)
set(allowed_game base machine door session game)
set(allowed_platform base machine platform)
set(allowed_main base machine link door session game platform main)
set(system_free base machine link door session game)
set(standard_headers
  algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex concepts
  condition_variable coroutine deque exception execution filesystem format forward_list fstream
  functional future initializer_list iomanip ios iosfwd iostream istream iterator latch limits list
  locale map memory memory_resource mutex new numbers numeric optional ostream queue random ranges
  ratio regex scoped_allocator semaphore set shared_mutex source_location span sstream stack
  stdexcept stop_token streambuf string string_view strstream syncstream system_error thread tuple
  type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector version
  cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal cstdarg cstddef
  cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype)

if(NOT ASHTREK_SRC)
  message(FATAL_ERROR "check_layers: ASHTREK_SRC is not set")
endif()
file(GLOB_RECURSE files RELATIVE ${ASHTREK_SRC} ${ASHTREK_SRC}/*.h ${ASHTREK_SRC}/*.cpp)
set(faults)
foreach(file IN LISTS files)
  string(REGEX REPLACE "/.*" "" folder ${file})
  if(NOT DEFINED allowed_${folder})
    list(APPEND faults "src/${file}: the folder ${folder} has no place in the layering")
    continue()
  endif()
  if(folder IN_LIST system_free)
    file(STRINGS ${ASHTREK_SRC}/${file} systems REGEX "^[ \t]*#[ \t]*include[ \t]*<")
    foreach(line IN LISTS systems)
      string(REGEX REPLACE "^[^<]*<([^>]*)>.*" "\\1" header "${line}")
      if(NOT header IN_LIST standard_headers)
        list(APPEND faults "src/${file}: includes <${header}>, a system header: only platform and main may use one")
      endif()
    endforeach()
  endif()
  file(STRINGS ${ASHTREK_SRC}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*" "\\1" header "${line}")
    if(header MATCHES "\\.\\.")
      list(APPEND faults "src/${file}: ${header} climbs out of its folder")
      continue()
    endif()
    string(REGEX REPLACE "/.*" "" used "${header}")
    if(NOT header MATCHES "/" OR NOT used IN_LIST allowed_${folder})
      string(REPLACE ";" ", " may "${allowed_${folder}}")
      list(APPEND faults "src/${file}: includes ${header}, but ${folder} may only use ${may}")
    endif()
  endforeach()
endforeach()
if(faults)
  string(REPLACE ";" "\n  " report "${faults}")
  message(FATAL_ERROR "Includes against the layering:\n  ${report}")
endif()
