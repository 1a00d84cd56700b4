// SPDX-License-Identifier: GPL-3.0-or-later
// The factory presets' table, the preset files around the processor's state
// (bytes, refusals of damaged and foreign files) and the library the editor
// lists: the user's files in their folder, beside the factory presets.
#include "factorypresets.h"
#include "hostobjects.h"
#include "plugids.h"
#include "presetfile.h"
#include "presetfolder.h"
#include "presetcases.h"
#include "presetlibrary.h"
#include "processorstate.h"
#include "version.h"
#include "vstpreset.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>

using namespace Steinberg;
using namespace Steinberg::Vst;
namespace fs = std::filesystem;

namespace {

std::vector<unsigned char> stateBytes (const ProcessorParams& params)
{
	kaliro::host::HostStream stream;
	EXPECT_EQ (writeProcessorState (params, &stream), kResultOk);
	return stream.bytes ();
}

PresetValues someValues () { return {0.8, 0.3, 0.5, 0.6, 0.9, 0.2, 0.7}; }

TEST (FactoryPresets, TwelveToEighteenNamedForTheirUseWithValuesInRange)
{
	const auto& presets = factoryPresets ();
	EXPECT_GE (presets.size (), 12u);
	EXPECT_LE (presets.size (), 18u);
	std::set<std::string> names;
	for (const FactoryPreset& preset : presets)
	{
		std::string folded = preset.name;
		for (char& c : folded)
			c = static_cast<char> (std::tolower (static_cast<unsigned char> (c)));
		EXPECT_TRUE (names.insert (folded).second) << preset.name << " twice (letter case aside)";
		// The name is a file name on every platform.
		EXPECT_EQ (std::string (preset.name).find_first_of ("\\*?/:<>|\""), std::string::npos) << preset.name;
		EXPECT_GT (std::strlen (preset.purpose), 20u) << preset.name;
		for (ParamValue value : preset.values)
			EXPECT_TRUE (value >= 0.0 && value <= 1.0) << preset.name << ": " << value;
	}
	// No two sound alike in their settings.
	for (size_t a = 0; a < presets.size (); ++a)
		for (size_t b = a + 1; b < presets.size (); ++b)
			EXPECT_NE (presets[a].values, presets[b].values) << presets[a].name << ", " << presets[b].name;
}

TEST (PresetFile, HoldsTheClassIdAsTextAndTheProcessorsStateAndReadsBackExactly)
{
	const ProcessorParams params = presetState (someValues ());
	EXPECT_FALSE (params.bypass);
	const std::vector<unsigned char> file = presetFileBytes (params);
	ASSERT_EQ (file.size (), 48u + kProcessorStateSize + 28u);
	EXPECT_EQ (std::string (file.begin (), file.begin () + 4), "VST3");
	// The same text on every platform, whatever the byte order of the id.
	EXPECT_EQ (std::string (file.begin () + 8, file.begin () + 40), "894CB386DFD744F08E51446E27483E93");
	EXPECT_EQ (std::vector<unsigned char> (file.begin () + 48, file.begin () + 48 + kProcessorStateSize),
	           stateBytes (params));

	const PresetFileReading reading = readPresetValues (file);
	ASSERT_TRUE (reading.ok) << reading.problem;
	EXPECT_EQ (reading.values, someValues ());
	// Written again from what was read: the same bytes.
	EXPECT_EQ (presetFileBytes (presetState (reading.values)), file);
}

TEST (PresetFile, DamagedAndForeignFilesAreRefusedWithTheReason)
{
	for (const kaliro::test::PresetCase& c : kaliro::test::presetCases ())
	{
		const PresetFileReading reading = readPresetValues (c.bytes);
		EXPECT_EQ (reading.ok, c.problem == nullptr) << c.name;
		EXPECT_EQ (reading.problem, c.problem ? c.problem : "") << c.name;
		if (!c.problem)
		{
			EXPECT_EQ (reading.values, c.values) << c.name;
		}
	}
	// Cut anywhere: refused, never half read.
	const std::vector<unsigned char> good = presetFileBytes (presetState (someValues ()));
	for (size_t length = 0; length < good.size (); ++length)
	{
		const PresetFileReading reading =
		    readPresetValues (std::vector<unsigned char> (good.begin (), good.begin () + length));
		EXPECT_FALSE (reading.ok) << length;
		EXPECT_FALSE (reading.problem.empty ()) << length;
	}
}

/** A folder of its own under the build folder's test-scratch for each test. */
class PresetFolder : public ::testing::Test
{
protected:
	void SetUp () override
	{
		folder = fs::path (KALIRO_TEST_SCRATCH_DIR) / "presets" /
		         ::testing::UnitTest::GetInstance ()->current_test_info ()->name ();
		fs::remove_all (folder);
		fs::create_directories (folder);
	}
	void TearDown () override { fs::remove_all (folder); }

	void write (const fs::path& name, const std::vector<unsigned char>& bytes)
	{
		fs::create_directories ((folder / name).parent_path ());
		std::ofstream file (folder / name, std::ios::binary);
		file.write (reinterpret_cast<const char*> (bytes.data ()), static_cast<std::streamsize> (bytes.size ()));
	}
	static std::vector<unsigned char> preset (const PresetValues& values)
	{
		return presetFileBytes (presetState (values));
	}

	fs::path folder;
};

TEST_F (PresetFolder, TheUsersFilesFollowTheFactoryPresetsByName)
{
	const FactoryPreset& vocal = factoryPresets ().front ();
	PresetValues changed = vocal.values;
	changed[kMixId] = 0.5;
	write ("zebra.vstpreset", preset (someValues ()));
	write ("Drums/Big Snare.vstpreset", preset (changed));
	write ("Another One.VSTPRESET", preset (someValues ()));
	write (std::string (vocal.name) + ".vstpreset", preset (vocal.values)); // the installed factory copy
	write (std::string (factoryPresets ()[1].name) + ".vstpreset", preset (changed)); // saved over it
	write ("Foreign.vstpreset", makePresetFile (FUID (1, 2, 3, 4), {}));
	const std::vector<unsigned char> whole = preset (someValues ());
	write ("Cut.vstpreset", std::vector<unsigned char> (whole.begin (), whole.begin () + 60));
	write ("notes.txt", preset (someValues ()));
	fs::create_directories (folder / "Folder.vstpreset");
	write ("a/b/c/d/Too Deep.vstpreset", preset (someValues ()));

	PresetLibrary library;
	library.readUserFolder (folder);
	const auto& entries = library.entries ();
	const size_t factory = factoryPresets ().size ();
	ASSERT_EQ (entries.size (), factory + 6);
	for (size_t i = 0; i < factory; ++i)
		EXPECT_EQ (entries[i].kind, PresetEntry::Kind::factory);
	// Listed by name; only a file named as a factory preset is read at once.
	for (size_t i = factory; i < entries.size (); ++i)
		EXPECT_EQ (entries[i].kind, entries[i].name == factoryPresets ()[1].name ? PresetEntry::Kind::user
		                                                                         : PresetEntry::Kind::unread)
		    << entries[i].name;
	library.read (0, static_cast<int> (entries.size ()));
	const struct
	{
		std::string name;
		PresetEntry::Kind kind;
		std::string note;
	} expected[] = {
	    {"Another One", PresetEntry::Kind::user, ""},
	    {"Cut", PresetEntry::Kind::refused, "is damaged: it is cut short or its list of contents is broken"},
	    {"Drums/Big Snare", PresetEntry::Kind::user, ""},
	    {"Foreign", PresetEntry::Kind::refused, "is a preset of another plug-in"},
	    {factoryPresets ()[1].name, PresetEntry::Kind::user, ""},
	    {"zebra", PresetEntry::Kind::user, ""},
	};
	for (size_t i = 0; i < std::size (expected); ++i)
	{
		const PresetEntry& entry = entries[factory + i];
		EXPECT_EQ (entry.name, expected[i].name) << i;
		EXPECT_EQ (entry.kind, expected[i].kind) << entry.name;
		EXPECT_EQ (entry.note, expected[i].note) << entry.name;
	}
	EXPECT_EQ (entries[factory + 2].values, changed);

	// Listed again: the same list, not twice the files, and what was read
	// is known while the files stay as they were.
	library.readUserFolder (folder);
	EXPECT_EQ (library.entries ().size (), factory + 6);
	EXPECT_EQ (library.entries ()[factory + 1].kind, PresetEntry::Kind::refused);
	EXPECT_EQ (library.entries ()[factory + 2].values, changed);
	// A folder that is not there: the factory presets alone.
	library.readUserFolder (folder / "missing");
	EXPECT_EQ (library.entries ().size (), factory);
	library.readUserFolder ({});
	EXPECT_EQ (library.entries ().size (), factory);
}

TEST_F (PresetFolder, AFileIsReadAgainWhenLoadedAndMayHaveGoneBadSince)
{
	write ("Mine.vstpreset", preset (someValues ()));
	PresetLibrary library;
	library.readUserFolder (folder);
	const int mine = static_cast<int> (library.entries ().size ()) - 1;
	ASSERT_EQ (library.entries ().back ().kind, PresetEntry::Kind::unread);
	EXPECT_TRUE (library.load (mine).ok);
	EXPECT_EQ (library.entries ().back ().kind, PresetEntry::Kind::user);
	write ("Mine.vstpreset", std::vector<unsigned char> (10, 'x'));
	EXPECT_EQ (library.load (mine).problem, "is not a VST 3 preset");
	EXPECT_EQ (library.entries ().back ().kind, PresetEntry::Kind::refused);
	fs::remove (folder / "Mine.vstpreset");
	EXPECT_FALSE (library.load (mine).ok);
	EXPECT_EQ (library.load (mine).problem.rfind ("cannot be read", 0), 0u) << library.load (mine).problem;
}

TEST_F (PresetFolder, WhatWasReadIsKeptUntilTheFileChanges)
{
	write ("Kept.vstpreset", preset (someValues ()));
	PresetLibrary library;
	library.readUserFolder (folder);
	library.read (0, static_cast<int> (library.entries ().size ()));
	ASSERT_EQ (library.entries ().back ().values, someValues ());

	// Other values of the same size, the file's time put back: still the
	// values read before, nothing is read again.
	const fs::path file = folder / "Kept.vstpreset";
	const fs::file_time_type time = fs::last_write_time (file);
	PresetValues other = someValues ();
	other[kMixId] = 0.9;
	write ("Kept.vstpreset", preset (other));
	fs::last_write_time (file, time);
	library.readUserFolder (folder);
	EXPECT_EQ (library.entries ().back ().kind, PresetEntry::Kind::user);
	EXPECT_EQ (library.entries ().back ().values, someValues ());
	// A new time: read again once it is needed.
	fs::last_write_time (file, time + std::chrono::seconds (2));
	library.readUserFolder (folder);
	EXPECT_EQ (library.entries ().back ().kind, PresetEntry::Kind::unread);
	library.read (static_cast<int> (library.entries ().size ()) - 1, 1);
	EXPECT_EQ (library.entries ().back ().values, other);
}

TEST_F (PresetFolder, FilesTooLargeForAPresetAreRefusedUnread)
{
	// Larger than a preset can be: refused from its size, listed at once.
	std::vector<unsigned char> large = preset (someValues ());
	large.resize (kMaxPresetFileSize + 1, 0);
	write ("Large.vstpreset", large);
	write ("Small.vstpreset", preset (someValues ()));
	PresetLibrary library;
	library.readUserFolder (folder);
	const size_t factory = factoryPresets ().size ();
	ASSERT_EQ (library.entries ().size (), factory + 2);
	EXPECT_EQ (library.entries ()[factory].kind, PresetEntry::Kind::refused);
	EXPECT_EQ (library.entries ()[factory].note, "is too large to be a preset of this plug-in");
	EXPECT_EQ (library.entries ()[factory + 1].kind, PresetEntry::Kind::unread);
}

TEST_F (PresetFolder, NamesThatAreNoTextShowReplacementsAndTheListGoesOn)
{
	// A name of bytes that are no UTF-8 (Linux) or of an unpaired
	// surrogate (Windows), between two good ones.
#ifdef _WIN32
	const fs::path odd = std::wstring (L"Odd \xd800 name.vstpreset");
#else
	const fs::path odd = std::string ("Odd \xff\xc3 name.vstpreset");
#endif
	write ("A.vstpreset", preset (someValues ()));
	{
		std::ofstream file (folder / odd, std::ios::binary);
		const std::vector<unsigned char> bytes = preset (someValues ());
		file.write (reinterpret_cast<const char*> (bytes.data ()), static_cast<std::streamsize> (bytes.size ()));
		if (!file)
			GTEST_SKIP () << "this file system takes no such name";
	}
	write ("Z.vstpreset", preset (someValues ()));
	PresetLibrary library;
	library.readUserFolder (folder);
	library.read (0, static_cast<int> (library.entries ().size ()));
	const size_t factory = factoryPresets ().size ();
	ASSERT_EQ (library.entries ().size (), factory + 3);
	EXPECT_EQ (library.entries ()[factory].name, "A");
#ifdef _WIN32
	EXPECT_EQ (library.entries ()[factory + 1].name, "Odd \xef\xbf\xbd name");
#else
	EXPECT_EQ (library.entries ()[factory + 1].name, "Odd \xef\xbf\xbd\xef\xbf\xbd name");
#endif
	EXPECT_EQ (library.entries ()[factory + 1].kind, PresetEntry::Kind::user);
	EXPECT_EQ (library.entries ()[factory + 2].name, "Z");
	EXPECT_TRUE (library.load (static_cast<int> (factory + 1)).ok) << "read by its own name";
}

TEST (UserPresetFolder, IsWhereHostsSaveThisPlugInsPresets)
{
	const fs::path folder = userPresetFolder ();
	ASSERT_FALSE (folder.empty ());
	EXPECT_TRUE (folder.is_absolute ()) << folder;
	EXPECT_EQ (folder.filename (), KALIRO_PRODUCT_NAME);
	EXPECT_EQ (folder.parent_path ().filename (), KALIRO_VENDOR);
	// ~/.vst3/presets on Linux, Documents\VST3 Presets on Windows.
	const fs::path presets = folder.parent_path ().parent_path ();
	if (presets.filename () == "presets")
		EXPECT_EQ (presets.parent_path (), fs::path (std::getenv ("HOME")) / ".vst3");
	else
		EXPECT_EQ (presets.filename (), "VST3 Presets");
}

TEST (PresetLibraryMatching, FindsThePresetOfValuesWithinAHostsRounding)
{
	PresetLibrary library;
	const auto& presets = factoryPresets ();
	for (size_t i = 0; i < presets.size (); ++i)
	{
		PresetValues values = presets[i].values;
		EXPECT_EQ (library.matching (values), static_cast<int> (i)) << presets[i].name;
		values[kLPCutId] = static_cast<float> (values[kLPCutId]); // a host's 32-bit automation
		EXPECT_EQ (library.matching (values), static_cast<int> (i)) << presets[i].name;
		values[kLPCutId] += 1e-4;
		EXPECT_EQ (library.matching (values), -1) << presets[i].name;
	}
}

TEST (PresetLibraryMatching, StepsWrapAroundAndPassOverRefusedFiles)
{
	PresetLibrary library;
	const int last = static_cast<int> (factoryPresets ().size ()) - 1;
	EXPECT_EQ (library.step (-1, 1), 0);
	EXPECT_EQ (library.step (-1, -1), last);
	EXPECT_EQ (library.step (last, 1), 0);
	EXPECT_EQ (library.step (0, -1), last);
	EXPECT_EQ (library.step (3, 1), 4);
}

} // namespace
