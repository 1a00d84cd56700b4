// SPDX-License-Identifier: GPL-3.0-or-later
// The plug-in's presets as files: a preset's values in the processor's state,
// in a .vstpreset of the processor's class.
#pragma once

#include "factorypresets.h"
#include "processorparams.h"

#include <filesystem>
#include <string>
#include <vector>

namespace Steinberg {
namespace Vst {

/** The state a preset's values make: Bypass off, nothing reserved. */
ProcessorParams presetState (const PresetValues& values);

/** A complete .vstpreset holding params; empty if a writer fails. */
std::vector<unsigned char> presetFileBytes (const ProcessorParams& params);

struct PresetFileReading
{
	bool ok = false;
	/** Why the file was refused, to follow its name: "is not a VST 3 preset". */
	std::string problem;
	PresetValues values {};
};

/** A .vstpreset's seven values: the one verdict on a preset file, for the
    editor and the tools alike. Besides what readPresetFile refuses: states
    the processor's reader does not take whole, and values that are no
    number or infinite. Values beyond [0, 1] come clamped, as the controller
    would take them. */
PresetFileReading readPresetValues (const std::vector<unsigned char>& bytes);

/** The same for a file: what is not a file, cannot be read or is larger
    than kMaxPresetFileSize is refused before its bytes are read. */
PresetFileReading readPresetValues (const std::filesystem::path& file);

} // namespace Vst
} // namespace Steinberg
