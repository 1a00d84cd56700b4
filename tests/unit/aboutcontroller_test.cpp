// SPDX-License-Identifier: GPL-3.0-or-later
// The about view's controller: the version line while the button is on, and
// a teardown that never touches a destroyed view or controller, whatever
// goes first (the sanitizer builds catch any slip).
#include "plugaboutcontroller.h"

#include "vstgui/lib/cviewcontainer.h"
#include "vstgui/uidescription/uiattributes.h"

#include "moduleloader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace VSTGUI;

namespace Steinberg {
namespace Vst {
class PlugController;
} // namespace Vst
} // namespace Steinberg

namespace {

using AboutController = Steinberg::Vst::PlugAboutController<Steinberg::Vst::PlugController>;

const std::string kVersionLine = std::string ("1.1.0, VST3 ") + KALIRO_BUNDLE_ARCH;

void click (COnOffButton* button)
{
	CPoint where (1, 1);
	button->onMouseDown (where, kLButton);
}

/** A label and a button as the about part holds them. */
struct AboutPart
{
	CTextLabel* label = new CTextLabel (CRect (0, 0, 200, 16), "from the description");
	COnOffButton* button = new COnOffButton (CRect (0, 20, 36, 40));
	AboutController* controller = new AboutController;
	UIAttributes attributes;

	void verify (CView* view) { EXPECT_EQ (controller->verifyView (view, attributes, nullptr), view); }
	void verifyLabelThenButton ()
	{
		verify (label);
		verify (button);
	}
	~AboutPart ()
	{
		delete controller;
		if (label)
			label->forget ();
		if (button)
			button->forget ();
	}
};

TEST (AboutController, ShowsTheVersionLineWhileTheButtonIsOn)
{
	// The platform folder of the bundle as hosts of this platform know it:
	// "1.1.0, VST3 x86_64-win", 22 characters, on Windows.
	EXPECT_EQ (kVersionLine, "1.1.0, VST3 " + kaliro::host::platformFolder ());
	AboutPart part;
	part.verifyLabelThenButton ();
	EXPECT_EQ (part.label->getText (), "");
	click (part.button);
	EXPECT_EQ (part.label->getText (), kVersionLine);
	click (part.button);
	EXPECT_EQ (part.label->getText (), "");
}

TEST (AboutController, NamesTheFormatItIsMadeFor)
{
	// The LV2 build's editor: "1.1.0, LV2 x86_64-linux".
	AboutPart part;
	delete part.controller;
	part.controller = new AboutController ("LV2");
	part.verifyLabelThenButton ();
	click (part.button);
	EXPECT_EQ (part.label->getText (), std::string ("1.1.0, LV2 ") + KALIRO_BUNDLE_ARCH);
}

TEST (AboutController, ButtonAlreadyOnShowsTheLineAtOnce)
{
	AboutPart part;
	part.button->setValue (1.f);
	part.verifyLabelThenButton ();
	EXPECT_EQ (part.label->getText (), kVersionLine);
}

TEST (AboutController, ButtonBeforeLabelShowsFromTheNextSwitch)
{
	AboutPart part;
	part.button->setValue (1.f);
	part.verify (part.button);
	part.verify (part.label);
	EXPECT_EQ (part.label->getText (), "");
	click (part.button);
	click (part.button);
	EXPECT_EQ (part.label->getText (), kVersionLine);
}

TEST (AboutController, NotANumberCountsAsOff)
{
	AboutPart part;
	part.verifyLabelThenButton ();
	part.button->setValue (NAN);
	part.controller->valueChanged (part.button);
	EXPECT_EQ (part.label->getText (), "");
}

TEST (AboutController, OtherViewsAndControlsAreLeftAlone)
{
	AboutPart part;
	part.verifyLabelThenButton ();
	auto* container = new CViewContainer (CRect (0, 0, 10, 10));
	part.verify (container);
	auto* other = new COnOffButton (CRect (0, 0, 10, 10));
	other->setValue (1.f);
	part.controller->valueChanged (other);
	EXPECT_EQ (part.label->getText (), "");
	other->forget ();
	container->forget ();
}

TEST (AboutController, LastLabelAndButtonAreTheOnesUsed)
{
	AboutPart part;
	auto* earlierLabel = new CTextLabel (CRect (0, 0, 10, 10), "earlier");
	auto* earlierButton = new COnOffButton (CRect (0, 0, 10, 10));
	part.verify (earlierLabel);
	part.verify (earlierButton);
	part.verifyLabelThenButton ();
	click (part.button);
	EXPECT_EQ (part.label->getText (), kVersionLine);
	EXPECT_EQ (earlierLabel->getText (), "");
	click (earlierButton);
	EXPECT_EQ (part.label->getText (), kVersionLine);
	// The controller goes first; the earlier views must not call it later.
	delete part.controller;
	part.controller = nullptr;
	earlierLabel->forget ();
	earlierButton->forget ();
}

TEST (AboutController, TeardownInAnyOrder)
{
	enum Piece
	{
		kController,
		kLabel,
		kButton
	};
	std::vector<Piece> order {kController, kLabel, kButton};
	do
	{
		AboutPart part;
		part.verifyLabelThenButton ();
		for (Piece piece : order)
		{
			if (piece == kController)
			{
				delete part.controller;
				part.controller = nullptr;
			}
			else if (piece == kLabel)
			{
				part.label->forget ();
				part.label = nullptr;
				// The button switched afterwards must not write to the label.
				if (part.button && part.controller)
					click (part.button);
			}
			else
			{
				part.button->forget ();
				part.button = nullptr;
			}
		}
	} while (std::next_permutation (order.begin (), order.end ()));
}

} // namespace
