// SPDX-License-Identifier: GPL-3.0-or-later
// The preset selector in the editor, through the bundle: the next button
// sends a preset as one gesture per parameter and the knobs follow; the menu
// opens over the editor with the user's own preset at its end, the keys
// choose it, and the selector shows "Custom" again once a knob moves. The
// user's folder is one under the build folder (HOME; Wine's Documents).
#include "editorfixture.h"
#include "paramids.h"
#include "plugids.h"
#include "presetfolder.h"
#include "syntheticinput.h"
#include "vstpreset.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace kaliro::test;
namespace fs = std::filesystem;

namespace {

constexpr double kMyMix = 0.37;

/** The processor's 76-byte state: the seven values, nothing reserved, Bypass off. */
std::vector<unsigned char> stateOf (const double (&values)[7])
{
	std::vector<unsigned char> bytes (76, 0);
	std::memcpy (bytes.data () + 8, values, sizeof (values));
	return bytes;
}

class EditorPresetTest : public EditorTest
{
protected:
	void SetUp () override
	{
#ifdef _WIN32
		// Documents of the Wine prefix the test runs in, under the build
		// folder; only the test's own file is written and removed there.
#else
		const char* home = std::getenv ("HOME");
		savedHome = home ? home : "";
		// A home of each test's own: ctest runs tests side by side.
		const fs::path scratch = fs::path (KALIRO_TEST_SCRATCH_DIR) / "editor-presets-home" /
		                         ::testing::UnitTest::GetInstance ()->current_test_info ()->name ();
		fs::remove_all (scratch);
		fs::create_directories (scratch);
		setenv ("HOME", scratch.string ().c_str (), 1);
#endif
		// The user's own preset, where the plug-in looks for it.
		folder = Steinberg::Vst::userPresetFolder ();
		ASSERT_FALSE (folder.empty ());
		fs::create_directories (folder);
		myPreset = folder / "My Plate.vstpreset";
		const double values[7] = {0.75, kMyMix, 0.5, 0.5, 1.0, 0.4, 0.8};
		ASSERT_TRUE (writePreset (myPreset, values));

		EditorTest::SetUp ();
		if (HasFatalFailure ())
			return;
		ASSERT_GT (layout ().presetMenu.getWidth (), 0);
		open ();
		window.focus ();
		input = std::make_unique<SyntheticInput> ();
	}
	void TearDown () override
	{
		input.reset ();
		EditorTest::TearDown ();
		std::error_code ignored;
		fs::remove (myPreset, ignored);
		if (!oddPreset.empty ())
			fs::remove (oddPreset, ignored);
#ifndef _WIN32
		setenv ("HOME", savedHome.c_str (), 1);
#endif
	}

	static bool writePreset (const fs::path& path, const double (&values)[7])
	{
		const auto file = Steinberg::Vst::makePresetFile (Steinberg::Vst::kPlugProcessorUID, stateOf (values));
		std::ofstream stream (path, std::ios::binary);
		stream.write (reinterpret_cast<const char*> (file.data ()), static_cast<std::streamsize> (file.size ()));
		return static_cast<bool> (stream);
	}
	void clickAt (const VSTGUI::CPoint& point)
	{
		int x = 0, y = 0;
		windowPoint (point, x, y);
		input->moveTo (x, y);
		input->sync ();
		input->click ();
	}
	/** What the selector shows, as pixels. */
	std::vector<std::uint32_t> selectorPixels ()
	{
		const kaliro::host::Image image = window.capture ();
		std::vector<std::uint32_t> pixels;
		const VSTGUI::CRect& rect = layout ().presetMenu;
		for (int y = static_cast<int> (rect.top); y < static_cast<int> (rect.bottom); ++y)
			for (int x = static_cast<int> (rect.left); x < static_cast<int> (rect.right); ++x)
				pixels.push_back (image.at (x, y));
		return pixels;
	}

	std::unique_ptr<SyntheticInput> input;
	std::string savedHome;
	fs::path folder;
	fs::path myPreset;
	fs::path oddPreset;
};

TEST_F (EditorPresetTest, NextSendsAPresetAsOneGesturePerParameterAndTheKnobsFollow)
{
	handler->edits.clear ();
	clickAt (layout ().presetNext.getCenter ());
	ASSERT_TRUE (waitFor ([&] { return count (EditKind::End, kLPCutId) == 1; }));
	const auto& edits = handler->edits;
	ASSERT_EQ (edits.size (), 21u);
	for (ParamID id = 0; id < 7; ++id)
	{
		EXPECT_EQ (edits[3 * id].kind, EditKind::Begin) << id;
		EXPECT_EQ (edits[3 * id + 1].kind, EditKind::Perform) << id;
		EXPECT_EQ (edits[3 * id + 2].kind, EditKind::End) << id;
		EXPECT_EQ (edits[3 * id + 1].id, id);
		EXPECT_EQ (edits[3 * id + 1].value, controller->getParamNormalized (id));
	}
	EXPECT_EQ (count (EditKind::Perform, kBypassId), 0u);
	EXPECT_TRUE (waitFor ([&] { return knobsShowTheirParameters (window.capture ()); }));
}

TEST_F (EditorPresetTest, TheMenuChoosesTheUsersPresetAndAKnobMakesItCustom)
{
	// The defaults are the preset "Default"; a value of no preset is "Custom".
	const std::vector<std::uint32_t> defaults = selectorPixels ();
	const double mix = controller->getParamNormalized (kMixId);
	controller->setParamNormalized (kMixId, 0.99);
	ASSERT_TRUE (waitFor ([&] { return selectorPixels () != defaults; })) << "\"Custom\" is shown";
	const std::vector<std::uint32_t> custom = selectorPixels ();
	controller->setParamNormalized (kMixId, mix);
	ASSERT_TRUE (waitFor ([&] { return selectorPixels () == defaults; })) << "\"Default\" again";
	handler->edits.clear ();

	// The list opens over the editor, below the selector, with the keys.
	const VSTGUI::CColor accent (232, 163, 61);
	const VSTGUI::CRect below (layout ().presetMenu.left, layout ().presetMenu.bottom + 1, layout ().presetMenu.right,
	                           layout ().size.bottom);
	const int before = countPixels (window.capture (), below, [&] (std::uint32_t p) { return near (p, accent, 8); });
	clickAt (layout ().presetMenu.getCenter ());
	ASSERT_TRUE (waitFor ([&] {
		return countPixels (window.capture (), below, [&] (std::uint32_t p) { return near (p, accent, 8); }) >
		       before + 300;
	})) << "the list's frame drawn";
	ASSERT_TRUE (waitFor ([&] { return window.viewHasFocus (); }));
	window.capture ().writePng (outputPath ("editor-presets.png"));
	EXPECT_TRUE (handler->edits.empty ()) << "opening chooses nothing";

	// The user's preset is the last entry.
	input->tap (Key::End);
	input->tap (Key::Return);
	ASSERT_TRUE (waitFor ([&] { return count (EditKind::End, kLPCutId) == 1; }));
	EXPECT_EQ (handler->edits.size (), 21u);
	EXPECT_EQ (controller->getParamNormalized (kMixId), kMyMix);
	EXPECT_TRUE (waitFor ([&] { return window.hostHasFocus (); })) << "the keys go back";
	EXPECT_TRUE (waitFor ([&] { return selectorPixels () != custom; })) << "the selector names the preset";

	// A knob moved away from the preset: "Custom" again.
	const VSTGUI::CPoint knob = layout ().knobs.at (kLevelId).getCenter ();
	int x = 0, y = 0;
	windowPoint (knob, x, y);
	input->moveTo (x, y + 10);
	input->press ();
	input->moveTo (x, y - 10);
	input->release ();
	ASSERT_TRUE (waitFor ([&] { return count (EditKind::End, kLevelId) == 2; }));
	EXPECT_TRUE (waitFor ([&] { return selectorPixels () == custom; })) << "\"Custom\" is shown";
}

TEST_F (EditorPresetTest, ANameThatIsNoTextIsShownAndChoosingItRedrawsTheEditor)
{
	// Sorted last, after "My Plate": bytes that are no UTF-8 (Linux), an
	// unpaired surrogate (Windows).
#ifdef _WIN32
	oddPreset = folder / std::wstring (L"\xd800 Odd.vstpreset");
#else
	oddPreset = folder / std::string ("\xff\xfe Odd.vstpreset");
#endif
	const double values[7] = {0.5, 0.62, 0.3, 0.7, 0.6, 0.2, 0.5};
	if (!writePreset (oddPreset, values))
		GTEST_SKIP () << "this file system takes no such name";
	const std::vector<std::uint32_t> custom = selectorPixels ();

	// The list opens and goes to its end, where the name is: drawn whole.
	const VSTGUI::CColor accent (232, 163, 61);
	const VSTGUI::CRect below (layout ().presetMenu.left, layout ().presetMenu.bottom + 1, layout ().presetMenu.right,
	                           layout ().size.bottom);
	auto listFrame = [&] {
		return countPixels (window.capture (), below, [&] (std::uint32_t p) { return near (p, accent, 8); });
	};
	const int before = listFrame ();
	clickAt (layout ().presetMenu.getCenter ());
	ASSERT_TRUE (waitFor ([&] { return window.viewHasFocus (); }));
	input->tap (Key::End);
	ASSERT_TRUE (waitFor ([&] { return listFrame () > before + 300; })) << "the list is drawn";
	input->tap (Key::Escape);
	ASSERT_TRUE (waitFor ([&] { return listFrame () <= before; })) << "the list closes";
	EXPECT_TRUE (handler->edits.empty ());

	// ◀ from "Custom": the last preset, that one. All of the editor follows.
	clickAt (layout ().presetPrevious.getCenter ());
	ASSERT_TRUE (waitFor ([&] { return count (EditKind::End, kLPCutId) == 1; }));
	EXPECT_EQ (controller->getParamNormalized (kMixId), values[kMixId]);
	EXPECT_TRUE (waitFor ([&] { return knobsShowTheirParameters (window.capture ()); })) << "the knobs follow";
	EXPECT_TRUE (waitFor ([&] { return selectorPixels () != custom; })) << "the selector names the preset";
}

} // namespace
