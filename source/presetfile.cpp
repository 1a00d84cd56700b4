// SPDX-License-Identifier: GPL-3.0-or-later
#include "presetfile.h"

#include "plugids.h"
#include "processorstate.h"
#include "vstpreset.h"

#include "public.sdk/source/common/memorystream.h"

#include <cmath>

namespace Steinberg {
namespace Vst {

ProcessorParams presetState (const PresetValues& values)
{
	ProcessorParams params;
	params.levelNorm = values[kLevelId];
	params.mixNorm = values[kMixId];
	params.predelayNorm = values[kPredelayId];
	params.rvbTimeNorm = values[kRvbTimeId];
	params.diffusionNorm = values[kDiffusionId];
	params.hfDampNorm = values[kHFDampId];
	params.lpCutNorm = values[kLPCutId];
	params.reserved = 0.0;
	params.bypass = false;
	return params;
}

std::vector<unsigned char> presetFileBytes (const ProcessorParams& params)
{
	MemoryStream state;
	if (writeProcessorState (params, &state) != kResultOk)
		return {};
	const auto* data = reinterpret_cast<const unsigned char*> (state.getData ());
	return makePresetFile (kPlugProcessorUID, std::vector<unsigned char> (data, data + state.getSize ()));
}

PresetFileReading readPresetValues (const std::vector<unsigned char>& bytes)
{
	PresetFileReading reading;
	PresetFileContents contents = readPresetFile (bytes, kPlugProcessorUID);
	if (!contents.ok)
	{
		reading.problem = contents.problem;
		return reading;
	}
	MemoryStream stateStream (contents.componentState.data (), static_cast<TSize> (contents.componentState.size ()));
	ProcessorParams params;
	if (readProcessorState (params, &stateStream) != kResultOk)
	{
		reading.problem = "is damaged: its settings are cut short";
		return reading;
	}
	const PresetValues values = {params.levelNorm,     params.mixNorm,    params.predelayNorm, params.rvbTimeNorm,
	                             params.diffusionNorm, params.hfDampNorm, params.lpCutNorm};
	for (ParamValue value : values)
		if (!std::isfinite (value))
		{
			reading.problem = "is damaged: it holds a value that is not a number";
			return reading;
		}
	reading.values = values;
	reading.ok = true;
	return reading;
}

} // namespace Vst
} // namespace Steinberg
