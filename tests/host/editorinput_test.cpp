// SPDX-License-Identifier: GPL-3.0-or-later
// The editor under the user's hands, through the bundle: values typed into
// the field over a value display, keys on the knob under the pointer,
// tooltips, and gestures that closing the editor ends. Keys reach the view
// two ways: the host's window has the keyboard focus and passes its keys on
// (most hosts), or a click gives the editor's own window the focus until the
// pointer leaves it, and the editor passes on what it does not use (the
// only way in hosts that pass on none, as Ardour on Linux). A text field
// holds the focus until it closes.
#include "editorfixture.h"
#include "paramids.h"
#include "syntheticinput.h"
#include "text.h"

#include "vstgui/lib/cframe.h"

#include <cmath>
#include <functional>
#include <utility>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace kaliro::test;

namespace {

class EditorInputTest : public EditorTest
{
protected:
	void SetUp () override
	{
		EditorTest::SetUp ();
		if (HasFatalFailure ())
			return;
		open ();
		window.focus ();
		input = std::make_unique<SyntheticInput> ();
	}
	void TearDown () override
	{
		input.reset ();
		EditorTest::TearDown ();
	}

	void moveTo (const VSTGUI::CPoint& point)
	{
		int x = 0, y = 0;
		windowPoint (point, x, y);
		input->moveTo (x, y);
		// The pointer reaches the editor on its own way; keys come through
		// the host. Let the editor see where the pointer is first.
		input->sync ();
		window.runFor (std::chrono::milliseconds (60));
	}

	/** Moves the pointer off the editor's window, below it. */
	void moveOutOfTheEditor ()
	{
		input->moveTo (static_cast<int> (layout ().size.getWidth () / 2),
		               static_cast<int> (layout ().size.getHeight () + 60));
		input->sync ();
	}

	/** A key that the host passes on: wait for the view's answer before
	    the pointer moves on. */
	void tapForHost (Key key)
	{
		const size_t before = window.keyResults.size ();
		input->tap (key);
		EXPECT_TRUE (waitFor ([&] { return window.keyResults.size () > before; })) << static_cast<int> (key);
	}

	/** Clicks a value display and waits until its field has the keyboard. */
	bool openField (ParamID id)
	{
		moveTo (layout ().valueDisplays.at (id).getCenter ());
		input->click ();
		return waitFor ([&] { return window.viewHasFocus (); });
	}

	bool focusBackWithTheHost ()
	{
		return waitFor ([&] { return window.hostHasFocus (); });
	}

	/** Pixels of the text field's frame over a value display. */
	int fieldPixels (ParamID id)
	{
		const VSTGUI::CColor frameColor (232, 163, 61);
		return countPixels (window.capture (), layout ().valueDisplays.at (id),
		                    [&] (std::uint32_t p) { return near (p, frameColor, 8); });
	}

	/** Clicks a knob (no value changes: a click without a drag) and waits
	    until the editor's window has the keys. */
	void clickKnob (ParamID id)
	{
		moveTo (layout ().knobs.at (id).getCenter ());
		input->click ();
		ASSERT_TRUE (waitFor ([&] { return window.viewHasFocus () && count (EditKind::End, id) == 1; }));
		handler->edits.clear ();
	}

	bool hostGot (char16 character, int16 keyCode = 0)
	{
		return waitFor ([&] {
			for (const auto& key : window.hostKeys)
				if (key.character == character && key.keyCode == keyCode)
					return true;
			return false;
		});
	}

	/** Pixels of the tooltip's box. */
	int tooltipPixels ()
	{
		const kaliro::host::Image image = window.capture ();
		return countPixels (image, VSTGUI::CRect (0, 0, image.width, image.height),
		                    [] (std::uint32_t p) { return near (p, VSTGUI::CColor (250, 246, 228), 3); });
	}

	/** The parameter's own reading of a text, as the host would ask for it. */
	ParamValue converted (ParamID id, const std::string& text)
	{
		String128 typed {};
		kaliro::host::toString128 (text, typed);
		ParamValue value = -1;
		EXPECT_EQ (controller->getParamValueByString (id, typed, value), kResultOk) << text;
		return value;
	}

	std::unique_ptr<SyntheticInput> input;
};

TEST_F (EditorInputTest, ATypedValueArrivesInTheParametersUnitAsOneGesture)
{
	struct Case
	{
		ParamID id;
		const char* typed;
		double plain; // what the parameter then holds
	};
	const Case cases[] = {
	    {kRvbTimeId, "2.5", 2.5},       // seconds
	    {kLPCutId, "8000", 8000},       // Hz
	    {kLevelId, "-6.5", -6.5},       // dB
	    {kPredelayId, "300", 250},      // beyond the range: its end
	    // another unit of the quantity, as people write it
	    {kLPCutId, "12k", 12000},
	    {kRvbTimeId, "2500 ms", 2.5},
	    {kLevelId, "-6 db", -6},
	};
	for (const auto& c : cases)
	{
		handler->edits.clear ();
		EXPECT_EQ (fieldPixels (c.id), 0);
		ASSERT_TRUE (openField (c.id)) << c.typed;
		EXPECT_TRUE (waitFor ([&] { return fieldPixels (c.id) > 100; })) << c.typed; // drawn over the display
		input->type (c.typed);
		input->tap (Key::Return);
		ASSERT_TRUE (waitFor ([&] { return count (EditKind::End, c.id) == 1; })) << c.typed;
		EXPECT_TRUE (waitFor ([&] { return fieldPixels (c.id) == 0; })) << c.typed;

		const auto& edits = handler->edits;
		ASSERT_EQ (edits.size (), 3u) << c.typed;
		EXPECT_EQ (edits[0].kind, EditKind::Begin);
		EXPECT_EQ (edits[1].kind, EditKind::Perform);
		EXPECT_EQ (edits[1].id, c.id);
		// Exactly the parameter's conversion of the text.
		EXPECT_EQ (edits[1].value, converted (c.id, c.typed)) << c.typed;
		EXPECT_NEAR (controller->normalizedParamToPlain (c.id, edits[1].value), c.plain, 1e-9 * std::fabs (c.plain));
		EXPECT_EQ (controller->getParamNormalized (c.id), edits[1].value);
		EXPECT_TRUE (focusBackWithTheHost ()) << c.typed;
	}
}

TEST_F (EditorInputTest, EscapeAClickElsewhereOrAnUnreadableTextKeepTheValue)
{
	struct Case
	{
		const char* what;
		const char* typed;
		std::function<void ()> end;
	};
	const Case cases[] = {
	    {"Escape", "3", [&] { input->tap (Key::Escape); }},
	    {"a click elsewhere", "3",
	     [&] {
		     moveTo (VSTGUI::CPoint (360, 250)); // the background
		     input->click ();
		     // The click gave the editor the keys, until the pointer leaves it.
		     EXPECT_TRUE (waitFor ([&] { return window.viewHasFocus (); }));
		     moveOutOfTheEditor ();
	     }},
	    {"no number", "abc", [&] { input->tap (Key::Return); }},
	    {"a unit of another quantity", "2.5 hz", [&] { input->tap (Key::Return); }},
	    {"nothing", "", [&] {
		     input->tap (Key::BackSpace);
		     input->tap (Key::Return);
	     }},
	};
	const ParamValue before = controller->getParamNormalized (kRvbTimeId);
	for (const auto& c : cases)
	{
		ASSERT_TRUE (openField (kRvbTimeId)) << c.what;
		input->type (c.typed);
		c.end ();
		EXPECT_TRUE (focusBackWithTheHost ()) << c.what;
		window.runFor (std::chrono::milliseconds (60));
		EXPECT_TRUE (handler->edits.empty ()) << c.what;
		EXPECT_EQ (controller->getParamNormalized (kRvbTimeId), before) << c.what;
	}
	// The field is gone: keys go to the host again, and on to the knob under the pointer.
	moveTo (layout ().knobs.at (kRvbTimeId).getCenter ());
	tapForHost (Key::Up);
	EXPECT_TRUE (waitFor ([&] { return count (EditKind::Perform, kRvbTimeId) == 1; }));
}

TEST_F (EditorInputTest, ArrowKeysStepTheKnobUnderThePointerAsOneGesture)
{
	moveTo (layout ().knobs.at (kMixId).getCenter ());
	for (int step = 0; step < 3; ++step)
		tapForHost (Key::Up);
	input->shift (true);
	tapForHost (Key::Up); // a fine step
	input->shift (false);
	tapForHost (Key::Down);
	ASSERT_TRUE (waitFor ([&] { return count (EditKind::End, kMixId) == 1; }));
	const auto& edits = handler->edits;
	ASSERT_EQ (edits.size (), 7u);
	EXPECT_EQ (edits.front ().kind, EditKind::Begin);
	const double expected[] = {0.51, 0.52, 0.53, 0.531, 0.521};
	for (size_t i = 0; i < 5; ++i)
		EXPECT_NEAR (edits[i + 1].value, expected[i], 1e-6) << i;
	EXPECT_EQ (edits.back ().kind, EditKind::End);
	ASSERT_EQ (window.keyResults.size (), 5u);
	for (tresult result : window.keyResults)
		EXPECT_EQ (result, kResultTrue);

	// Over no knob, or keys a knob does not use: the host keeps them.
	window.keyResults.clear ();
	handler->edits.clear ();
	moveTo (VSTGUI::CPoint (360, 250));
	tapForHost (Key::Up);
	moveTo (layout ().knobs.at (kMixId).getCenter ());
	tapForHost (Key::Space);
	tapForHost (Key::Left);
	ASSERT_EQ (window.keyResults.size (), 3u);
	for (tresult result : window.keyResults)
		EXPECT_EQ (result, kResultFalse);
	EXPECT_TRUE (handler->edits.empty ());
}

TEST_F (EditorInputTest, ClosingTheEditorEndsTheGesturesItBegan)
{
	struct Case
	{
		const char* what;
		ParamID id;
		std::function<void ()> begin;
	};
	const Case cases[] = {
	    {"a drag", kLevelId,
	     [&] {
		     int x = 0, y = 0;
		     windowPoint (layout ().knobs.at (kLevelId).getCenter (), x, y);
		     input->moveTo (x, y);
		     input->press ();
		     input->moveTo (x, y - 20);
	     }},
	    {"a wheel burst", kMixId,
	     [&] {
		     moveTo (layout ().knobs.at (kMixId).getCenter ());
		     input->click (4);
	     }},
	    {"arrow keys", kHFDampId,
	     [&] {
		     moveTo (layout ().knobs.at (kHFDampId).getCenter ());
		     tapForHost (Key::Down);
	     }},
	};
	for (const auto& c : cases)
	{
		if (!window.isOpen ())
			open ();
		window.focus ();
		handler->edits.clear ();
		c.begin ();
		ASSERT_TRUE (waitFor ([&] { return count (EditKind::Perform, c.id) > 0; })) << c.what;
		ASSERT_EQ (count (EditKind::End, c.id), 0u) << c.what;
		window.close ();
		EXPECT_EQ (count (EditKind::Begin, c.id), 1u) << c.what;
		EXPECT_EQ (count (EditKind::End, c.id), 1u) << c.what;
		EXPECT_EQ (handler->edits.back ().kind, EditKind::End) << c.what;
		input->release ();
	}
}

TEST_F (EditorInputTest, ClosingWhileTypingEntersNothingAndReturnsTheFocus)
{
	ASSERT_TRUE (openField (kLPCutId));
	input->type ("900");
	window.runFor (std::chrono::milliseconds (60));
	window.close ();
	EXPECT_TRUE (handler->edits.empty ());
	EXPECT_TRUE (window.hostHasFocus ());
}

TEST_F (EditorInputTest, AfterAClickKeysWorkInAHostThatPassesNone)
{
	window.passKeysOn (false);
	clickKnob (kMixId);
	input->tap (Key::Up);
	input->tap (Key::Up);
	ASSERT_TRUE (waitFor ([&] { return count (EditKind::Perform, kMixId) == 2; }));
	EXPECT_NEAR (handler->edits[1].value, 0.51, 1e-6);
	EXPECT_NEAR (handler->edits[2].value, 0.52, 1e-6);
	EXPECT_TRUE (window.keyResults.empty ()); // not through the host

	// A key no view uses goes on to the host's window: space for its transport.
	input->tap (Key::Space);
	EXPECT_TRUE (hostGot (' '));
	EXPECT_EQ (count (EditKind::Perform, kMixId), 2u);

	// Escape during a drag puts the knob back.
	const ParamValue beforeDrag = controller->getParamNormalized (kMixId);
	int x = 0, y = 0;
	windowPoint (layout ().knobs.at (kMixId).getCenter (), x, y);
	input->moveTo (x, y + 8); // no double click with the first
	input->press ();
	input->moveTo (x, y - 22);
	ASSERT_TRUE (waitFor ([&] { return controller->getParamNormalized (kMixId) > beforeDrag + 0.1; }));
	input->tap (Key::Escape);
	EXPECT_TRUE (waitFor ([&] { return std::fabs (controller->getParamNormalized (kMixId) - beforeDrag) < 1e-6; }));
	input->release ();
	EXPECT_TRUE (waitFor ([&] { return handler->edits.back ().kind == EditKind::End; }));

	// Once the pointer has left, the keys are the host's again.
	moveOutOfTheEditor ();
	ASSERT_TRUE (focusBackWithTheHost ());
	const size_t performs = count (EditKind::Perform, kMixId);
	moveTo (layout ().knobs.at (kMixId).getCenter ());
	input->tap (Key::Up);
	EXPECT_TRUE (hostGot (0, kaliro::host::keys::kUp));
	window.runFor (std::chrono::milliseconds (60));
	EXPECT_EQ (count (EditKind::Perform, kMixId), performs);
}

TEST_F (EditorInputTest, AfterAClickAHostThatPassesKeysMakesNoDoubleSteps)
{
	clickKnob (kLPCutId);
	window.keyResults.clear ();
	input->tap (Key::Up);
	ASSERT_TRUE (waitFor ([&] { return count (EditKind::Perform, kLPCutId) == 1; }));
	window.runFor (std::chrono::milliseconds (100));
	EXPECT_EQ (count (EditKind::Perform, kLPCutId), 1u);
	EXPECT_TRUE (window.keyResults.empty ()); // the host never saw it
	// What the editor passes on, the host offers it back once; the view
	// does not use it this time either.
	input->tap (Key::Space);
	ASSERT_TRUE (hostGot (' '));
	ASSERT_TRUE (waitFor ([&] { return window.keyResults.size () == 1; }));
	EXPECT_EQ (window.keyResults[0], kResultFalse);

	// Without a click, the host's keys come through the host: one step each.
	moveOutOfTheEditor ();
	ASSERT_TRUE (focusBackWithTheHost ());
	moveTo (layout ().knobs.at (kLPCutId).getCenter ());
	tapForHost (Key::Up);
	EXPECT_TRUE (waitFor ([&] { return count (EditKind::Perform, kLPCutId) == 2; }));
	window.runFor (std::chrono::milliseconds (100));
	EXPECT_EQ (count (EditKind::Perform, kLPCutId), 2u);
	EXPECT_EQ (window.keyResults.back (), kResultTrue);
}

TEST_F (EditorInputTest, ATooltipShowsAfterTheRestAndGoesOnAnyInput)
{
	const VSTGUI::CPoint knob = layout ().knobs.at (kLPCutId).getCenter ();
	const std::pair<const char*, std::function<void ()>> inputs[] = {
	    {"a move off the knob", [&] { moveTo (VSTGUI::CPoint (360, 250)); }},
	    {"a key", [&] { input->tap (Key::Left); }},
	    {"the wheel", [&] { input->click (4); }},
	    {"a click", [&] { input->click (); }},
	};
	int nudge = 0;
	for (const auto& [what, end] : inputs)
	{
		// The frame counts the rest in ticks of its timer: given here at once.
		moveTo (VSTGUI::CPoint (knob.x + ++nudge, knob.y));
		EXPECT_EQ (tooltipPixels (), 0) << what;
		window.tickViewTimers (VSTGUI::CFrame::kTooltipDelayTicks);
		ASSERT_TRUE (waitFor ([&] { return tooltipPixels () > 1000; })) << what;
		if (nudge == 1)
		{
			EXPECT_TRUE (window.capture ().writePng (outputPath ("editor-tooltip.png")));
		}
		end ();
		EXPECT_TRUE (waitFor ([&] { return tooltipPixels () == 0; })) << what;
		input->sync ();
		window.runFor (std::chrono::milliseconds (60));
	}
}

} // namespace
