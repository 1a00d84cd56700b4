// SPDX-License-Identifier: GPL-3.0-or-later
// The preset selector's controller: shows the present preset's name ("Custom"
// once a parameter has moved away from it), steps to the previous and next
// preset, and fills the menu with the factory presets and the user's own
// files when it opens, reading a file only once its row shows. Choosing a preset sets the seven sound parameters as
// edits of the user's (Bypass stays as it is), so that the processor, the
// host's automation and its undo follow. The editor creates one for each
// view that names "PresetController" as its sub-controller and destroys it
// with that view. Everything here runs on the main thread.
#pragma once

#include "presetlibrary.h"

#include "vstgui/lib/controls/cbuttons.h"
#include "vstgui/lib/controls/coptionmenu.h"
#include "vstgui/uidescription/icontroller.h"

#include "public.sdk/source/vst/vsteditcontroller.h"

#include <filesystem>
#include <string>
#include <vector>

namespace Steinberg {
namespace Vst {

class PresetController : public VSTGUI::IController,
                         public VSTGUI::ViewListenerAdapter,
                         public VSTGUI::IOptionMenuListener
{
public:
	/** The text shown while the parameters match no preset. */
	static constexpr const char* kCustomName = "Custom";
	/** The control tags of the selector's part, by the names the description gives them. */
	static constexpr const char* kMenuTagName = "Preset";
	static constexpr const char* kPreviousTagName = "PresetPrevious";
	static constexpr const char* kNextTagName = "PresetNext";
	enum Tag : int32_t
	{
		kMenuTag = 1,
		kPreviousTag,
		kNextTag,
	};

	/** userFolder: where the user's presets are read from when the menu opens. */
	PresetController (EditController* controller, std::filesystem::path userFolder);
	/** Leaves the views it still knows, whichever goes first: this object or its views. */
	~PresetController () override;

	/** What the selector shows: the present preset's name, "Custom", or why
	    the last choice was refused ("“x” is damaged: ..."). */
	std::string displayText ();
	/** Sets the preset of an entry of the library, as one edit per parameter.
	    A file that is no usable preset (any more) changes nothing: the
	    selector says why. */
	bool choose (int entryIndex);
	/** The previous (-1) or next (1) preset, wrapping around. */
	void step (int direction);
	const PresetLibrary& library () const { return presets; }

	//--- IController
	int32_t getTagForName (VSTGUI::UTF8StringPtr name, int32_t registeredTag) const override;
	VSTGUI::CView* verifyView (VSTGUI::CView* view, const VSTGUI::UIAttributes& attributes,
	                           const VSTGUI::IUIDescription* description) override;
	void valueChanged (VSTGUI::CControl* control) override;
	//--- IViewListener
	void viewWillDelete (VSTGUI::CView* view) override;
	//--- IOptionMenuListener
	void onOptionMenuPrePopup (VSTGUI::COptionMenu* menu) override;
	void onOptionMenuPostPopup (VSTGUI::COptionMenu* menu) override;
	void onOptionMenuRowsShown (VSTGUI::COptionMenu* menu, int32_t first, int32_t count) override;

private:
	PresetValues currentValues () const;
	/** The library's entry the parameters match, the last chosen one first. */
	int presentEntry () const;
	void fillMenu ();
	/** The menu item's title and flags from its library entry as it is now. */
	void describeItem (int32_t item, int present);
	void leave (VSTGUI::CControl* control);

	EditController* controller;
	std::filesystem::path userFolder;
	PresetLibrary presets;
	VSTGUI::COptionMenu* menu {nullptr};
	VSTGUI::CTextButton* previousButton {nullptr};
	VSTGUI::CTextButton* nextButton {nullptr};
	int chosen {-1};           // the entry chosen last
	std::string refusal;       // why the last choice changed nothing
	PresetValues refusedAt {}; // the values then: the note goes once they change
	std::vector<int> menuEntries; // library entry of each menu item, -1 for headings and lines
};

} // namespace Vst
} // namespace Steinberg
