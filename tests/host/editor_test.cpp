// SPDX-License-Identifier: GPL-3.0-or-later
// The editor through the bundle, embedded in the in-project host's window
// (on a private X server, or under Wine on Windows): which views are made,
// what is drawn, how the knobs follow the parameters, what synthetic mouse
// input sends to the host, the about view, and closing that leaves nothing
// behind.
#include "editorfixture.h"
#include "paramids.h"
#include "platformsupport.h"
#include "syntheticinput.h"

#include <cmath>
#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace kaliro::test;
using kaliro::host::Image;

namespace {

VSTGUI::CPoint center (const VSTGUI::CRect& rect) { return rect.getCenter (); }

TEST_F (EditorTest, CreateViewOnlyForTheEditorType)
{
	EXPECT_TRUE (createEditor ());
	for (FIDString name : {"Editor", "editor ", "", "EDITOR", "editorx"})
		EXPECT_EQ (owned (controller->createView (name)), nullptr) << '"' << name << '"';
	EXPECT_EQ (owned (controller->createView (nullptr)), nullptr);
}

TEST_F (EditorTest, AttachRefusesWhatItCannotServe)
{
	void* const gone = window.goneWindow ();
	view = createEditor ();
	const FIDString ownType = kaliro::host::EditorWindow::platformType ();
	for (FIDString type : {kPlatformTypeX11EmbedWindowID, kPlatformTypeHWND, kPlatformTypeNSView})
		EXPECT_EQ (view->isPlatformTypeSupported (type) == kResultTrue, std::strcmp (type, ownType) == 0) << type;
	void* const parent = window.parentWindow ();
	// Where the view works from the host's run loop, not without the frame that offers it.
	if (kaliro::host::EditorWindow::viewsNeedTheFrame ())
	{
		EXPECT_NE (view->attached (parent, ownType), kResultTrue);
	}
	view->setFrame (&window.frame ());
	for (FIDString otherType : {kPlatformTypeX11EmbedWindowID, kPlatformTypeHWND})
	{
		if (std::strcmp (otherType, ownType) != 0)
		{
			EXPECT_NE (view->attached (parent, otherType), kResultTrue) << otherType;
		}
	}
	EXPECT_NE (view->attached (nullptr, ownType), kResultTrue);
	EXPECT_NE (view->attached (gone, ownType), kResultTrue);
	EXPECT_EQ (window.eventHandlerCount (), 0u);
	EXPECT_EQ (window.timerCount (), 0u);
	EXPECT_EQ (window.childWindowCount (), 0);
	EXPECT_NE (view->removed (), kResultTrue);
	view->setFrame (nullptr);

	// The same view still opens properly.
	std::string error;
	ASSERT_TRUE (window.open (view, error)) << error;
	EXPECT_TRUE (waitUntilDrawn ());
}

TEST_F (EditorTest, OpensAndClosesRepeatedlyLeavingNothingBehind)
{
	const auto resources = kaliro::test::systemResourcesInUse ();
	for (int round = 0; round < 4; ++round)
	{
		IPtr<IPlugView> editor = createEditor ();
		std::string error;
		ASSERT_TRUE (window.open (editor, error)) << error;
		ASSERT_TRUE (waitUntilDrawn ()) << round;
		EXPECT_EQ (window.childWindowCount (), 1);
		EXPECT_EQ (window.timerCount (), 1u);
		// Where it works from the host's run loop, it watches its connection there.
		EXPECT_EQ (window.eventHandlerCount (), kaliro::host::EditorWindow::viewsNeedTheFrame () ? 1u : 0u);

		window.close ();
		EXPECT_EQ (window.eventHandlerCount (), 0u);
		EXPECT_EQ (window.timerCount (), 0u);
		EXPECT_TRUE (waitFor ([&] { return window.childWindowCount () == 0; }));
		// The host's reference was the last one.
		EXPECT_EQ (editor.take ()->release (), 0u);
	}
	EXPECT_EQ (kaliro::test::systemResourcesInUse (), resources);
}

TEST_F (EditorTest, KnobsShowTheParametersAndFollowHostChanges)
{
	open ();
	const Image opened = window.capture ();
	EXPECT_TRUE (knobsShowTheirParameters (opened));
	EXPECT_NEAR (knobSweep (opened, kLevelId), 0.75 * layout ().rangeAngle, 6);

	// Automation from the host.
	controller->setParamNormalized (kRvbTimeId, 0.9);
	Image automated;
	EXPECT_TRUE (waitFor ([&] {
		automated = window.capture ();
		return std::fabs (knobSweep (automated, kRvbTimeId) - 0.9 * layout ().rangeAngle) <= 6;
	}));
	EXPECT_TRUE (knobsShowTheirParameters (automated));

	// A project reload: the processor's state, Level changed, to both halves.
	auto state = plugin->componentState ();
	ASSERT_EQ (state.size (), 76u);
	const double level = 0.25;
	std::memcpy (state.data () + 8 + 8 * kLevelId, &level, sizeof (level));
	plugin->setComponentState (state);
	ASSERT_DOUBLE_EQ (controller->getParamNormalized (kLevelId), 0.25);
	Image reloaded;
	EXPECT_TRUE (waitFor ([&] {
		reloaded = window.capture ();
		return std::fabs (knobSweep (reloaded, kLevelId) - 0.25 * layout ().rangeAngle) <= 6;
	}));
	EXPECT_TRUE (knobsShowTheirParameters (reloaded));
	EXPECT_NE (reloaded.pixels, opened.pixels);
	// Host changes are no edits.
	EXPECT_TRUE (handler->edits.empty ());
}

TEST_F (EditorTest, DraggingAKnobEditsItsParameterLinearly)
{
	// Whatever knob mode the host chose, the editor drags linearly.
	FUnknownPtr<IEditController2> controller2 (controller);
	ASSERT_TRUE (controller2);
	controller2->setKnobMode (kCircularMode);
	open ();
	SyntheticInput input;

	struct Case
	{
		const char* what;
		bool shift;
		double perPixel;
		int below; // where the press lands under the centre, apart so as to be no double click
	};
	const Case cases[] = {{"plain drag", false, 1. / 200., 10}, {"with Shift", true, 1. / 2000., 20}};
	for (const auto& c : cases)
	{
		controller->setParamNormalized (kLevelId, 0.75);
		window.runFor (std::chrono::milliseconds (50));
		handler->edits.clear ();

		const VSTGUI::CPoint knob = center (layout ().knobs.at (kLevelId));
		const int x = static_cast<int> (knob.x);
		const int y = static_cast<int> (knob.y) + c.below; // circular mode would jump from here
		input.moveTo (x, y);
		if (c.shift)
			input.shift (true);
		input.press ();
		ASSERT_TRUE (waitFor ([&] { return count (EditKind::Begin, kLevelId) == 1; })) << c.what;
		for (int step = 1; step <= 5; ++step)
		{
			input.moveTo (x, y - 4 * step);
			ASSERT_TRUE (waitFor ([&] { return count (EditKind::Perform, kLevelId) == static_cast<size_t> (step); }))
			    << c.what << ", step " << step;
		}
		input.release ();
		ASSERT_TRUE (waitFor ([&] { return count (EditKind::End, kLevelId) == 1; })) << c.what;
		if (c.shift)
			input.shift (false);

		const auto& edits = handler->edits;
		ASSERT_EQ (edits.size (), 7u) << c.what;
		EXPECT_EQ (edits.front ().kind, EditKind::Begin);
		EXPECT_EQ (edits.back ().kind, EditKind::End);
		for (size_t i = 1; i <= 5; ++i)
		{
			EXPECT_EQ (edits[i].kind, EditKind::Perform);
			EXPECT_EQ (edits[i].id, kLevelId);
			EXPECT_NEAR (edits[i].value, 0.75 + 4. * static_cast<double> (i) * c.perPixel, 1e-4) << c.what << ", " << i;
		}
		EXPECT_DOUBLE_EQ (controller->getParamNormalized (kLevelId), edits[5].value);
	}
}

TEST_F (EditorTest, AWheelBurstIsOneGesture)
{
	open ();
	SyntheticInput input;
	const VSTGUI::CPoint mix = center (layout ().knobs.at (kMixId));
	input.moveTo (static_cast<int> (mix.x), static_cast<int> (mix.y));

	// Five steps up, one down, with Shift one fine step: one undo entry for the host.
	for (int step = 0; step < 5; ++step)
		input.click (4);
	input.click (5);
	input.shift (true);
	input.click (4);
	input.shift (false);
	ASSERT_TRUE (waitFor ([&] { return count (EditKind::End, kMixId) == 1; }));
	const auto& edits = handler->edits;
	ASSERT_EQ (edits.size (), 9u);
	EXPECT_EQ (edits.front ().kind, EditKind::Begin);
	const double expected[] = {0.51, 0.52, 0.53, 0.54, 0.55, 0.54, 0.541};
	for (size_t i = 0; i < 7; ++i)
	{
		EXPECT_EQ (edits[i + 1].kind, EditKind::Perform) << i;
		EXPECT_NEAR (edits[i + 1].value, expected[i], 1e-6) << i;
	}
	EXPECT_EQ (edits.back ().kind, EditKind::End);
	EXPECT_NEAR (controller->getParamNormalized (kMixId), 0.541, 1e-6);

	// After the pause the next turn is a gesture of its own.
	input.click (5);
	ASSERT_TRUE (waitFor ([&] { return count (EditKind::End, kMixId) == 2; }));
	EXPECT_EQ (count (EditKind::Begin, kMixId), 2u);
}

TEST_F (EditorTest, DoubleClickReturnsAKnobToItsDefault)
{
	open ();
	SyntheticInput input;
	const VSTGUI::CPoint mix = center (layout ().knobs.at (kMixId));
	input.moveTo (static_cast<int> (mix.x), static_cast<int> (mix.y));
	controller->setParamNormalized (kMixId, 0.2);
	window.runFor (std::chrono::milliseconds (50));
	input.click ();
	input.click ();
	ASSERT_TRUE (waitFor ([&] { return count (EditKind::Perform, kMixId) == 1 && count (EditKind::End, kMixId) == 2; }));
	EXPECT_EQ (count (EditKind::Begin, kMixId), 2u);
	EXPECT_DOUBLE_EQ (handler->edits[3].value, 0.5);
	EXPECT_DOUBLE_EQ (controller->getParamNormalized (kMixId), 0.5);
}

TEST_F (EditorTest, BypassSwitchEditsBypass)
{
	open ();
	SyntheticInput input;
	const VSTGUI::CPoint button = center (layout ().bypassButton);
	input.moveTo (static_cast<int> (button.x), static_cast<int> (button.y));
	for (double expected : {1.0, 0.0})
	{
		handler->edits.clear ();
		input.click ();
		ASSERT_TRUE (waitFor ([&] { return count (EditKind::End, kBypassId) == 1; }));
		ASSERT_EQ (handler->edits.size (), 3u);
		EXPECT_EQ (handler->edits[1].kind, EditKind::Perform);
		EXPECT_EQ (handler->edits[1].value, expected);
		EXPECT_EQ (controller->getParamNormalized (kBypassId), expected);
	}
}

TEST_F (EditorTest, AboutSwitchShowsAndClearsTheVersionLine)
{
	open ();
	const Layout& l = layout ();
	auto textPixels = [&] {
		return countPixels (window.capture (), l.aboutLabel, [&] (std::uint32_t p) { return !near (p, l.background, 0); });
	};
	EXPECT_EQ (textPixels (), 0);

	SyntheticInput input;
	const VSTGUI::CPoint button = center (l.aboutButton);
	input.moveTo (static_cast<int> (button.x), static_cast<int> (button.y));
	input.click ();
	EXPECT_TRUE (waitFor ([&] { return textPixels () > 100; }));
	input.click ();
	EXPECT_TRUE (waitFor ([&] { return textPixels () == 0; }));
	// The about switch is no parameter.
	EXPECT_TRUE (handler->edits.empty ());
}

} // namespace
