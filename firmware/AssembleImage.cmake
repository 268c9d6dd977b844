# Runs a56 on one controller program (cmake -P script, called from the build).
#   -DA56=<a56> -DSOURCE=<file.asm> -DOBJECT=<a56 object out> -DLISTING=<listing out>
#   -DINCLUDE_DIR=<folder of the included sources>
# The build fails on any assembler error or warning: an erroneous line emits no code and
# shifts every later address, and a56's warnings flag pipeline hazards.
execute_process(
  COMMAND ${A56} -o ${OBJECT} ${SOURCE}
  WORKING_DIRECTORY ${INCLUDE_DIR} # a56 resolves include files against the working directory
  OUTPUT_FILE ${LISTING}
  ERROR_VARIABLE messages
  RESULT_VARIABLE result)
file(READ ${LISTING} listing)
if(NOT result EQUAL 0 OR NOT listing MATCHES "errors=0\nwarnings=0")
  file(REMOVE ${OBJECT})
  message(FATAL_ERROR "a56 failed on ${SOURCE} (see ${LISTING}):\n${messages}")
endif()
