// SPDX-License-Identifier: GPL-3.0-or-later
// The plug-in's presets as files: a preset's values in the processor's state,
// in a .vstpreset of the processor's class.
#pragma once

#include "factorypresets.h"
#include "processorparams.h"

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

/** A .vstpreset's seven values. Besides what readPresetFile refuses: states
    the processor's reader does not take whole, and values that are no number. */
PresetFileReading readPresetValues (const std::vector<unsigned char>& bytes);

} // namespace Vst
} // namespace Steinberg
