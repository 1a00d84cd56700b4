// SPDX-License-Identifier: GPL-3.0-or-later
#include "presetlibrary.h"

#include "vstpreset.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace Steinberg {
namespace Vst {

namespace fs = std::filesystem;

namespace {

bool sameValues (const PresetValues& a, const PresetValues& b)
{
	for (size_t i = 0; i < a.size (); ++i)
		if (!(std::abs (a[i] - b[i]) < PresetLibrary::kSameValue))
			return false;
	return true;
}

bool isPresetFile (const fs::path& path)
{
	std::string extension = path.extension ().u8string ();
	std::transform (extension.begin (), extension.end (), extension.begin (),
	                [] (char c) { return c >= 'A' && c <= 'Z' ? static_cast<char> (c - 'A' + 'a') : c; });
	return extension == ".vstpreset";
}

std::string folded (const std::string& text)
{
	std::string result = text;
	std::transform (result.begin (), result.end (), result.begin (),
	                [] (char c) { return c >= 'A' && c <= 'Z' ? static_cast<char> (c - 'A' + 'a') : c; });
	return result;
}

} // namespace

PresetLibrary::PresetLibrary ()
{
	for (const FactoryPreset& preset : factoryPresets ())
		list.push_back ({PresetEntry::Kind::factory, preset.name, preset.purpose, preset.values, {}});
}

PresetFileReading PresetLibrary::readFile (const fs::path& file)
{
	PresetFileReading reading;
	std::error_code error;
	const auto size = fs::file_size (file, error);
	if (error)
	{
		reading.problem = "cannot be read: " + error.message ();
		return reading;
	}
	if (size > kMaxPresetFileSize)
	{
		reading.problem = "is too large to be a preset of this plug-in";
		return reading;
	}
	std::ifstream stream (file, std::ios::binary);
	std::vector<unsigned char> bytes ((std::istreambuf_iterator<char> (stream)), std::istreambuf_iterator<char> ());
	if (!stream.eof () && stream.fail ())
	{
		reading.problem = "cannot be read";
		return reading;
	}
	return readPresetValues (bytes);
}

void PresetLibrary::readUserFolder (const fs::path& folder)
{
	list.erase (std::remove_if (list.begin (), list.end (),
	                            [] (const PresetEntry& entry) { return entry.kind != PresetEntry::Kind::factory; }),
	            list.end ());
	std::error_code error;
	if (folder.empty () || !fs::is_directory (folder, error))
		return;

	std::vector<PresetEntry> found;
	fs::recursive_directory_iterator walk (folder, fs::directory_options::skip_permission_denied, error);
	for (; !error && walk != fs::recursive_directory_iterator (); walk.increment (error))
	{
		if (walk.depth () >= kMaxFolderDepth)
			walk.disable_recursion_pending ();
		if (!walk->is_regular_file (error) || !isPresetFile (walk->path ()))
			continue;
		if (found.size () >= kMaxUserFiles)
			break;
		PresetEntry entry;
		entry.file = walk->path ();
		entry.name = fs::relative (entry.file, folder, error).replace_extension ().generic_u8string ();
		const PresetFileReading reading = readFile (entry.file);
		if (reading.ok)
		{
			const bool factoryCopy =
			    std::any_of (list.begin (), list.end (), [&] (const PresetEntry& factory) {
				    return factory.name == entry.name && sameValues (factory.values, reading.values);
			    });
			if (factoryCopy)
				continue;
			entry.kind = PresetEntry::Kind::user;
			entry.values = reading.values;
		}
		else
		{
			entry.kind = PresetEntry::Kind::refused;
			entry.note = reading.problem;
		}
		found.push_back (entry);
	}
	std::stable_sort (found.begin (), found.end (), [] (const PresetEntry& a, const PresetEntry& b) {
		return folded (a.name) < folded (b.name);
	});
	list.insert (list.end (), found.begin (), found.end ());
}

PresetFileReading PresetLibrary::load (const PresetEntry& entry) const
{
	if (entry.kind == PresetEntry::Kind::factory)
	{
		PresetFileReading reading;
		reading.ok = true;
		reading.values = entry.values;
		return reading;
	}
	if (entry.kind == PresetEntry::Kind::refused)
	{
		PresetFileReading reading;
		reading.problem = entry.note;
		return reading;
	}
	return readFile (entry.file);
}

int PresetLibrary::matching (const PresetValues& values, int preferred) const
{
	auto matches = [&] (int index) {
		return index >= 0 && index < static_cast<int> (list.size ()) &&
		       list[static_cast<size_t> (index)].kind != PresetEntry::Kind::refused &&
		       sameValues (list[static_cast<size_t> (index)].values, values);
	};
	if (matches (preferred))
		return preferred;
	for (int index = 0; index < static_cast<int> (list.size ()); ++index)
		if (matches (index))
			return index;
	return -1;
}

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
