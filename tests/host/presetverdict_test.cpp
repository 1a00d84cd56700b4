// SPDX-License-Identifier: GPL-3.0-or-later
// One verdict on a preset file: kaliro-render --preset FILE and the editor's
// preset list take the same files with the same values, and refuse the same
// ones for the same reason.
#include "bundle.h"
#include "presetcases.h"
#include "presetlibrary.h"
#include "scratchfolder.h"
#include "toolrunner.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>

using namespace Steinberg::Vst;
namespace fs = std::filesystem;

namespace {

/** The seven sound parameters' normalized values that --list --json reports. */
std::vector<double> listedValues (const std::string& json)
{
	rapidjson::Document document;
	document.Parse (json.c_str ());
	std::vector<double> values;
	if (document.HasParseError () || !document.HasMember ("parameters"))
		return values;
	for (rapidjson::SizeType i = 0; i < document["parameters"].Size () && i < kPresetParameterCount; ++i)
		values.push_back (document["parameters"][i]["currentNormalized"].GetDouble ());
	return values;
}

TEST (PresetVerdict, TheToolAndTheEditorJudgeEveryFileAlike)
{
	kaliro::test::ScratchFolder scratch;
	const fs::path folder = fs::path (scratch.path ()) / "presets";
	fs::create_directories (folder);
	const auto cases = kaliro::test::presetCases ();
	for (const auto& c : cases)
		std::ofstream (folder / (std::string (c.name) + ".vstpreset"), std::ios::binary)
		    .write (reinterpret_cast<const char*> (c.bytes.data ()), static_cast<std::streamsize> (c.bytes.size ()));

	// The editor's list, every row shown.
	PresetLibrary library;
	library.readUserFolder (folder);
	library.read (0, static_cast<int> (library.entries ().size ()));

	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.name);
		const fs::path file = folder / (std::string (c.name) + ".vstpreset");
		const PresetEntry* entry = nullptr;
		for (const PresetEntry& listed : library.entries ())
			if (listed.file == file)
				entry = &listed;
		ASSERT_NE (entry, nullptr);

		kaliro::test::ToolStart start;
		start.arguments = {KALIRO_RENDER_PATH, "--bundle", kaliro::test::bundlePath (), "--preset", file.string (),
		                   "--list", "--json"};
		start.folder = scratch.path ();
		const kaliro::test::ToolRun run = kaliro::test::runTool (start);
		if (c.problem)
		{
			EXPECT_EQ (entry->kind, PresetEntry::Kind::refused);
			EXPECT_EQ (entry->note, c.problem);
			EXPECT_EQ (run.status, 1);
			EXPECT_EQ (run.err, "kaliro-render: \"" + file.string () + "\" " + c.problem + "\n");
		}
		else
		{
			EXPECT_EQ (entry->kind, PresetEntry::Kind::user);
			EXPECT_EQ (entry->values, c.values);
			ASSERT_EQ (run.status, 0) << run.err;
			EXPECT_EQ (listedValues (run.out), std::vector<double> (c.values.begin (), c.values.end ()));
		}
	}
}

} // namespace
