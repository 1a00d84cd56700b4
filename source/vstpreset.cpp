// SPDX-License-Identifier: GPL-3.0-or-later
#include "vstpreset.h"

#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/vstpresetfile.h"

#include <cstring>

namespace Steinberg {
namespace Vst {

std::vector<unsigned char> makePresetFile (const FUID& classId, const std::vector<unsigned char>& componentState)
{
	std::vector<unsigned char> state (componentState);
	MemoryStream stateStream (state.data (), static_cast<TSize> (state.size ()));
	MemoryStream file;
	if (!PresetFile::savePreset (&file, classId, &stateStream))
		return {};
	const auto* data = reinterpret_cast<const unsigned char*> (file.getData ());
	return data ? std::vector<unsigned char> (data, data + file.getSize ()) : std::vector<unsigned char> ();
}

PresetFileContents readPresetFile (const std::vector<unsigned char>& bytes, const FUID& classId)
{
	PresetFileContents contents;
	auto refuse = [&contents] (const char* problem) {
		contents.problem = problem;
		return contents;
	};
	if (bytes.size () > kMaxPresetFileSize)
		return refuse ("is too large to be a preset of this plug-in");

	// The SDK reads through a stream; this one only lends it a copy.
	std::vector<unsigned char> copy (bytes);
	MemoryStream stream (copy.data (), static_cast<TSize> (copy.size ()));
	PresetFile file (&stream);
	if (!file.readChunkList ())
	{
		const bool looksLikeOne = bytes.size () >= 4 && std::memcmp (bytes.data (), "VST3", 4) == 0;
		return refuse (looksLikeOne ? "is damaged: it is cut short or its list of contents is broken"
		                            : "is not a VST 3 preset");
	}
	if (file.getClassID () != classId)
		return refuse ("is a preset of another plug-in");

	// Chunk positions come from the file: they must lie inside it.
	const PresetFile::Entry* chunk = file.getEntry (kComponentState);
	if (!chunk)
		return refuse ("holds no settings of this plug-in");
	const auto size = static_cast<TSize> (bytes.size ());
	if (chunk->offset < 0 || chunk->size < 0 || chunk->offset > size || chunk->size > size - chunk->offset)
		return refuse ("is damaged: its settings lie outside the file");
	contents.componentState.assign (bytes.begin () + chunk->offset, bytes.begin () + chunk->offset + chunk->size);
	contents.ok = true;
	return contents;
}

} // namespace Vst
} // namespace Steinberg
