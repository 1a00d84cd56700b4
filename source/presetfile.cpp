// SPDX-License-Identifier: GPL-3.0-or-later
#include "presetfile.h"

#include "plugids.h"
#include "processorstate.h"
#include "vstpreset.h"

#include "public.sdk/source/common/memorystream.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace Steinberg {
namespace Vst {

// Copies the seven values into the processor's fields by their parameter ids. Bypass is always
// false and the reserved field zero, so a preset built here never carries Bypass.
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

// Writes params with the processor's own state writer into memory, then wraps those bytes in a
// .vstpreset under the processor's class id. A failed write gives an empty vector, never a partial
// file.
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
	// readPresetFile checks the container and the class id, and its problem text is passed on as
	// it stands.
	PresetFileContents contents = readPresetFile (bytes, kPlugProcessorUID);
	if (!contents.ok)
	{
		reading.problem = contents.problem;
		return reading;
	}
	MemoryStream stateStream (contents.componentState.data (), static_cast<TSize> (contents.componentState.size ()));
	ProcessorParams params;
	// Any state the processor's reader does not take whole is reported as cut short.
	if (readProcessorState (params, &stateStream) != kResultOk)
	{
		reading.problem = "is damaged: its settings are cut short";
		return reading;
	}
	const PresetValues values = {params.levelNorm,     params.mixNorm,    params.predelayNorm, params.rvbTimeNorm,
	                             params.diffusionNorm, params.hfDampNorm, params.lpCutNorm};
	// Values that are not finite are refused before clamping, so only finite numbers reach the
	// clamp below.
	for (ParamValue value : values)
		if (!std::isfinite (value))
		{
			reading.problem = "is damaged: it holds a value that is not a number";
			return reading;
		}
	for (size_t i = 0; i < values.size (); ++i)
		reading.values[i] = std::clamp (values[i], 0.0, 1.0);
	reading.ok = true;
	return reading;
}

PresetFileReading readPresetValues (const std::filesystem::path& file)
{
	PresetFileReading reading;
	std::error_code error;
	const std::filesystem::file_status status = std::filesystem::status (file, error);
	if (error)
	{
		reading.problem = "cannot be read: " + error.message ();
		return reading;
	}
	if (!std::filesystem::is_regular_file (status))
	{
		reading.problem = "is not a file";
		return reading;
	}
	const std::uintmax_t size = std::filesystem::file_size (file, error);
	// A size that cannot be read does not refuse the file here, because the read loop below still
	// bounds how much is taken.
	if (!error && size > kMaxPresetFileSize)
	{
		reading.problem = "is too large to be a preset of this plug-in";
		return reading;
	}
	// No more than a preset can hold, whatever the file has grown to since.
	std::ifstream stream (file, std::ios::binary);
	std::vector<unsigned char> bytes;
	char buffer[4096];
	// Reads in 4096-byte chunks and stops once more than kMaxPresetFileSize bytes are held, so at
	// most one chunk beyond the limit is ever kept.
	while (stream.is_open () && bytes.size () <= kMaxPresetFileSize)
	{
		stream.read (buffer, sizeof (buffer));
		bytes.insert (bytes.end (), buffer, buffer + stream.gcount ());
		// Reaching the end of the file sets failbit and ends the loop after its last bytes are
		// kept. Only badbit counts as a read error below.
		if (!stream)
			break;
	}
	if (!stream.is_open () || stream.bad ())
	{
		reading.problem = "cannot be read";
		return reading;
	}
	return readPresetValues (bytes);
}

} // namespace Vst
} // namespace Steinberg
