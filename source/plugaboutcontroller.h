// SPDX-License-Identifier: GPL-3.0-or-later
// The about view's controller: shows the version line in a text label while
// an on/off button is on. The editor creates one for each view that names
// "AboutController" as its sub-controller and destroys it with that view.
#pragma once

#include "version.h"

#include "vstgui/lib/controls/cbuttons.h"
#include "vstgui/lib/controls/ctextlabel.h"
#include "vstgui/uidescription/icontroller.h"

#include <cmath>
#include <string>
#include <utility>

namespace Steinberg {
namespace Vst {

/** ControllerType: the edit controller that creates it; it is never called. */
template <typename ControllerType>
class PlugAboutController : public VSTGUI::IController, public VSTGUI::ViewListenerAdapter
{
public:
	/** format: the plug-in format the version line names ("VST3", "LV2"). */
	explicit PlugAboutController (std::string format = "VST3") : formatText (std::move (format)) {}

	/** Main thread. Stops listening to the views it still knows, whichever
	    goes first: this object or its views. */
	~PlugAboutController () override
	{
		if (infoLabel)
			viewWillDelete (infoLabel);
		if (aboutButton)
			viewWillDelete (aboutButton);
	}

	/** Main thread: the button was switched. */
	void valueChanged (VSTGUI::CControl* control) override
	{
		if (!aboutButton || control != aboutButton)
			return;
		std::string text;
		const float value = aboutButton->getValue ();
		if (value != 0.f && !std::isnan (value))
			text = versionText + ", " + formatText + " " + platformText;
		// The texts are ASCII, and so already UTF-8.
		if (infoLabel)
			infoLabel->setText (text);
	}

	/** Main thread, while the editor builds the views of the about part. */
	VSTGUI::CView* verifyView (VSTGUI::CView* view, const VSTGUI::UIAttributes& /*attributes*/,
	                           const VSTGUI::IUIDescription* /*description*/) override
	{
		if (auto label = dynamic_cast<VSTGUI::CTextLabel*> (view))
		{
			// A later label replaces an earlier one: stop listening to that
			// one, so that it cannot call this object after its end.
			if (infoLabel)
				viewWillDelete (infoLabel);
			infoLabel = label;
			infoLabel->registerViewListener (this);
			infoLabel->setText ("");
		}
		if (auto button = dynamic_cast<VSTGUI::COnOffButton*> (view))
		{
			if (aboutButton)
				viewWillDelete (aboutButton);
			aboutButton = button;
			aboutButton->registerControlListener (this);
			aboutButton->registerViewListener (this);
			valueChanged (aboutButton);
		}
		return view;
	}

	/** Main thread: a view announces its end. */
	void viewWillDelete (VSTGUI::CView* view) override
	{
		if (view == infoLabel)
		{
			infoLabel->unregisterViewListener (this);
			infoLabel = nullptr;
		}
		if (view == aboutButton)
		{
			aboutButton->unregisterControlListener (this);
			aboutButton->unregisterViewListener (this);
			aboutButton = nullptr;
		}
	}

private:
	VSTGUI::COnOffButton* aboutButton {nullptr};
	VSTGUI::CTextLabel* infoLabel {nullptr};
	std::string formatText;
	std::string versionText {KALIRO_VERSION_TEXT};
	std::string platformText {KALIRO_BUNDLE_ARCH};
};

} // namespace Vst
} // namespace Steinberg
