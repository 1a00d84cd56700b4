// SPDX-License-Identifier: GPL-3.0-or-later
#include "presetlibrary.h"

#include "vstpreset.h"

#include "vstgui/lib/utf8text.h"

#include <algorithm>
#include <cmath>

namespace Steinberg {
namespace Vst {

namespace fs = std::filesystem;

namespace {

// Two sets are the same when each of the seven values differs by less than kSameValue. The test is
// written as !(d < tolerance), so a NaN difference counts as different.
bool sameValues (const PresetValues& a, const PresetValues& b)
{
	for (size_t i = 0; i < a.size (); ++i)
		if (!(std::abs (a[i] - b[i]) < PresetLibrary::kSameValue))
			return false;
	return true;
}

// Lower-cases ASCII letters only. Other bytes, UTF-8 sequences among them, are left as they are.
std::string folded (const std::string& text)
{
	std::string result = text;
	std::transform (result.begin (), result.end (), result.begin (),
	                [] (char c) { return c >= 'A' && c <= 'Z' ? static_cast<char> (c - 'A' + 'a') : c; });
	return result;
}

/** A path as UTF-8 text, whatever bytes (Linux) or UTF-16 units (Windows)
    the file system gave its name. */
std::string displayText (const fs::path& path)
{
#ifdef _WIN32
	const std::wstring name = path.generic_wstring ();
	return VSTGUI::utf8FromUtf16 ({reinterpret_cast<const char16_t*> (name.data ()), name.size ()});
#else
	return VSTGUI::validUtf8 (path.generic_string ());
#endif
}

// The extension is compared without ASCII case, so ".VSTPRESET" and ".VstPreset" count too.
bool isPresetFile (const fs::path& path) { return folded (displayText (path.extension ())) == ".vstpreset"; }

bool isFactoryName (const std::string& name)
{
	const auto& presets = factoryPresets ();
	return std::any_of (presets.begin (), presets.end (), [&] (const FactoryPreset& preset) { return name == preset.name; });
}

} // namespace

// Factory presets come first, in factoryPresets order. readUserFolder removes only non-factory
// entries and appends user files after them.
PresetLibrary::PresetLibrary ()
{
	for (const FactoryPreset& preset : factoryPresets ())
		list.push_back ({PresetEntry::Kind::factory, preset.name, preset.purpose, preset.values, {}});
}

// An entry becomes a user preset with the values read, or a refused one holding the reason. A
// refused entry's values are zeroed, and matching never considers refused entries.
void PresetLibrary::take (PresetEntry& entry, const PresetFileReading& reading)
{
	entry.kind = reading.ok ? PresetEntry::Kind::user : PresetEntry::Kind::refused;
	entry.values = reading.ok ? reading.values : PresetValues {};
	entry.note = reading.ok ? std::string () : reading.problem;
}

// The cache is keyed by path. A file is read again when it is new to the cache, when its size or
// time cannot be read, or when either differs from the last reading. The reference returned points
// into the cache.
const PresetFileReading& PresetLibrary::readFile (const fs::path& file)
{
	std::error_code sizeError, timeError;
	const std::uintmax_t size = fs::file_size (file, sizeError);
	const fs::file_time_type modified = fs::last_write_time (file, timeError);
	const auto [cached, isNew] = cache.try_emplace (file);
	Reading& known = cached->second;
	if (isNew || sizeError || timeError || known.modified != modified || known.size != size)
	{
		known.result = readPresetValues (file);
		known.modified = modified;
		known.size = size;
	}
	return known.result;
}

// The old cache is moved aside so that only files still present and unchanged carry their readings
// over. Files gone from the folder drop out of the cache.
void PresetLibrary::readUserFolder (const fs::path& folder)
{
	list.erase (std::remove_if (list.begin (), list.end (),
	                            [] (const PresetEntry& entry) { return entry.kind != PresetEntry::Kind::factory; }),
	            list.end ());
	std::map<fs::path, Reading> known;
	known.swap (cache);
	std::error_code error;
	// A missing or empty folder leaves only the factory presets and an empty cache.
	if (folder.empty () || !fs::is_directory (folder, error))
		return;

	std::vector<PresetEntry> found;
	fs::recursive_directory_iterator walk (folder, fs::directory_options::skip_permission_denied, error);
	for (; !error && walk != fs::recursive_directory_iterator (); walk.increment (error))
	{
		// Folders at kMaxFolderDepth are listed but not entered.
		if (walk.depth () >= kMaxFolderDepth)
			walk.disable_recursion_pending ();
		std::error_code typeError;
		if (!walk->is_regular_file (typeError) || !isPresetFile (walk->path ()))
			continue;
		// After kMaxUserFiles preset files the walk stops, and the rest are not listed.
		if (found.size () >= kMaxUserFiles)
			break;
		PresetEntry entry;
		entry.kind = PresetEntry::Kind::unread;
		entry.file = walk->path ();
		// The name is the path below the folder without its extension: "Rooms/Hall.vstpreset"
		// gives "Rooms/Hall".
		entry.name = displayText (entry.file.lexically_relative (folder).replace_extension ());

		// Read now only what costs nothing (a file read before and unchanged
		// since, one too large to be read at all) or what must be known to
		// list it (a possible copy of a factory preset).
		std::error_code sizeError, timeError;
		const std::uintmax_t size = walk->file_size (sizeError);
		const fs::file_time_type modified = walk->last_write_time (timeError);
		const auto was = known.find (entry.file);
		const bool unchanged = was != known.end () && !sizeError && !timeError && was->second.size == size &&
		                       was->second.modified == modified;
		if (unchanged)
			cache.insert (*was);
		if (unchanged || (!sizeError && size > kMaxPresetFileSize) || isFactoryName (entry.name))
			take (entry, readFile (entry.file));
		// A user file with a factory preset's name and the same values is a copy of it and is left
		// out. With other values it stays listed.
		if (entry.kind == PresetEntry::Kind::user && isFactoryName (entry.name))
		{
			const bool factoryCopy = std::any_of (list.begin (), list.end (), [&] (const PresetEntry& factory) {
				return factory.name == entry.name && sameValues (factory.values, entry.values);
			});
			if (factoryCopy)
				continue;
		}
		found.push_back (entry);
	}
	// The stable sort by folded name keeps the walk's order among names that fold alike.
	std::stable_sort (found.begin (), found.end (), [] (const PresetEntry& a, const PresetEntry& b) {
		return folded (a.name) < folded (b.name);
	});
	list.insert (list.end (), found.begin (), found.end ());
}

// Reads the unread entries in [first, first + count), clipped to the list. Entries already read or
// refused are left as they are.
void PresetLibrary::read (int first, int count)
{
	const int end = std::min (first + count, static_cast<int> (list.size ()));
	for (int index = std::max (first, 0); index < end; ++index)
	{
		PresetEntry& entry = list[static_cast<size_t> (index)];
		if (entry.kind == PresetEntry::Kind::unread)
			take (entry, readFile (entry.file));
	}
}

// An index outside the list gives a reading with ok false and no problem text.
PresetFileReading PresetLibrary::load (int index)
{
	if (index < 0 || index >= static_cast<int> (list.size ()))
		return {};
	PresetEntry& entry = list[static_cast<size_t> (index)];
	if (entry.kind == PresetEntry::Kind::factory)
	{
		PresetFileReading reading;
		reading.ok = true;
		reading.values = entry.values;
		return reading;
	}
	// Read again even when it looks unchanged: a file rewritten within the
	// file system's time resolution keeps its time.
	cache.erase (entry.file);
	const PresetFileReading reading = readFile (entry.file);
	take (entry, reading);
	return reading;
}

// Trying preferred first keeps the last chosen name when several entries hold the same values.
// Otherwise the result is the first factory or user entry that matches, or -1. Unread entries
// never match.
int PresetLibrary::matching (const PresetValues& values, int preferred) const
{
	auto matches = [&] (int index) {
		if (index < 0 || index >= static_cast<int> (list.size ()))
			return false;
		const PresetEntry& entry = list[static_cast<size_t> (index)];
		return (entry.kind == PresetEntry::Kind::factory || entry.kind == PresetEntry::Kind::user) &&
		       sameValues (entry.values, values);
	};
	if (matches (preferred))
		return preferred;
	for (int index = 0; index < static_cast<int> (list.size ()); ++index)
		if (matches (index))
			return index;
	return -1;
}

// From an index outside the list, the first step lands on entry 0 going forward or on the last
// entry going back. With 5 entries, from 4 and direction 1, (4 + 1 + 5) % 5 gives 0. Refused
// entries are skipped, and -1 results when only refused entries remain.
int PresetLibrary::step (int from, int direction) const
{
	const int count = static_cast<int> (list.size ());
	if (count == 0)
		return -1;
	int index = from < 0 || from >= count ? (direction > 0 ? -1 : count) : from;
	for (int tries = 0; tries < count; ++tries)
	{
		index = (index + direction + count) % count;
		if (list[static_cast<size_t> (index)].kind != PresetEntry::Kind::refused)
			return index;
	}
	return -1;
}

} // namespace Vst
} // namespace Steinberg
