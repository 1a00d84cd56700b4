// SPDX-License-Identifier: GPL-3.0-or-later
// The presets the editor offers: the factory presets, then the user's own
// preset files of this plug-in from the user's preset folder, read when
// asked (on the UI thread, never the audio thread).
#pragma once

#include "factorypresets.h"
#include "presetfile.h"

#include <filesystem>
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
	};
	Kind kind = Kind::factory;
	/** The factory name, or the file's path in the folder without ".vstpreset". */
	std::string name;
	/** A factory preset's purpose; for a refused file, why: "is damaged: ...". */
	std::string note;
	PresetValues values {};
	std::filesystem::path file; // user and refused entries
};

class PresetLibrary
{
public:
	/** Folders deeper than this under the user's folder are not read. */
	static constexpr int kMaxFolderDepth = 3;
	/** At most this many files are read. */
	static constexpr std::size_t kMaxUserFiles = 500;
	/** Values closer than this are the same: a host's 32-bit automation
	    changes them by less. */
	static constexpr double kSameValue = 1e-6;

	/** The factory presets alone. */
	PresetLibrary ();

	/** Reads the .vstpreset files under folder (a missing folder has none),
	    in the order of their names. Installed copies of factory presets
	    (same name and values) are left out. */
	void readUserFolder (const std::filesystem::path& folder);

	const std::vector<PresetEntry>& entries () const { return list; }

	/** An entry's values as they are now: a user's file is read again, since
	    it may have changed since the list was made. */
	PresetFileReading load (const PresetEntry& entry) const;

	/** The entry whose values match: preferred when it does, else the first;
	    -1 for none. Refused entries never match. */
	int matching (const PresetValues& values, int preferred = -1) const;

	/** The next choosable entry after (direction 1) or before (-1) from,
	    wrapping around; from -1 starts at the first or the last. */
	int step (int from, int direction) const;

	/** Reads a file of at most kMaxPresetFileSize bytes: a problem text for
	    refused files (too large, unreadable), else the values. */
	static PresetFileReading readFile (const std::filesystem::path& file);

private:
	std::vector<PresetEntry> list;
};

} // namespace Vst
} // namespace Steinberg
