# SPDX-License-Identifier: GPL-3.0-or-later
# lv2_validate (lv2-dev, with sord_validate) on every Turtle file of the
# bundle: no error and no warning.
#   cmake -DBUNDLE=<kv-kaliro-plate.lv2> -P validate.cmake
file(GLOB_RECURSE files "${BUNDLE}/*.ttl")
list(LENGTH files count)
if(count LESS 3)
  message(FATAL_ERROR "no Turtle files in ${BUNDLE}")
endif()
execute_process(COMMAND lv2_validate ${files} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX REPLACE "Skipping file[^\n]*\n" "" report "${out}${err}")
message("${report}")
if(NOT result EQUAL 0 OR NOT report MATCHES "Found 0 errors" OR report MATCHES "warning")
  message(FATAL_ERROR "lv2_validate found something in ${count} files")
endif()
