# SPDX-License-Identifier: GPL-3.0-or-later
# kaliro_install_folder(SOURCE FOLDER ENVIRONMENT [KEEP_PERMISSIONS]):
# installs the folder SOURCE (with a trailing slash: what it holds) into
# FOLDER, under the prefix unless absolute. ENVIRONMENT names a variable that,
# set in the install's environment, gives another FOLDER: scripts/install.sh
# puts one user's bundles and presets in ~/.vst3 and ~/.lv2 so.
# KEEP_PERMISSIONS keeps the files' own (the bundles' libraries).
function(kaliro_install_folder source folder environment)
  cmake_parse_arguments(ARG "KEEP_PERMISSIONS" "" "" ${ARGN})
  set(permissions "")
  if(ARG_KEEP_PERMISSIONS)
    set(permissions USE_SOURCE_PERMISSIONS)
  endif()
  install(CODE "
    set(kaliro_folder \"${folder}\")
    if(DEFINED ENV{${environment}})
      set(kaliro_folder \"\$ENV{${environment}}\")
    endif()
    if(NOT IS_ABSOLUTE \"\${kaliro_folder}\")
      set(kaliro_folder \"\${CMAKE_INSTALL_PREFIX}/\${kaliro_folder}\")
    endif()
    file(INSTALL DESTINATION \"\${kaliro_folder}\" TYPE DIRECTORY ${permissions} FILES \"${source}\")
  ")
endfunction()
