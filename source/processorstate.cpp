// SPDX-License-Identifier: GPL-3.0-or-later
#include "processorstate.h"

#include "base/source/fstreamer.h"

namespace Steinberg {
namespace Vst {

tresult writeProcessorState (const ProcessorParams& params, IBStream* stream)
{
	if (!stream)
		return kResultFalse;
	IBStreamer streamer (stream, kLittleEndian);
	const bool written = streamer.writeInt64 (0) && streamer.writeDouble (params.levelNorm) &&
	                     streamer.writeDouble (params.mixNorm) &&
	                     streamer.writeDouble (params.predelayNorm) &&
	                     streamer.writeDouble (params.rvbTimeNorm) &&
	                     streamer.writeDouble (params.diffusionNorm) &&
	                     streamer.writeDouble (params.hfDampNorm) &&
	                     streamer.writeDouble (params.lpCutNorm) &&
	                     streamer.writeDouble (params.reserved) &&
	                     streamer.writeInt32 (params.bypass ? 1 : 0);
	return written ? kResultOk : kResultFalse;
}

tresult readProcessorState (ProcessorParams& target, IBStream* stream)
{
	if (!stream)
		return kResultFalse;
	IBStreamer streamer (stream, kLittleEndian);
	int64 header = 0; // not examined
	double values[8] = {};
	int32 bypass = 0;
	bool read = streamer.readInt64 (header);
	for (double& value : values)
		read = read && streamer.readDouble (value);
	read = read && streamer.readInt32 (bypass);
	if (!read)
		return kResultFalse;

	target.levelNorm = values[0];
	target.mixNorm = values[1];
	target.predelayNorm = values[2];
	target.rvbTimeNorm = values[3];
	target.diffusionNorm = values[4];
	target.hfDampNorm = values[5];
	target.lpCutNorm = values[6];
	target.reserved = values[7];
	target.bypass = bypass > 0;
	return kResultOk;
}

} // namespace Vst
} // namespace Steinberg
