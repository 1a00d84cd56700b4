// SPDX-License-Identifier: GPL-3.0-or-later
// The presets the editor offers: the factory presets, then the user's own
// preset files of this plug-in from the user's preset folder. The folder is
// listed when asked, by name; a file is read only when its entry is needed
// (shown, stepped to, chosen), and what was read is kept for as long as the
// file keeps its modification time and size. All of it on the UI thread,
// never the audio thread.
#pragma once

#include "factorypresets.h"
#include "presetfile.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace Steinberg {
namespace Vst {

struct PresetEntry
{
	enum class Kind
	{
		factory,
		user,
		refused, // a file that is no usable preset of this plug-in
		unread,  // a file not read yet: its name only
	};
	Kind kind = Kind::factory;
	/** The factory name, or the file's path in the folder without
	    ".vstpreset", in UTF-8 (what a file name holds that is no text shows
	    as U+FFFD). */
	std::string name;
	/** A factory preset's purpose; for a refused file, why: "is damaged: ...". */
	std::string note;
	PresetValues values {};
	std::filesystem::path file; // user, refused and unread entries
};

class PresetLibrary
{
public:
	/** Folders deeper than this under the user's folder are not read. */
	static constexpr int kMaxFolderDepth = 3;
	/** At most this many files are listed. */
	static constexpr std::size_t kMaxUserFiles = 500;
	/** Values closer than this are the same: a host's 32-bit automation
	    changes them by less. */
	static constexpr double kSameValue = 1e-6;

	/** The factory presets alone. */
	PresetLibrary ();

	/** Lists the .vstpreset files under folder (a missing folder has none)
	    after the factory presets, in the order of their names. Files come
	    unread unless the same file was read before; files larger than a
	    preset can be are refused unread. Installed copies of factory
	    presets (same name and values) are left out: only files named as a
	    factory preset are read for that. */
	void readUserFolder (const std::filesystem::path& folder);

	/** Reads the unread entries among count entries from first on. */
	void read (int first, int count);

	const std::vector<PresetEntry>& entries () const { return list; }

	/** An entry's values as they are now: a user's file is read again, since
	    it may have changed since the list was made; the entry takes what
	    was read. */
	PresetFileReading load (int index);

	/** The entry whose values match: preferred when it does, else the first;
	    -1 for none. Only factory and read user entries match. */
	int matching (const PresetValues& values, int preferred = -1) const;

	/** The next entry after (direction 1) or before (-1) from that is not
	    refused, wrapping around; from -1 starts at the first or the last.
	    An unread one counts: load() tells. */
	int step (int from, int direction) const;

private:
	/** What a file held when it had this modification time and size. */
	struct Reading
	{
		std::filesystem::file_time_type modified;
		std::uintmax_t size = 0;
		PresetFileReading result;
	};

	/** The file's reading, from the cache while the file is unchanged. */
	const PresetFileReading& readFile (const std::filesystem::path& file);
	static void take (PresetEntry& entry, const PresetFileReading& reading);

	std::vector<PresetEntry> list;
	std::map<std::filesystem::path, Reading> cache;
};

} // namespace Vst
} // namespace Steinberg
