# Assembles a controller program with a56 and writes it as a C++ source holding the
# host-boot image (3 bytes a word, high byte first), for the simulator's tests.
# -D A56=... A56_TOBIN=... SOURCE=file.asm OUTPUT=file.cpp NAME=identifier
get_filename_component(stem ${OUTPUT} NAME_WE)
get_filename_component(folder ${OUTPUT} DIRECTORY)
set(object ${folder}/${stem}.a56out)
set(listing ${folder}/${stem}.lst)
set(image ${folder}/${stem}.bin)
execute_process(COMMAND ${A56} -o ${object} ${SOURCE} OUTPUT_FILE ${listing} RESULT_VARIABLE failed)
if(failed)
  file(READ ${listing} text)
  message(FATAL_ERROR "a56 failed on ${SOURCE}:\n${text}")
endif()
execute_process(COMMAND ${A56_TOBIN} ${image} INPUT_FILE ${object} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "a56-tobin failed on ${object}")
endif()
file(READ ${image} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT}
  "// Generated from ${SOURCE} by a56; do not edit.\n"
  "#include <cstddef>\n#include <cstdint>\n"
  "extern const uint8_t ${NAME}[] = {${bytes}};\n"
  "extern const size_t ${NAME}Size = sizeof ${NAME};\n")
