// SPDX-License-Identifier: GPL-3.0-or-later
// The frame without a window: typing a value into the text field over a
// value display, where keys go, the scale between window and views, the
// views centred in a window off their aspect, tooltips (driven by the
// frame's timer ticks), and closing while a field is open. The window's own side is tested through
// the bundle.
#include "vstgui/lib/cframe.h"
#include "vstgui/lib/controls/cbuttons.h"
#include "vstgui/lib/controls/cknob.h"
#include "vstgui/lib/controls/cparamdisplay.h"
#include "vstgui/lib/controls/ctextedit.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace VSTGUI;

namespace {

VstKeyCode character (char32_t c)
{
	VstKeyCode key;
	key.character = static_cast<int32_t> (c);
	return key;
}

VstKeyCode virtualKey (uint8_t virt, uint8_t modifier = 0)
{
	VstKeyCode key;
	key.virt = virt;
	key.modifier = modifier;
	return key;
}

struct Listener : IControlListener
{
	std::vector<std::string> calls;
	void valueChanged (CControl*) override { calls.push_back ("change"); }
	void controlBeginEdit (CControl*) override { calls.push_back ("begin"); }
	void controlEndEdit (CControl*) override { calls.push_back ("end"); }
};

/** A frame of 200 x 100 with a value display in a container, a knob and a switch. */
class FrameTest : public ::testing::Test
{
protected:
	void SetUp () override
	{
		frame = new CFrame (CRect (0, 0, 200, 100), nullptr);
		auto* panel = new CViewContainer (CRect (100, 0, 200, 100));
		display = new CParamDisplay (CRect (10, 60, 90, 80));
		display->setValueToStringFunction2 ([] (float value, std::string& text, CParamDisplay*) {
			text = std::to_string (static_cast<int> (value * 100)) + " %";
			return true;
		});
		display->setValue (0.25f);
		display->setTextInputFunction ([this] (const std::string& text, CParamDisplay*) {
			entered.push_back (text);
			return accept;
		});
		knob = new CKnob (CRect (10, 0, 74, 64), &listener);
		button = new COnOffButton (CRect (0, 0, 40, 20), &listener);
		panel->addView (display);
		panel->addView (knob);
		frame->addView (panel);
		frame->addView (button);
		frame->attached (nullptr); // a root without a window
	}
	void TearDown () override
	{
		if (frame)
			frame->close ();
	}

	void click (CCoord x, CCoord y)
	{
		CPoint where (x, y);
		frame->platformOnMouseDown (where, kLButton);
		frame->platformOnMouseUp (where, kLButton);
	}
	void type (const std::u32string& text)
	{
		for (char32_t c : text)
			frame->onKeyDown (character (c));
	}
	CTextEdit* openField ()
	{
		click (150, 70);
		return display->getTextEdit ();
	}

	CFrame* frame = nullptr;
	CParamDisplay* display = nullptr;
	CKnob* knob = nullptr;
	COnOffButton* button = nullptr;
	Listener listener;
	std::vector<std::string> entered;
	bool accept = true;
};

TEST_F (FrameTest, AClickOnAValueDisplayOpensAFieldOverItWithTheKeys)
{
	CTextEdit* field = openField ();
	ASSERT_NE (field, nullptr);
	EXPECT_EQ (field->getParentView (), frame);
	EXPECT_EQ (frame->getView (frame->getNbViews () - 1), field); // drawn over everything
	EXPECT_EQ (field->getFrameRect (), display->getFrameRect ());
	EXPECT_EQ (frame->getFocusView (), field);
	EXPECT_EQ (field->getText (), "25 %");
	EXPECT_TRUE (field->isAllSelected ());

	type (U"2.5");
	EXPECT_EQ (field->getText (), "2.5");
	frame->onKeyDown (virtualKey (VKEY_BACK));
	type (U"75");
	EXPECT_EQ (field->getText (), "2.75");
	EXPECT_TRUE (entered.empty ());
	EXPECT_TRUE (frame->onKeyDown (virtualKey (VKEY_RETURN)));
	EXPECT_EQ (entered, (std::vector<std::string> {"2.75"}));
	// Closed, and the keys are free again.
	EXPECT_EQ (display->getTextEdit (), nullptr);
	EXPECT_EQ (frame->getFocusView (), nullptr);
	EXPECT_EQ (frame->getNbViews (), 2u);
	// Typing text is no edit gesture of the display's own.
	EXPECT_TRUE (listener.calls.empty ());
}

TEST_F (FrameTest, WhatEndsAFieldWithoutAnEntry)
{
	struct Case
	{
		const char* what;
		std::function<void ()> end;
	};
	const Case cases[] = {
	    {"Escape", [&] { frame->onKeyDown (virtualKey (VKEY_ESCAPE)); }},
	    {"a click elsewhere", [&] { click (20, 10); }},
	    {"the window losing the focus", [&] { frame->platformOnFocusLost (); }},
	    {"Enter on the unchanged text", [&] {
		     frame->onKeyDown (virtualKey (VKEY_END));
		     frame->onKeyDown (virtualKey (VKEY_RETURN));
	     }},
	};
	for (const auto& c : cases)
	{
		ASSERT_NE (openField (), nullptr) << c.what;
		if (std::string (c.what) != "Enter on the unchanged text")
			type (U"99");
		c.end ();
		EXPECT_EQ (display->getTextEdit (), nullptr) << c.what;
		EXPECT_EQ (frame->getFocusView (), nullptr) << c.what;
		EXPECT_EQ (frame->getNbViews (), 2u) << c.what;
	}
	EXPECT_TRUE (entered.empty ());
	// The click elsewhere went on to the switch under it.
	EXPECT_EQ (button->getValue (), 1.f);
}

TEST_F (FrameTest, FieldEditsByCharacterNotByte)
{
	CTextEdit* field = openField ();
	type (U"5\u00b5s");
	EXPECT_EQ (field->getText (), "5\u00b5s");
	frame->onKeyDown (virtualKey (VKEY_LEFT));
	frame->onKeyDown (virtualKey (VKEY_BACK)); // the two bytes of the micro sign
	EXPECT_EQ (field->getText (), "5s");
	frame->onKeyDown (virtualKey (VKEY_HOME));
	frame->onKeyDown (virtualKey (VKEY_DELETE));
	EXPECT_EQ (field->getText (), "s");
	EXPECT_EQ (field->getCursorPosition (), 0u);
	// Control characters and key commands are not typed.
	frame->onKeyDown (character (0x7f));
	VstKeyCode command = character ('a');
	command.modifier = MODIFIER_CONTROL;
	EXPECT_FALSE (frame->onKeyDown (command));
	EXPECT_EQ (field->getText (), "s");
	frame->onKeyDown (virtualKey (VKEY_ESCAPE));
}

TEST_F (FrameTest, ClosingWhileTypingEntersNothing)
{
	ASSERT_NE (openField (), nullptr);
	type (U"12");
	frame->close ();
	frame = nullptr;
	EXPECT_TRUE (entered.empty ());
}

TEST_F (FrameTest, KeysGoToTheViewUnderTheMouse)
{
	knob->setValue (0.5f);
	knob->setWheelInc (0.1f);
	// The mouse elsewhere, or outside: nobody takes the key.
	CPoint overSwitch (20, 10);
	frame->platformOnMouseMoved (overSwitch, 0);
	EXPECT_FALSE (frame->onKeyDown (virtualKey (VKEY_UP)));
	CPoint overKnob (142, 32); // inside the panel
	frame->platformOnMouseMoved (overKnob, 0);
	frame->platformOnMouseExited ();
	EXPECT_FALSE (frame->onKeyDown (virtualKey (VKEY_UP)));
	frame->platformOnMouseMoved (overKnob, 0);
	EXPECT_TRUE (frame->onKeyDown (virtualKey (VKEY_UP)));
	EXPECT_NEAR (knob->getValue (), 0.6f, 1e-6);
	knob->endBurst ();
}

TEST_F (FrameTest, EscapeCancelsADrag)
{
	knob->setValue (0.5f);
	// Circular mode (no editor to say otherwise): the knob follows the angle.
	CPoint where (142, 10);
	frame->platformOnMouseDown (where, kLButton);
	CPoint left (115, 32);
	frame->platformOnMouseMoved (left, kLButton);
	ASSERT_NE (knob->getValue (), 0.5f);
	EXPECT_TRUE (frame->onKeyDown (virtualKey (VKEY_ESCAPE)));
	EXPECT_EQ (knob->getValue (), 0.5f);
	EXPECT_EQ (listener.calls.back (), "end");
	// The rest of the drag goes nowhere.
	frame->platformOnMouseMoved (left, kLButton);
	EXPECT_EQ (knob->getValue (), 0.5f);
	frame->platformOnMouseUp (where, kLButton);
}

TEST_F (FrameTest, WindowPointsAreScaledToTheViews)
{
	frame->setScaleFactor (2.5);
	// The switch at (0, 0, 40, 20) covers the window's (0, 0, 100, 50).
	CPoint inside (95, 45);
	frame->platformOnMouseDown (inside, kLButton);
	EXPECT_EQ (button->getValue (), 1.f);
	CPoint outside (105, 45);
	frame->platformOnMouseDown (outside, kLButton);
	EXPECT_EQ (button->getValue (), 1.f);
	CPoint where;
	ASSERT_TRUE (frame->getCurrentMouseLocation (where));
	EXPECT_EQ (where, CPoint (42, 18));
}

TEST_F (FrameTest, AWindowOffTheViewsAspectCentresThem)
{
	struct Case
	{
		CPoint window;
		double scale;
		CPoint offset;
	};
	// The views are 200 x 100.
	const Case cases[] = {
	    {{400, 100}, 1, {100, 0}}, {{200, 300}, 1, {0, 100}}, {{501, 250}, 2.5, {0, 0}}, {{601, 251}, 2.5, {50, 0}},
	    {{100, 100}, 0.5, {0, 25}}, {{50, 50}, 1, {0, 0}}, // too small: the top left part
	};
	for (const auto& c : cases)
	{
		frame->setScaleFactor (c.scale);
		ASSERT_TRUE (frame->setWindowSize (c.window));
		EXPECT_EQ (frame->getContentOffset (), c.offset) << c.window.x << " x " << c.window.y;
		// The switch's middle, (20, 10) in the views, where the window shows it.
		CPoint onSwitch (c.offset.x + 20 * c.scale, c.offset.y + 10 * c.scale);
		const float before = button->getValue ();
		frame->platformOnMouseDown (onSwitch, kLButton);
		frame->platformOnMouseUp (onSwitch, kLButton);
		EXPECT_NE (button->getValue (), before) << c.window.x << " x " << c.window.y;
		CPoint where;
		ASSERT_TRUE (frame->getCurrentMouseLocation (where));
		EXPECT_NEAR (where.x, 20, 1e-9);
		EXPECT_NEAR (where.y, 10, 1e-9);
	}
	// A click in the margin reaches no view.
	frame->setScaleFactor (1);
	frame->setWindowSize (CPoint (400, 100));
	const float before = button->getValue ();
	CPoint margin (50, 10);
	frame->platformOnMouseDown (margin, kLButton);
	frame->platformOnMouseUp (margin, kLButton);
	EXPECT_EQ (button->getValue (), before);
}

TEST_F (FrameTest, ATooltipShowsAfterThePointerRestsAndGoesOnAnyInput)
{
	knob->setTooltipText ("Knob: 0 \u2013 1");
	CPoint overKnob (142, 32);
	auto restOnKnob = [&] {
		// A move that the frame sees as one: from the switch onto the knob.
		CPoint away (20, 10);
		frame->platformOnMouseMoved (away, 0);
		frame->platformOnMouseMoved (overKnob, 0);
		for (uint32_t tick = 0; tick < CFrame::kTooltipDelayTicks; ++tick)
			frame->platformOnTimer ();
		return frame->getShownTooltip ();
	};

	// Not before the rest is over; every move starts it anew.
	frame->platformOnMouseMoved (overKnob, 0);
	for (uint32_t tick = 0; tick + 1 < CFrame::kTooltipDelayTicks; ++tick)
		frame->platformOnTimer ();
	EXPECT_EQ (frame->getShownTooltip (), "");
	CPoint nearby (143, 32);
	frame->platformOnMouseMoved (nearby, 0);
	frame->platformOnTimer ();
	EXPECT_EQ (frame->getShownTooltip (), "");
	EXPECT_EQ (restOnKnob (), "Knob: 0 \u2013 1");
	// Moves over the same view keep it.
	frame->platformOnMouseMoved (nearby, 0);
	EXPECT_EQ (frame->getShownTooltip (), "Knob: 0 \u2013 1");

	CPoint overSwitch (20, 10);
	const std::pair<const char*, std::function<void ()>> inputs[] = {
	    {"a move off the view", [&] { frame->platformOnMouseMoved (overSwitch, 0); }},
	    {"leaving the window", [&] { frame->platformOnMouseExited (); }},
	    {"a click", [&] {
		     frame->platformOnMouseDown (overKnob, kLButton);
		     frame->platformOnMouseUp (overKnob, kLButton);
	     }},
	    {"the wheel", [&] {
		     frame->platformOnMouseWheel (overKnob, kMouseWheelAxisY, 1.f, 0);
		     knob->endBurst ();
	     }},
	    {"a key", [&] { frame->platformOnKeyDown (virtualKey (VKEY_LEFT)); }},
	};
	for (const auto& [what, input] : inputs)
	{
		ASSERT_EQ (restOnKnob (), "Knob: 0 \u2013 1") << what;
		input ();
		EXPECT_EQ (frame->getShownTooltip (), "") << what;
		// Gone until the pointer rests anew.
		for (uint32_t tick = 0; tick < 2 * CFrame::kTooltipDelayTicks; ++tick)
			frame->platformOnTimer ();
		EXPECT_EQ (frame->getShownTooltip (), "") << what;
	}

	// A view without a tooltip shows none; nor does a drag.
	frame->platformOnMouseMoved (overSwitch, 0);
	for (uint32_t tick = 0; tick < 2 * CFrame::kTooltipDelayTicks; ++tick)
		frame->platformOnTimer ();
	EXPECT_EQ (frame->getShownTooltip (), "");
	frame->platformOnMouseMoved (overKnob, kLButton);
	for (uint32_t tick = 0; tick < 2 * CFrame::kTooltipDelayTicks; ++tick)
		frame->platformOnTimer ();
	EXPECT_EQ (frame->getShownTooltip (), "");
}

} // namespace
