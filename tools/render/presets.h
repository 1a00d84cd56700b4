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
    aside), else the user's own preset of that name, as the editor lists it
    from the user's preset folder (its path there without ".vstpreset"),
    else the preset file of that name; files are judged by the plug-in's
    preset reader as the editor judges them. Fails with a UsageError when
    there is none (with the nearest name, if one is near), with an Error for
    a file that cannot be used. */
std::vector<ParameterValue> presetValues (const std::string& nameOrFile);

/** The factory presets, each with its purpose and its values as the
    controller shows them, then the user's own, for --list-presets. */
std::string presetListing (const tools::Parameters& parameters);
/** The factory presets as a JSON array. */
void writePresetListing (tools::JsonWriter& json, const tools::Parameters& parameters);
/** The user's own presets as a JSON array: name, file, and values or error. */
void writeUserPresetListing (tools::JsonWriter& json, const tools::Parameters& parameters);

/** Where --save-preset writes: "-" stays standard output; a name without a
    folder goes into the user's preset folder; ".vstpreset" is added to a
    name without it. note tells the user what was chosen, or is empty. */
std::string presetSavePath (const std::string& given, std::string& note);

/** Saves the processor's state, once it has taken values, as a preset file
    of the processor's class. */
void savePreset (const host::Module& module, const RenderSetup& setup, const std::vector<ParameterValue>& values,
                 const OutputTarget& target, bool overwrite);

} // namespace render
} // namespace kaliro
