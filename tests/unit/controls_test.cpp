// SPDX-License-Identifier: GPL-3.0-or-later
// The UI layer's controls as the user handles them: knob drags in every knob
// mode, fine steps, wheel, double click, and the on/off button.
#include "vstgui/lib/cframe.h"
#include "vstgui/lib/controls/cbuttons.h"
#include "vstgui/lib/controls/cknob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace VSTGUI;

namespace {

/** Records what a control tells its listener. */
struct Recorder : IControlListener
{
	std::vector<std::string> calls;
	std::vector<float> values;

	void valueChanged (CControl* control) override
	{
		calls.push_back ("change");
		values.push_back (control->getValue ());
	}
	void controlBeginEdit (CControl*) override { calls.push_back ("begin"); }
	void controlEndEdit (CControl*) override { calls.push_back ("end"); }
};

struct KnobModeEditor : VSTGUIEditorInterface
{
	int32_t mode = kLinearMode;
	int32_t getKnobMode () const override { return mode; }
};

/** A 64 x 64 knob at the origin of a frame, in the given knob mode. */
class KnobTest : public ::testing::Test
{
protected:
	void SetUp () override
	{
		frame = new CFrame (CRect (0, 0, 100, 100), &editor);
		frame->attached (nullptr); // a root without a window
		knob = new CKnob (CRect (0, 0, 64, 64), &recorder, 3);
		knob->setZoomFactor (10.f);
		knob->setValue (0.5f);
		frame->addView (knob);
	}
	void TearDown () override { frame->close (); }

	CMouseEventResult down (CCoord x, CCoord y, int32_t buttons = kLButton)
	{
		CPoint where (x, y);
		return knob->onMouseDown (where, buttons);
	}
	void move (CCoord x, CCoord y, int32_t buttons = kLButton)
	{
		CPoint where (x, y);
		knob->onMouseMoved (where, buttons);
	}
	void up ()
	{
		CPoint where;
		knob->onMouseUp (where, kLButton);
	}

	KnobModeEditor editor;
	Recorder recorder;
	CFrame* frame = nullptr;
	CKnob* knob = nullptr;
};

TEST_F (KnobTest, LinearDragIsOneGestureWithMovingValues)
{
	EXPECT_EQ (down (32, 40), kMouseEventHandled);
	move (32, 30); // 10 px up
	move (42, 30); // and 10 px right
	up ();
	EXPECT_EQ (recorder.calls, (std::vector<std::string> {"begin", "change", "change", "end"}));
	ASSERT_EQ (recorder.values.size (), 2u);
	EXPECT_NEAR (recorder.values[0], 0.5f + 10.f / 200.f, 1e-6);
	EXPECT_NEAR (recorder.values[1], 0.5f + 20.f / 200.f, 1e-6);
	EXPECT_FALSE (knob->isEditing ());
}

TEST_F (KnobTest, ShiftDragsFinerAndSwitchingContinuesFromThere)
{
	down (32, 40, kLButton | kShift);
	move (32, 30, kLButton | kShift); // 10 px at a tenth of the speed
	EXPECT_NEAR (knob->getValue (), 0.5f + 10.f / 2000.f, 1e-6);
	move (32, 20, kLButton); // Shift released: normal speed from here
	EXPECT_NEAR (knob->getValue (), 0.5f + 10.f / 2000.f, 1e-6);
	move (32, 10, kLButton);
	EXPECT_NEAR (knob->getValue (), 0.5f + 10.f / 2000.f + 10.f / 200.f, 1e-6);
	up ();
}

TEST_F (KnobTest, ValueStaysInRange)
{
	down (32, 40);
	move (32, -400);
	EXPECT_EQ (knob->getValue (), 1.f);
	move (32, 600);
	EXPECT_EQ (knob->getValue (), 0.f);
	up ();
}

TEST_F (KnobTest, CircularModesFollowTheAngle)
{
	// Start angle 135 degrees (lower left), 270 degrees clockwise to the lower right.
	struct Case
	{
		const char* what;
		int32_t mode;
		CPoint press, drag;
		float expected;
	};
	const Case cases[] = {
	    {"circular: left of the centre", kCircularMode, {0, 32}, {0, 32}, 1.f / 6.f},
	    {"circular: above the centre", kCircularMode, {20, 40}, {32, 0}, 0.5f},
	    {"circular: gap, left half goes to the start", kCircularMode, {20, 40}, {31, 64}, 0.f},
	    {"circular: gap, right half goes to the end", kCircularMode, {20, 40}, {33, 64}, 1.f},
	    {"relative: no jump, a quarter turn back", kRelativCircularMode, {32, 0}, {0, 32}, 0.5f - 1.f / 3.f},
	};
	for (const auto& c : cases)
	{
		editor.mode = c.mode;
		knob->setValue (0.5f);
		down (c.press.x, c.press.y);
		move (c.drag.x, c.drag.y);
		up ();
		EXPECT_NEAR (knob->getValue (), c.expected, 1e-5) << c.what;
	}
}

TEST_F (KnobTest, WheelStepsAreGesturesOfTheirOwn)
{
	knob->setWheelInc (0.1f);
	const CPoint where (32, 32);
	EXPECT_TRUE (knob->onWheel (where, kMouseWheelAxisY, 1.f, 0));
	EXPECT_NEAR (knob->getValue (), 0.6f, 1e-6);
	EXPECT_TRUE (knob->onWheel (where, kMouseWheelAxisY, -1.f, kShift));
	EXPECT_NEAR (knob->getValue (), 0.59f, 1e-6);
	EXPECT_EQ (recorder.calls, (std::vector<std::string> {"begin", "change", "end", "begin", "change", "end"}));

	// At the end of the range nothing changes and nothing is sent.
	knob->setValue (1.f);
	recorder.calls.clear ();
	knob->onWheel (where, kMouseWheelAxisY, 1.f, 0);
	EXPECT_TRUE (recorder.calls.empty ());
}

TEST_F (KnobTest, DoubleClickReturnsToTheDefault)
{
	knob->setDefaultValue (0.75f);
	knob->setValue (0.2f);
	EXPECT_EQ (down (32, 32, kLButton | kDoubleClick), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
	EXPECT_EQ (knob->getValue (), 0.75f);
	EXPECT_EQ (recorder.calls, (std::vector<std::string> {"begin", "change", "end"}));
	EXPECT_FALSE (knob->isEditing ());
}

TEST_F (KnobTest, OnlyTheLeftButtonDrags)
{
	EXPECT_EQ (down (32, 40, kRButton), kMouseEventNotHandled);
	EXPECT_TRUE (recorder.calls.empty ());
}

TEST (OnOffButton, EveryClickTogglesInOneGesture)
{
	Recorder recorder;
	auto* button = new COnOffButton (CRect (0, 0, 40, 20), &recorder);
	CPoint where (5, 5);
	button->onMouseDown (where, kLButton);
	EXPECT_EQ (button->getValue (), 1.f);
	button->onMouseDown (where, kLButton);
	EXPECT_EQ (button->getValue (), 0.f);
	EXPECT_EQ (recorder.calls,
	           (std::vector<std::string> {"begin", "change", "end", "begin", "change", "end"}));
	button->forget ();
}

TEST (Control, ListenersMayLeaveWhileCalled)
{
	// A registered listener that unregisters another one during the call:
	// the other one is not called any more.
	struct Leaving : IControlListener
	{
		CControl* control = nullptr;
		IControlListener* other = nullptr;
		void valueChanged (CControl*) override { control->unregisterControlListener (other); }
	};
	Recorder primary, removed;
	auto* button = new COnOffButton (CRect (0, 0, 40, 20), &primary);
	Leaving leaving;
	leaving.control = button;
	leaving.other = &removed;
	button->registerControlListener (&leaving);
	button->registerControlListener (&removed);
	button->valueChanged ();
	EXPECT_EQ (primary.calls.size (), 1u);
	EXPECT_TRUE (removed.calls.empty ());
	button->forget ();
}

TEST (Control, KeepsValuesInRangeButLetsNotANumberThrough)
{
	auto* button = new COnOffButton (CRect (0, 0, 40, 20));
	button->setValue (3.f);
	EXPECT_EQ (button->getValue (), 1.f);
	button->setValue (-1.f);
	EXPECT_EQ (button->getValue (), 0.f);
	button->setValue (NAN);
	EXPECT_TRUE (std::isnan (button->getValue ()));
	button->forget ();
}

} // namespace
