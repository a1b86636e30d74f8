# The manual page renders with every groff warning on and none given.
#   cmake -DGROFF=groff -DPAGE=build/doc/ashtrek.6 -P tests/manual_page.cmake
execute_process(COMMAND ${GROFF} -man -ww -z ${PAGE} RESULT_VARIABLE rc ERROR_VARIABLE warnings)
if(NOT rc EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "${PAGE}: groff ended with ${rc}:\n${warnings}")
endif()
