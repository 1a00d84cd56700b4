# SPDX-License-Identifier: GPL-3.0-or-later
# Writes a tool's manual page from its --help:
#   cmake -DTOOL=<program> -DHELPTOMAN=<helptoman> -DVERSION=<x.y.z> -DOUTPUT=<page.1>
#         [-DEMULATOR=<command;args> for cross-built programs] -P manpage.cmake
execute_process(
  COMMAND ${EMULATOR} "${TOOL}" --help
  COMMAND ${EMULATOR} "${HELPTOMAN}" "${VERSION}"
  OUTPUT_FILE "${OUTPUT}.part"
  RESULTS_VARIABLE results)
foreach(result IN LISTS results)
  if(NOT result EQUAL 0)
    file(REMOVE "${OUTPUT}.part")
    message(FATAL_ERROR "making ${OUTPUT} from ${TOOL} --help failed: ${results}")
  endif()
endforeach()
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
