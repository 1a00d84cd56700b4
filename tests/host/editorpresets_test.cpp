// SPDX-License-Identifier: GPL-3.0-or-later
// The preset selector in the editor, through the bundle: the next button
// sends a preset as one gesture per parameter and the knobs follow; the menu
// opens over the editor with the user's own preset at its end, the keys
// choose it, and the selector shows "Custom" again once a knob moves. The
// user's folder is one under the build folder (HOME; Wine's Documents).
#include "bundle.h"
#include "editorfixture.h"
#include "foldertime.h"
#include "paramids.h"
#include "plugids.h"
#include "presetfolder.h"
#include "syntheticinput.h"
#include "presetfile.h"
#include "vstpreset.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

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
		for (const char* name : {"host saved", "editor saved"})
			fs::remove (folder / (std::string (name) + ".vstpreset"), ignored);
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

	/** Opens the preset list with a click and waits until it has the keys. */
	void openList ()
	{
		clickAt (layout ().presetMenu.getCenter ());
		ASSERT_TRUE (waitFor ([&] { return window.viewHasFocus (); }));
	}
	/** The selector showing "Custom": a value of no preset. */
	std::vector<std::uint32_t> customPixels ()
	{
		const std::vector<std::uint32_t> before = selectorPixels ();
		controller->setParamNormalized (kMixId, 0.991);
		waitFor ([&] { return selectorPixels () != before; });
		return selectorPixels ();
	}
	static std::vector<unsigned char> readBytes (const fs::path& path)
	{
		std::ifstream file (path, std::ios::binary);
		return {std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char> ()};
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

TEST_F (EditorPresetTest, AStateFromTheHostShowsItsPresetAndOneTheHostSavesAppearsUnasked)
{
	// The user's preset, chosen in the menu: its name's pixels.
	const std::vector<std::uint32_t> custom = customPixels ();
	openList ();
	input->tap (Key::End);
	input->tap (Key::Return);
	ASSERT_TRUE (waitFor ([&] { return count (EditKind::End, kLPCutId) == 1; }));
	ASSERT_TRUE (waitFor ([&] { return selectorPixels () != custom; }));
	const std::vector<std::uint32_t> myPlate = selectorPixels ();
	ASSERT_TRUE (waitFor ([&] { return window.hostHasFocus (); }));

	// The host loads a state of the same values (its project, its preset):
	// the same name, no menu opened, no edit sent back.
	EXPECT_EQ (customPixels (), custom);
	handler->edits.clear ();
	const double values[7] = {0.75, kMyMix, 0.5, 0.5, 1.0, 0.4, 0.8};
	ASSERT_EQ (plugin->setComponentState (stateOf (values)), kResultOk);
	EXPECT_TRUE (waitFor ([&] { return selectorPixels () == myPlate; })) << "\"My Plate\" shown";
	EXPECT_TRUE (handler->edits.empty ());

	// The host saves a preset of new values into the folder while the editor
	// is open: named once the editor has looked at the folder.
	const double hosts[7] = {0.7, 0.28, 0.45, 0.6, 0.9, 0.3, 0.7};
	ASSERT_EQ (plugin->setComponentState (stateOf (hosts)), kResultOk);
	ASSERT_TRUE (waitFor ([&] { return selectorPixels () == custom; })) << "\"Custom\" first";
	const auto file = Steinberg::Vst::makePresetFile (Steinberg::Vst::kPlugProcessorUID, plugin->componentState ());
	const fs::file_time_type before = fs::last_write_time (folder);
	{
		std::ofstream stream (folder / "host saved.vstpreset", std::ios::binary);
		stream.write (reinterpret_cast<const char*> (file.data ()), static_cast<std::streamsize> (file.size ()));
	}
	moveFolderTime (folder, before, 2);
	EXPECT_TRUE (waitFor ([&] { return selectorPixels () != custom; })) << "its name shown";
}

TEST_F (EditorPresetTest, SavedFromTheMenuAsAHostSavesItReplacedAfterAskingAndDeleted)
{
	const std::vector<std::uint32_t> custom = customPixels ();
	const double values[7] = {0.7, 0.35, 0.55, 0.45, 0.8, 0.3, 0.65};
	ASSERT_EQ (plugin->setComponentState (stateOf (values)), kResultOk);
	const fs::path saved = folder / "editor saved.vstpreset";

	// Each step waits until the editor shows the list or the field before
	// the next keys: the keys go wherever the focus is when they arrive.
	const VSTGUI::CColor accent (232, 163, 61);
	const VSTGUI::CRect below (layout ().presetMenu.left, layout ().presetMenu.bottom + 1, layout ().presetMenu.right,
	                           layout ().size.bottom);
	const int listBefore = countPixels (window.capture (), below, [&] (std::uint32_t p) { return near (p, accent, 8); });
	auto listShown = [&] {
		return waitFor ([&] {
			return countPixels (window.capture (), below, [&] (std::uint32_t p) { return near (p, accent, 8); }) >
			       listBefore + 100;
		});
	};
	auto listGone = [&] {
		return waitFor ([&] {
			return countPixels (window.capture (), below, [&] (std::uint32_t p) { return near (p, accent, 8); }) <=
			       listBefore;
		});
	};
	auto fieldShown = [&] {
		return waitFor ([&] {
			return countPixels (window.capture (), layout ().presetMenu,
			                    [&] (std::uint32_t p) { return near (p, accent, 8); }) > 200;
		});
	};
	auto openTheList = [&] {
		clickAt (layout ().presetMenu.getCenter ());
		return listShown () && waitFor ([&] { return window.viewHasFocus (); });
	};
	// "Save preset…" heads the list; a field over the selector takes the name.
	auto saveAs = [&] (const char* name) {
		ASSERT_TRUE (openTheList ());
		for (int i = 0; i < 30; ++i)
			input->tap (Key::Up);
		input->tap (Key::Return);
		ASSERT_TRUE (listGone ());
		ASSERT_TRUE (fieldShown ()) << "the field";
		input->type (name);
		input->tap (Key::Return);
	};
	saveAs ("editor saved");
	ASSERT_TRUE (waitFor ([&] { return fs::exists (saved); })) << saved;
	EXPECT_TRUE (waitFor ([&] { return selectorPixels () != custom; })) << "shown as the present preset";
	EXPECT_TRUE (waitFor ([&] { return window.hostHasFocus (); }));
	EXPECT_TRUE (handler->edits.empty ()) << "saving edits nothing";
	// What a host writes: the SDK's preset file of this plug-in's processor
	// around the processor's own state.
	ASSERT_TRUE (waitFor ([&] { return readBytes (saved).size () > 76; }));
	EXPECT_EQ (readBytes (saved),
	           Steinberg::Vst::makePresetFile (Steinberg::Vst::kPlugProcessorUID, plugin->componentState ()));
	// And it loads in a host: a new instance through its setState.
	{
		std::unique_ptr<kaliro::host::Plugin> other = createPlugin ();
		const auto contents = Steinberg::Vst::readPresetFile (readBytes (saved), Steinberg::Vst::kPlugProcessorUID);
		ASSERT_TRUE (contents.ok) << contents.problem;
		ASSERT_EQ (other->setComponentState (contents.componentState), kResultOk);
		for (ParamID id = 0; id < 7; ++id)
			EXPECT_EQ (other->controller ()->getParamNormalized (id), values[id]) << id;
	}

	// The same name for other values: the list asks, Enter on its
	// highlighted answer (Cancel) keeps the file; Replace writes it.
	const double others[7] = {0.6, 0.25, 0.5, 0.5, 0.7, 0.2, 0.6};
	ASSERT_EQ (plugin->setComponentState (stateOf (others)), kResultOk);
	saveAs ("editor saved");
	ASSERT_TRUE (listShown ()) << "the question";
	input->tap (Key::Return);
	ASSERT_TRUE (listGone ());
	ASSERT_TRUE (waitFor ([&] { return window.hostHasFocus (); }));
	EXPECT_EQ (Steinberg::Vst::readPresetValues (saved).values[kMixId], values[kMixId]) << "kept";
	saveAs ("editor saved");
	ASSERT_TRUE (listShown ()) << "the question";
	input->tap (Key::Up);
	input->tap (Key::Return);
	ASSERT_TRUE (waitFor ([&] { return Steinberg::Vst::readPresetValues (saved).values[kMixId] == others[kMixId]; }))
	    << "replaced";
	ASSERT_TRUE (listGone ());

	// Delete, second in the list while the preset is shown: asked, then gone.
	ASSERT_TRUE (waitFor ([&] { return window.hostHasFocus (); }));
	ASSERT_TRUE (openTheList ());
	for (int i = 0; i < 30; ++i)
		input->tap (Key::Up);
	input->tap (Key::Down);
	input->tap (Key::Return);
	ASSERT_TRUE (waitFor ([&] { return fs::exists (saved); }));
	window.runFor (std::chrono::milliseconds (100));
	ASSERT_TRUE (listShown ()) << "the question";
	input->tap (Key::Up);
	input->tap (Key::Return);
	EXPECT_TRUE (waitFor ([&] { return !fs::exists (saved); }));
	EXPECT_TRUE (listGone ());
	EXPECT_TRUE (waitFor ([&] { return selectorPixels () == custom; })) << "\"Custom\" again";
	EXPECT_TRUE (handler->edits.empty ());
}

} // namespace
