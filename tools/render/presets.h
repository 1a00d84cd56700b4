// SPDX-License-Identifier: GPL-3.0-or-later
// Presets for kaliro-render: the plug-in's factory presets by name, preset
// files loaded as a host loads them, and the settings saved as a preset file
// hosts can load.
#pragma once

#include "common/parameters.h"
#include "outputfile.h"
#include "renderer.h"

#include <string>
#include <vector>

namespace kaliro {
namespace tools {
class JsonWriter;
}

namespace render {

/** The values of --preset: the factory preset named nameOrFile (letter case
    aside), else the preset file of that name, judged by the plug-in's
    preset reader as the editor judges it. Fails with a UsageError when
    there is neither, with an Error for a file that cannot be used. */
std::vector<ParameterValue> presetValues (const std::string& nameOrFile);

/** The factory presets, each with its purpose and its values as the
    controller shows them, for --list-presets. */
std::string presetListing (const tools::Parameters& parameters);
void writePresetListing (tools::JsonWriter& json, const tools::Parameters& parameters);

/** Saves the processor's state, once it has taken values, as a preset file
    of the processor's class. */
void savePreset (const host::Module& module, const RenderSetup& setup, const std::vector<ParameterValue>& values,
                 const OutputTarget& target, bool overwrite);

} // namespace render
} // namespace kaliro
