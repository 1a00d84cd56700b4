// SPDX-License-Identifier: GPL-3.0-or-later
// The option menu and its list drawn in the frame, and the text button: what
// the mouse and the keys choose, the one gesture a choice makes, and a list
// that never outlives its menu.
#include "vstgui/lib/cframe.h"
#include "vstgui/lib/controls/cbuttons.h"
#include "vstgui/lib/controls/coptionmenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VSTGUI;

namespace {

// Logs each listener callback as a string in arrival order, so tests can compare whole sequences
// of edit gestures and popup events.
struct Recorder : IControlListener, IOptionMenuListener
{
	std::vector<std::string> calls;
	void valueChanged (CControl* control) override
	{
		// The menu's value is the chosen entry index, so "change 5" means entry 5.
		calls.push_back ("change " + std::to_string (static_cast<int> (control->getValue ())));
	}
	void controlBeginEdit (CControl*) override { calls.push_back ("begin"); }
	void controlEndEdit (CControl*) override { calls.push_back ("end"); }
	void onOptionMenuPrePopup (COptionMenu*) override { calls.push_back ("opening"); }
	void onOptionMenuPostPopup (COptionMenu*) override { calls.push_back ("closed"); }
};

// Builds a key code from only a virtual key.
VstKeyCode key (uint8_t virt)
{
	VstKeyCode code;
	code.virt = virt;
	return code;
}

/** A 720 x 280 frame without a window, a menu near its top holding a
    heading, 20 entries, a disabled one and a line. */
class OptionMenuTest : public ::testing::Test
{
protected:
	// Entries are heading 0, entries 1 to 20, separator 21 and disabled 22: 23 entries in all,
	// with 3 current. The menu uses tag 5.
	void SetUp () override
	{
		frame = new CFrame (CRect (0, 0, 720, 280), nullptr);
		frame->attached (nullptr);
		menu = new COptionMenu (CRect (200, 10, 440, 38), &recorder, 5);
		menu->setFont (CFontDesc ("DejaVu Sans", 11));
		menu->registerOptionMenuListener (&recorder);
		menu->addEntry ("Heading", CMenuItem::kTitle); // 0
		for (int i = 1; i <= 20; ++i)
			menu->addEntry ("Entry " + std::to_string (i)); // 1 .. 20
		menu->addSeparator ();                               // 21
		menu->addEntry ("Refused", CMenuItem::kDisabled);   // 22
		menu->setCurrent (3);
		frame->addView (menu);
	}
	void TearDown () override
	{
		// Some tests close the frame themselves and set it to null.
		if (frame)
			frame->close ();
	}

	// Clicks the menu's centre. The frame must report the press handled without wanting move or up
	// events; the list the menu then holds is returned.
	COptionMenuList* open ()
	{
		CPoint where = menu->getViewSize ().getCenter ();
		EXPECT_EQ (frame->onMouseDown (where, kLButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
		return menu->getOpenList ();
	}
	/** The middle of the list's row of an entry that is shown. */
	CPoint rowOf (const COptionMenuList& list, int32_t index)
	{
		const CRect& box = list.getBox ();
		// Row centre = box top + 4 + (index − first visible + 0.5) · row height. This only hits
		// rows currently shown.
		return CPoint (box.getCenter ().x,
		               box.top + 4 + (index - list.getFirstVisible () + 0.5) * list.getRowHeight ());
	}
	void click (CPoint where)
	{
		frame->onMouseDown (where, kLButton);
		frame->onMouseUp (where, kLButton);
	}

	CFrame* frame = nullptr;
	COptionMenu* menu = nullptr;
	Recorder recorder;
};

// The list must report "opening", sit below the menu within a 4-pixel margin of the frame, show
// fewer rows than its 23 entries but at least 6, and highlight the current entry 3. A second popup
// while open must fail.
TEST_F (OptionMenuTest, OpensBelowTheMenuWithThePresentEntryAndTheKeys)
{
	COptionMenuList* list = open ();
	ASSERT_NE (list, nullptr);
	EXPECT_EQ (frame->getFocusView (), list);
	EXPECT_EQ (recorder.calls, (std::vector<std::string> {"opening"}));
	// Below the menu, inside the frame; too many entries: some rows, scrolled.
	EXPECT_GE (list->getBox ().top, menu->getViewSize ().bottom);
	EXPECT_LE (list->getBox ().bottom, 280 - 4);
	EXPECT_GE (list->getBox ().left, 4);
	EXPECT_LT (list->getVisibleRows (), menu->getNbEntries ());
	EXPECT_GE (list->getVisibleRows (), 6);
	EXPECT_EQ (list->getHighlighted (), 3);
	EXPECT_EQ (menu->popup (), false) << "open already";
}

TEST_F (OptionMenuTest, AClickOnAnEntryChoosesItAsOneGesture)
{
	COptionMenuList* list = open ();
	ASSERT_NE (list, nullptr);
	recorder.calls.clear ();
	click (rowOf (*list, 5));
	EXPECT_EQ (menu->getOpenList (), nullptr);
	EXPECT_EQ (frame->getFocusView (), nullptr);
	EXPECT_EQ (frame->getNbViews (), 1u) << "the list is gone from the frame";
	// Begin, change and end bracket the choice before "closed". The list leaves the frame, leaving
	// only the menu.
	EXPECT_EQ (recorder.calls, (std::vector<std::string> {"begin", "change 5", "end", "closed"}));
	EXPECT_EQ (menu->getCurrentIndex (), 5);
	EXPECT_EQ (menu->getDisplayText (), "Entry 5");
}

TEST_F (OptionMenuTest, HeadingsLinesAndDisabledEntriesAreNotChosen)
{
	COptionMenuList* list = open ();
	ASSERT_NE (list, nullptr);
	recorder.calls.clear ();
	click (rowOf (*list, 0)); // the heading
	ASSERT_EQ (menu->getOpenList (), list) << "still open";
	EXPECT_TRUE (recorder.calls.empty ());
	// Heading 0, separator 21 and disabled 22 are refused even when chosen directly. End then
	// lands on 20, Home on 1, and Up from 1 stays at 1.
	for (int32_t index : {0, 21, 22})
		EXPECT_FALSE (menu->chooseEntry (index)) << index;
	EXPECT_TRUE (recorder.calls.empty ());
	// The keys pass over them too.
	list->onKeyDown (key (VKEY_END));
	EXPECT_EQ (list->getHighlighted (), 20);
	list->onKeyDown (key (VKEY_HOME));
	EXPECT_EQ (list->getHighlighted (), 1);
	list->onKeyDown (key (VKEY_UP));
	EXPECT_EQ (list->getHighlighted (), 1);
}

TEST_F (OptionMenuTest, KeysMoveScrollAndChoose)
{
	COptionMenuList* list = open ();
	ASSERT_NE (list, nullptr);
	const int32_t rows = list->getVisibleRows ();
	// Keys go through the frame and reach the list because it holds focus; from 3, 15 downs reach
	// 18. PageUp then moves back by one page of visible rows.
	for (int i = 0; i < 15; ++i)
		frame->onKeyDown (key (VKEY_DOWN));
	EXPECT_EQ (list->getHighlighted (), 18);
	// The highlighted entry is always shown.
	EXPECT_GE (18, list->getFirstVisible ());
	EXPECT_LT (18, list->getFirstVisible () + rows);
	frame->onKeyDown (key (VKEY_PAGEUP));
	EXPECT_EQ (list->getHighlighted (), 18 - rows);
	recorder.calls.clear ();
	frame->onKeyDown (key (VKEY_RETURN));
	EXPECT_EQ (menu->getOpenList (), nullptr);
	EXPECT_EQ (menu->getCurrentIndex (), 18 - rows);
	// Return produces begin, change, end and closed.
	EXPECT_EQ (recorder.calls.size (), 4u);
}

TEST_F (OptionMenuTest, EscapeAClickBesideOrLosingTheKeysCloseWithoutAChoice)
{
	// The list is reopened for each closer in turn. Each closer must emit only "closed" and leave
	// entry 3 current.
	const std::vector<std::function<void ()>> closers = {
	    [&] { frame->onKeyDown (key (VKEY_ESCAPE)); },
	    [&] { click (CPoint (700, 270)); },
	    [&] { frame->platformOnFocusLost (); },
	    [&] { menu->closePopup (); },
	};
	for (size_t i = 0; i < closers.size (); ++i)
	{
		ASSERT_NE (open (), nullptr) << i;
		recorder.calls.clear ();
		closers[i] ();
		EXPECT_EQ (menu->getOpenList (), nullptr) << i;
		EXPECT_EQ (frame->getNbViews (), 1u) << i;
		EXPECT_EQ (recorder.calls, (std::vector<std::string> {"closed"})) << i;
		EXPECT_EQ (menu->getCurrentIndex (), 3) << i;
	}
}

TEST_F (OptionMenuTest, TheWheelScrollsWithinTheEntries)
{
	COptionMenuList* list = open ();
	ASSERT_NE (list, nullptr);
	const CPoint inside = list->getBox ().getCenter ();
	// Forty steps are more than enough to reach either end. A downward scroll stops when the last
	// page is shown, at 23 − visible rows.
	for (int i = 0; i < 40; ++i)
		frame->onWheel (inside, kMouseWheelAxisY, -1.f, 0);
	EXPECT_EQ (list->getFirstVisible (), menu->getNbEntries () - list->getVisibleRows ());
	for (int i = 0; i < 40; ++i)
		frame->onWheel (inside, kMouseWheelAxisY, 1.f, 0);
	EXPECT_EQ (list->getFirstVisible (), 0);
	// A row now shows the entry that lies there.
	frame->onWheel (inside, kMouseWheelAxisY, -1.f, 0);
	// rowOf reads the first visible entry, so this checks that hit-testing follows the scroll.
	EXPECT_EQ (list->entryAt (rowOf (*list, 4)), 4);
}

TEST_F (OptionMenuTest, AMenuTakenAwayTakesItsListAlong)
{
	ASSERT_NE (open (), nullptr);
	recorder.calls.clear ();
	// remember keeps the menu alive through removeView. The final forget releases it, and menu is
	// set to null since the frame no longer holds it.
	menu->remember ();
	frame->removeView (menu);
	EXPECT_EQ (menu->getOpenList (), nullptr);
	EXPECT_EQ (frame->getNbViews (), 0u);
	EXPECT_EQ (frame->getFocusView (), nullptr);
	EXPECT_EQ (recorder.calls, (std::vector<std::string> {"closed"}));
	menu->forget ();
	menu = nullptr;
}

TEST_F (OptionMenuTest, ClosingTheFrameWithTheListOpenChoosesNothing)
{
	ASSERT_NE (open (), nullptr);
	recorder.calls.clear ();
	frame->close ();
	// Set to null so TearDown does not close the frame again.
	frame = nullptr;
	EXPECT_EQ (recorder.calls, (std::vector<std::string> {"closed"}));
}

TEST_F (OptionMenuTest, AnEmptyMenuOrOneWithoutAFrameDoesNotOpen)
{
	// A menu never added to a frame refuses to pop up even with an entry. After removeAllEntry,
	// the fixture's menu also refuses and shows no text.
	auto* loose = new COptionMenu (CRect (0, 0, 100, 20));
	loose->addEntry ("one");
	EXPECT_FALSE (loose->popup ());
	loose->forget ();
	menu->removeAllEntry ();
	EXPECT_FALSE (menu->popup ());
	EXPECT_EQ (menu->getDisplayText (), "");
}

TEST (TextButton, APressIsOneGestureFromDownToUp)
{
	Recorder recorder;
	auto* button = new CTextButton (CRect (0, 0, 24, 24), &recorder, 2, "next");
	CPoint where (5, 5);
	EXPECT_EQ (button->onMouseDown (where, kLButton), kMouseEventHandled);
	EXPECT_TRUE (button->isPressed ());
	EXPECT_EQ (button->onMouseUp (where, kLButton), kMouseEventHandled);
	EXPECT_FALSE (button->isPressed ());
	// A press is one gesture: begin, value 1 on down, value 0 on up, then end.
	EXPECT_EQ (recorder.calls, (std::vector<std::string> {"begin", "change 1", "change 0", "end"}));
	// Cancelled (Escape during the press): released all the same.
	recorder.calls.clear ();
	button->onMouseDown (where, kLButton);
	// A cancel during the press yields the same four calls, so the button ends released.
	button->onMouseCancel ();
	EXPECT_EQ (recorder.calls, (std::vector<std::string> {"begin", "change 1", "change 0", "end"}));
	// Other buttons do nothing.
	recorder.calls.clear ();
	EXPECT_EQ (button->onMouseDown (where, kRButton), kMouseEventNotHandled);
	EXPECT_TRUE (recorder.calls.empty ());
	// The button was never added to a frame, so this forget releases it.
	button->forget ();
}

} // namespace
