// SPDX-License-Identifier: GPL-3.0-or-later
// The factory presets: one table, from which the preset files, the editor's
// preset menu and kaliro-render's preset names are made.
#pragma once

#include "paramids.h"

#include <array>
#include <vector>

namespace Steinberg {
namespace Vst {

/** A preset sets the seven sound parameters (Level to LPCut); Bypass stays
    as it is. */
constexpr int32 kPresetParameterCount = kLPCutId + 1;

/** Normalized values, indexed by parameter identifier. */
using PresetValues = std::array<ParamValue, kPresetParameterCount>;

struct FactoryPreset
{
	const char* name;    // also the preset file's name
	const char* purpose; // one line: what it is made for
	PresetValues values;
};

/** The factory presets, in the order the editor lists them. */
const std::vector<FactoryPreset>& factoryPresets ();

} // namespace Vst
} // namespace Steinberg
