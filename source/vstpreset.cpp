// SPDX-License-Identifier: GPL-3.0-or-later
#include "vstpreset.h"

#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/vstpresetfile.h"

#include <algorithm>
#include <cstring>

namespace Steinberg {
namespace Vst {

namespace {

constexpr int64 kHeaderSize = 48; // "VST3", version, class id, list offset
constexpr int64 kListHeaderSize = 8; // "List", entry count
constexpr int64 kListEntrySize = 20; // chunk id, offset, size

int64 littleEndian (const std::vector<unsigned char>& bytes, size_t at, size_t length)
{
	uint64 value = 0;
	for (size_t i = length; i-- > 0;)
		value = (value << 8) | bytes[at + i];
	return length == 4 ? static_cast<int32> (static_cast<uint32> (value)) : static_cast<int64> (value);
}

/** Why the file's layout, which the SDK's reader has taken, is damaged, or
    nullptr: every part lies inside the file, the list holds the entries it
    counts, and the header, the list and the chunks never overlap (a chunk
    that overlaps another part would hand over bytes that are not its own). */
const char* layoutDamage (const PresetFile& file, const std::vector<unsigned char>& bytes)
{
	const auto size = static_cast<int64> (bytes.size ());
	const int64 listOffset = littleEndian (bytes, 40, 8);
	const int64 listCount = littleEndian (bytes, static_cast<size_t> (listOffset) + 4, 4);
	if (listCount != file.getEntryCount ())
		return "is damaged: it is cut short or its list of contents is broken";

	struct Span
	{
		int64 begin, end;
	};
	std::vector<Span> spans {{0, kHeaderSize}, {listOffset, listOffset + kListHeaderSize + kListEntrySize * listCount}};
	for (int32 i = 0; i < file.getEntryCount (); ++i)
	{
		const PresetFile::Entry& entry = file.at (i);
		if (entry.offset < 0 || entry.size < 0 || entry.offset > size || entry.size > size - entry.offset)
			return "is damaged: its settings lie outside the file";
		if (entry.size > 0)
			spans.push_back ({entry.offset, entry.offset + entry.size});
	}
	std::sort (spans.begin (), spans.end (), [] (const Span& a, const Span& b) { return a.begin < b.begin; });
	for (size_t i = 1; i < spans.size (); ++i)
		if (spans[i].begin < spans[i - 1].end)
			return "is damaged: its parts overlap";
	return nullptr;
}

} // namespace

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
	if (const char* damage = layoutDamage (file, bytes))
		return refuse (damage);
	if (file.getClassID () != classId)
		return refuse ("is a preset of another plug-in");

	const PresetFile::Entry* chunk = file.getEntry (kComponentState);
	if (!chunk)
		return refuse ("holds no settings of this plug-in");
	contents.componentState.assign (bytes.begin () + chunk->offset, bytes.begin () + chunk->offset + chunk->size);
	contents.ok = true;
	return contents;
}

} // namespace Vst
} // namespace Steinberg
