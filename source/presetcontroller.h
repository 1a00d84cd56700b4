// SPDX-License-Identifier: GPL-3.0-or-later
// The preset selector's controller: shows the present preset's name ("Custom"
// once a parameter has moved away from it), steps to the previous and next
// preset, and fills the menu with the factory presets and the user's own
// files when it opens, reading a file only once its row shows. Choosing a preset sets the seven sound parameters as
// edits of the user's (Bypass stays as it is), so that the processor, the
// host's automation and its undo follow. The name follows values that arrive
// from the host too (a project or a preset loaded there); on the editor's
// timer it watches the user's folder, so that a preset the host saves is
// named at once. The menu saves the present values as a preset of the
// user's, and deletes one, each behind a question where it would destroy a
// file. The editor creates one for each view that names "PresetController"
// as its sub-controller and destroys it with that view. Everything here runs
// on the main thread.
#pragma once

#include "presetlibrary.h"

#include "vstgui/lib/controls/cbuttons.h"
#include "vstgui/lib/controls/coptionmenu.h"
#include "vstgui/plugin-bindings/vst3editor.h"
#include "vstgui/uidescription/icontroller.h"

#include "public.sdk/source/vst/vsteditcontroller.h"

#include <filesystem>
#include <string>
#include <vector>

namespace Steinberg {
namespace Vst {

class PresetController : public VSTGUI::IController,
                         public VSTGUI::ViewListenerAdapter,
                         public VSTGUI::IOptionMenuListener,
                         public VSTGUI::IEditorIdleListener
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

	/** The menu's entries besides the presets. */
	static constexpr const char* kSaveTitle = "Save preset\xe2\x80\xa6";
	/** Folder checks on the editor's timer: one in this many ticks. */
	static constexpr int kFolderCheckTicks = 25;
	/** Files read on one tick of the editor's timer while the values match
	    none of the presets read so far. */
	static constexpr int kFilesPerTick = 8;
	/** Longest name a preset may have, in bytes of UTF-8. */
	static constexpr size_t kMaxNameLength = 120;

	/** userFolder: where the user's presets are read from and saved to.
	    editor: whose timer the folder is watched on (none: not watched). */
	PresetController (EditController* controller, std::filesystem::path userFolder,
	                  VSTGUI::VST3Editor* editor = nullptr);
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

	/** Lists the user's folder again and reads the files new since the
	    last listing: one that holds the present values is the one named.
	    False, doing nothing, while the menu's list is open. */
	bool refreshUserPresets ();
	/** Opens the field for a new preset's name over the selector. */
	bool beginSaving ();
	/** Saves the present values as name.vstpreset in the user's folder. A
	    name that is no file name, or one whose file exists and replace is
	    false, saves nothing: the selector says why, or the menu asks
	    whether to replace it. True when the file was written. */
	bool savePreset (const std::string& name, bool replace = false);
	/** Deletes the user's preset of an entry (asked first from the menu). */
	bool deletePreset (int entryIndex);
	/** Why name cannot be a preset's file name ("holds \"/\""), empty when it can. */
	static std::string nameProblem (const std::string& name);

	//--- IEditorIdleListener
	void onEditorIdle () override;
	void onEditorClosed () override { editor = nullptr; }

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
	/** Lists the user's folder again, keeping the chosen entry. */
	void relist ();
	/** Reads up to kFilesPerTick unread files; true when it read any. */
	bool readSomeUnread ();
	/** Shows why something changed nothing, until the values change. */
	void refuse (const std::string& why);
	/** Opens the menu with one question: do what pending holds? */
	void ask ();
	std::filesystem::path presetPath (const std::string& name) const;
	std::filesystem::file_time_type folderTime (bool& exists) const;

	/** What the menu asks before it destroys a file. */
	struct Question
	{
		enum class Kind
		{
			none,
			replace,
			remove,
		};
		Kind kind = Kind::none;
		std::string name;
		int entry = -1;
	};
	/** Menu items that are no preset. */
	enum MenuItem : int
	{
		kNoEntry = -1,
		kSaveItem = -2,
		kDeleteItem = -3,
		kConfirmItem = -4,
		kCancelItem = -5,
	};

	EditController* controller;
	VSTGUI::VST3Editor* editor;
	std::filesystem::path userFolder;
	PresetLibrary presets;
	VSTGUI::COptionMenu* menu {nullptr};
	VSTGUI::CTextButton* previousButton {nullptr};
	VSTGUI::CTextButton* nextButton {nullptr};
	int chosen {-1};           // the entry chosen last
	std::string refusal;       // why the last choice changed nothing
	PresetValues refusedAt {}; // the values then: the note goes once they change
	std::vector<int> menuEntries; // library entry of each menu item, or a MenuItem
	Question pending;             // asked in the menu now
	PresetValues shownValues {};  // the values when the selector was last drawn
	int idleTicks {0};
	bool listed {false};          // the user's folder has been listed once
	bool folderKnown {false};     // folderTime and folderExisted hold the last look
	bool folderExisted {false};
	std::filesystem::file_time_type folderModified {};
};

} // namespace Vst
} // namespace Steinberg
