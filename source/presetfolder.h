// SPDX-License-Identifier: GPL-3.0-or-later
// Where the user's presets of this plug-in lie: the folder hosts save them
// in, one implementation per platform.
#pragma once

#include <filesystem>

namespace Steinberg {
namespace Vst {

/** ~/.vst3/presets/<vendor>/<plug-in> on Linux, <Documents>/VST3 Presets/
    <vendor>/<plug-in> on Windows; empty when the home or documents folder
    is unknown. The folder need not exist. */
std::filesystem::path userPresetFolder ();

} // namespace Vst
} // namespace Steinberg
