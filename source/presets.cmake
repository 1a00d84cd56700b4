# SPDX-License-Identifier: GPL-3.0-or-later
# The processor's state format, the factory presets, the preset file around a
# state and the user's preset folder (one implementation per platform):
# shared by the plug-in, the tools, the tests and the build step that writes
# the preset files, which a cross build makes for the build machine alone
# (tools/presetfiles).
set(_presets "${CMAKE_CURRENT_LIST_DIR}")
# The state's bytes alone, without the SDK's libraries: the LV2 plug-in's too.
add_library(kaliro_state STATIC ${_presets}/processorstatebytes.cpp)
target_include_directories(kaliro_state PUBLIC ${_presets})
target_include_directories(kaliro_state SYSTEM PUBLIC "${VST3_SDK_ROOT}")
target_compile_options(kaliro_state PRIVATE ${KALIRO_WARNINGS})

add_library(kaliro_presets STATIC
  ${_presets}/factorypresets.cpp
  ${_presets}/presetfile.cpp
  ${_presets}/processorstate.cpp
  ${_presets}/vstpreset.cpp
)
if(WIN32)
  target_sources(kaliro_presets PRIVATE ${_presets}/presetfolder_windows.cpp)
  target_link_libraries(kaliro_presets PUBLIC shell32 ole32)
else()
  target_sources(kaliro_presets PRIVATE ${_presets}/presetfolder_linux.cpp)
endif()
target_include_directories(kaliro_presets PUBLIC ${_presets})
target_link_libraries(kaliro_presets PUBLIC kaliro_state vst3sdk)
target_compile_options(kaliro_presets PRIVATE ${KALIRO_WARNINGS})
