// SPDX-License-Identifier: GPL-3.0-or-later
#include "presetcontroller.h"

#include "presetfile.h"

#include "vstgui/lib/utf8text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

namespace Steinberg {
namespace Vst {

using namespace VSTGUI;

namespace fs = std::filesystem;

namespace {

constexpr const char* kOpenQuote = "\xe2\x80\x9c";
constexpr const char* kCloseQuote = "\xe2\x80\x9d";

std::string quotedName (const std::string& name) { return kOpenQuote + name + kCloseQuote; }

} // namespace

PresetController::PresetController (EditController* editController, fs::path folder, VST3Editor* owner)
: controller (editController), editor (owner), userFolder (std::move (folder))
{
	if (editor)
		editor->addIdleListener (this);
}

PresetController::~PresetController ()
{
	if (editor)
		editor->removeIdleListener (this);
	leave (menu);
	leave (previousButton);
	leave (nextButton);
}

void PresetController::leave (CControl* control)
{
	if (!control)
		return;
	control->unregisterViewListener (this);
	if (control->getListener () == this)
		control->setListener (nullptr);
	if (control == menu)
	{
		menu->unregisterOptionMenuListener (this);
		menu->setValueToStringFunction2 ({});
		menu = nullptr;
	}
	if (control == previousButton)
		previousButton = nullptr;
	if (control == nextButton)
		nextButton = nullptr;
}

PresetValues PresetController::currentValues () const
{
	PresetValues values {};
	for (ParamID id = 0; id < static_cast<ParamID> (kPresetParameterCount); ++id)
		values[id] = controller->getParamNormalized (id);
	return values;
}

int PresetController::presentEntry () const { return presets.matching (currentValues (), chosen); }

std::string PresetController::displayText ()
{
	// Why a choice changed nothing, until something changes.
	if (!refusal.empty ())
	{
		if (currentValues () == refusedAt)
			return refusal;
		refusal.clear ();
	}
	const int entry = presentEntry ();
	return entry >= 0 ? presets.entries ()[static_cast<size_t> (entry)].name : kCustomName;
}

bool PresetController::choose (int entryIndex)
{
	if (entryIndex < 0 || entryIndex >= static_cast<int> (presets.entries ().size ()))
		return false;
	const PresetFileReading reading = presets.load (entryIndex);
	if (menu)
		menu->invalid ();
	if (!reading.ok)
	{
		const PresetEntry& entry = presets.entries ()[static_cast<size_t> (entryIndex)];
		refusal = "\xe2\x80\x9c" + entry.name + "\xe2\x80\x9d " + reading.problem;
		refusedAt = currentValues ();
		return false;
	}
	refusal.clear ();
	chosen = entryIndex;
	// One gesture per parameter, grouped for hosts that undo groups at once.
	controller->startGroupEdit ();
	for (ParamID id = 0; id < static_cast<ParamID> (kPresetParameterCount); ++id)
	{
		controller->beginEdit (id);
		controller->setParamNormalized (id, reading.values[id]);
		controller->performEdit (id, controller->getParamNormalized (id));
		controller->endEdit (id);
	}
	controller->finishGroupEdit ();
	return true;
}

void PresetController::step (int direction)
{
	// Files are read as they are stepped to; a refused one is passed over.
	const int present = presentEntry ();
	int from = present >= 0 ? present : chosen;
	for (size_t tries = 0; tries < presets.entries ().size (); ++tries)
	{
		const int next = presets.step (from, direction);
		if (next < 0)
			return;
		presets.read (next, 1);
		if (presets.entries ()[static_cast<size_t> (next)].kind != PresetEntry::Kind::refused)
		{
			choose (next);
			return;
		}
		from = next;
	}
}

int32_t PresetController::getTagForName (UTF8StringPtr name, int32_t registeredTag) const
{
	if (name && std::strcmp (name, kMenuTagName) == 0)
		return kMenuTag;
	if (name && std::strcmp (name, kPreviousTagName) == 0)
		return kPreviousTag;
	if (name && std::strcmp (name, kNextTagName) == 0)
		return kNextTag;
	return registeredTag;
}

CView* PresetController::verifyView (CView* view, const UIAttributes&, const IUIDescription*)
{
	auto control = dynamic_cast<CControl*> (view);
	if (!control)
		return view;
	// A later control of a kind replaces an earlier one, which is let go.
	if (auto found = dynamic_cast<COptionMenu*> (control); found && control->getTag () == kMenuTag)
	{
		leave (menu);
		menu = found;
		menu->registerViewListener (this);
		menu->registerOptionMenuListener (this);
		menu->setValueToStringFunction2 ([this] (float, std::string& text, CParamDisplay*) {
			text = displayText ();
			return true;
		});
		fillMenu ();
	}
	else if (auto button = dynamic_cast<CTextButton*> (control); button && control->getTag () == kPreviousTag)
	{
		leave (previousButton);
		previousButton = button;
		previousButton->registerViewListener (this);
	}
	else if (button && control->getTag () == kNextTag)
	{
		leave (nextButton);
		nextButton = button;
		nextButton->registerViewListener (this);
	}
	return view;
}

void PresetController::valueChanged (CControl* control)
{
	if (!control)
		return;
	if (control == menu)
	{
		const int item = menu->getCurrentIndex ();
		const int entry = item >= 0 && item < static_cast<int> (menuEntries.size ())
		                      ? menuEntries[static_cast<size_t> (item)]
		                      : kNoEntry;
		const Question question = pending;
		pending = {};
		if (entry >= 0)
			choose (entry);
		else if (entry == kSaveItem)
			beginSaving ();
		else if (const int present = presentEntry (); entry == kDeleteItem && present >= 0)
		{
			pending = {Question::Kind::remove, presets.entries ()[static_cast<size_t> (present)].name, present};
			ask ();
		}
		else if (entry == kConfirmItem && question.kind == Question::Kind::replace)
			savePreset (question.name, true);
		else if (entry == kConfirmItem && question.kind == Question::Kind::remove)
			deletePreset (question.entry);
		if (pending.kind == Question::Kind::none)
			fillMenu ();
	}
	// Buttons act as they are pressed.
	else if (control == previousButton && previousButton->isPressed ())
		step (-1);
	else if (control == nextButton && nextButton->isPressed ())
		step (1);
}

void PresetController::viewWillDelete (CView* view)
{
	if (view == menu || view == previousButton || view == nextButton)
		leave (static_cast<CControl*> (view));
}

void PresetController::onOptionMenuPrePopup (COptionMenu* opening)
{
	if (opening != menu)
		return;
	if (pending.kind == Question::Kind::none)
		relist ();
	fillMenu ();
}

void PresetController::relist ()
{
	// The user's files as they are now; the chosen entry is found again by name.
	const auto& entries = presets.entries ();
	const bool hadChoice = chosen >= 0 && chosen < static_cast<int> (entries.size ());
	const PresetEntry previous = hadChoice ? entries[static_cast<size_t> (chosen)] : PresetEntry {};
	presets.readUserFolder (userFolder);
	listed = true;
	chosen = -1;
	for (int index = 0; hadChoice && index < static_cast<int> (presets.entries ().size ()); ++index)
	{
		const PresetEntry& entry = presets.entries ()[static_cast<size_t> (index)];
		if (entry.name == previous.name && entry.file == previous.file)
			chosen = index;
	}
}

bool PresetController::refreshUserPresets ()
{
	// An open list keeps its rows until it closes.
	if (menu && menu->getOpenList ())
		return false;
	// Before the first listing every file would be new: none is taken as
	// the host's latest.
	const bool firstListing = !listed;
	std::vector<fs::path> known;
	for (const PresetEntry& entry : presets.entries ())
		if (entry.kind != PresetEntry::Kind::factory)
			known.push_back (entry.file);
	relist ();
	// A preset the host has just saved holds the values it was saved with:
	// the new files are read now, the others as they are needed.
	const PresetValues values = currentValues ();
	for (int index = 0; !firstListing && index < static_cast<int> (presets.entries ().size ()); ++index)
	{
		if (std::find (known.begin (), known.end (), presets.entries ()[static_cast<size_t> (index)].file) != known.end ())
			continue;
		presets.read (index, 1);
		if (presets.entries ()[static_cast<size_t> (index)].kind == PresetEntry::Kind::user &&
		    presets.matching (values, index) == index)
			chosen = index;
	}
	fillMenu ();
	return true;
}

bool PresetController::readSomeUnread ()
{
	int read = 0;
	const auto& entries = presets.entries ();
	for (int index = 0; index < static_cast<int> (entries.size ()) && read < kFilesPerTick; ++index)
		if (entries[static_cast<size_t> (index)].kind == PresetEntry::Kind::unread)
		{
			presets.read (index, 1);
			++read;
		}
	return read > 0;
}

fs::file_time_type PresetController::folderTime (bool& exists) const
{
	std::error_code error;
	const fs::file_time_type time = fs::last_write_time (userFolder, error);
	exists = !error;
	return error ? fs::file_time_type {} : time;
}

void PresetController::onEditorIdle ()
{
	if (menu && menu->getOpenList ())
		return; // an open list keeps its rows until it closes
	bool changed = false;
	// The folder's time changes when a file is saved into it or taken out:
	// one look at it now and then.
	if (idleTicks++ % kFolderCheckTicks == 0 && !userFolder.empty ())
	{
		bool exists = false;
		const fs::file_time_type modified = folderTime (exists);
		if (!folderKnown || exists != folderExisted || modified != folderModified)
		{
			refreshUserPresets ();
			folderKnown = true;
			folderExisted = exists;
			folderModified = modified;
			changed = true;
		}
	}
	// Values that came from the host (a project, a preset it loaded): the
	// selector names their preset.
	const PresetValues values = currentValues ();
	changed = changed || values != shownValues;
	shownValues = values;
	// Values of none of the presets read so far: a few more files each
	// tick, so that the editor never stalls on a full folder.
	if (presentEntry () < 0)
		changed = readSomeUnread () || changed;
	if (changed && menu)
		menu->invalid ();
}

std::string PresetController::nameProblem (const std::string& name)
{
	if (name.empty ())
		return "a preset needs a name";
	if (name.size () > kMaxNameLength)
		return "is too long for a name";
	if (VSTGUI::validUtf8 (name) != name)
		return "is not valid text";
	// Names that every system takes as a file of this folder.
	for (const unsigned char c : name)
		if (c < 0x20 || c == 0x7F)
			return "holds a control character";
	for (const char c : std::string ("/\\:*?\"<>|"))
		if (name.find (c) != std::string::npos)
			return std::string ("holds ") + kOpenQuote + c + kCloseQuote + ", which no file name may";
	if (name.front () == ' ' || name.back () == ' ' || name.back () == '.' || name.front () == '.')
		return "cannot begin or end with a space or a dot";
	std::string stem = name.substr (0, name.find ('.'));
	std::transform (stem.begin (), stem.end (), stem.begin (),
	                [] (char c) { return c >= 'a' && c <= 'z' ? static_cast<char> (c - 'a' + 'A') : c; });
	for (const char* reserved : {"CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
	                             "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"})
		if (stem == reserved)
			return "is a name Windows keeps for a device";
	return {};
}

fs::path PresetController::presetPath (const std::string& name) const
{
	return userFolder / fs::u8path (name + ".vstpreset");
}

void PresetController::refuse (const std::string& why)
{
	refusal = why;
	refusedAt = currentValues ();
	if (menu)
		menu->invalid ();
}

bool PresetController::beginSaving ()
{
	if (!menu)
		return false;
	return menu->openTextField ({}, [this] (const std::string& text, CParamDisplay*) {
		savePreset (text);
		return true;
	});
}

bool PresetController::savePreset (const std::string& typed, bool replace)
{
	const std::string name = VSTGUI::validUtf8 (typed);
	if (const std::string problem = nameProblem (typed); !problem.empty ())
	{
		refuse (typed.empty () ? "Not saved: " + problem : "Not saved: " + quotedName (name) + " " + problem);
		return false;
	}
	const fs::path file = presetPath (name);
	// Nothing but a plain file of the folder itself.
	if (userFolder.empty () || file.parent_path () != userFolder)
	{
		refuse ("Not saved: there is no preset folder");
		return false;
	}
	std::error_code error;
	if (fs::exists (file, error) && !replace)
	{
		pending = {Question::Kind::replace, name, -1};
		ask ();
		return false;
	}
	const std::vector<unsigned char> bytes = presetFileBytes (presetState (currentValues ()));
	fs::create_directories (userFolder, error);
	std::ofstream stream (file, std::ios::binary | std::ios::trunc);
	stream.write (reinterpret_cast<const char*> (bytes.data ()), static_cast<std::streamsize> (bytes.size ()));
	stream.close ();
	if (bytes.empty () || !stream)
	{
		refuse ("Not saved: " + quotedName (name) + " could not be written");
		return false;
	}
	refusal.clear ();
	refreshUserPresets ();
	for (int index = 0; index < static_cast<int> (presets.entries ().size ()); ++index)
		if (presets.entries ()[static_cast<size_t> (index)].file == file)
		{
			presets.load (index); // read again: a file replaced may keep its time and size
			chosen = index;
		}
	if (menu)
		menu->invalid ();
	return true;
}

bool PresetController::deletePreset (int entryIndex)
{
	if (entryIndex < 0 || entryIndex >= static_cast<int> (presets.entries ().size ()))
		return false;
	const PresetEntry entry = presets.entries ()[static_cast<size_t> (entryIndex)];
	if (entry.kind == PresetEntry::Kind::factory)
		return false;
	std::error_code error;
	if (!fs::remove (entry.file, error))
	{
		refuse ("Not deleted: " + quotedName (entry.name) + " could not be removed");
		return false;
	}
	if (chosen == entryIndex)
		chosen = -1;
	refreshUserPresets ();
	if (menu)
		menu->invalid ();
	return true;
}

void PresetController::ask ()
{
	if (!menu)
		return;
	// The question stands until it is answered or the menu closes.
	if (menu->getOpenList ())
		menu->closePopup ();
	menu->popup ();
}

void PresetController::onOptionMenuPostPopup (COptionMenu* closed)
{
	// A question closed without its answer (or a new one opened) ends here.
	if (closed != menu || menu->getOpenList () || pending.kind == Question::Kind::none)
		return;
	pending = {};
	fillMenu ();
}

void PresetController::onOptionMenuRowsShown (COptionMenu* shown, int32_t first, int32_t count)
{
	if (shown != menu)
		return;
	const int32_t end = std::min (first + count, static_cast<int32_t> (menuEntries.size ()));
	for (int32_t item = std::max (first, 0); item < end; ++item)
		if (const int entry = menuEntries[static_cast<size_t> (item)]; entry >= 0)
			presets.read (entry, 1);
	const int present = presentEntry ();
	for (int32_t item = std::max (first, 0); item < end; ++item)
		describeItem (item, present);
}

void PresetController::describeItem (int32_t item, int present)
{
	CMenuItem* menuItem = menu ? menu->getEntry (item) : nullptr;
	const int index = item < static_cast<int32_t> (menuEntries.size ()) ? menuEntries[static_cast<size_t> (item)] : -1;
	if (!menuItem || index < 0)
		return;
	const PresetEntry& entry = presets.entries ()[static_cast<size_t> (index)];
	if (entry.kind == PresetEntry::Kind::refused)
	{
		menuItem->setTitle (entry.name + " \xe2\x80\x94 " + entry.note);
		menuItem->setFlags (CMenuItem::kDisabled);
	}
	else
	{
		menuItem->setTitle (entry.name);
		menuItem->setFlags (index == present ? CMenuItem::kChecked : CMenuItem::kNoFlags);
	}
}

void PresetController::fillMenu ()
{
	if (!menu)
		return;
	menu->removeAllEntry ();
	menuEntries.clear ();
	auto add = [this] (const std::string& title, int32_t flags, int entry) {
		menu->addEntry (title, flags);
		menuEntries.push_back (entry);
	};
	if (pending.kind != Question::Kind::none)
	{
		const bool replace = pending.kind == Question::Kind::replace;
		add ((replace ? "Replace " : "Delete ") + quotedName (pending.name) + "?", CMenuItem::kTitle, kNoEntry);
		add (replace ? "Replace" : "Delete", CMenuItem::kNoFlags, kConfirmItem);
		add ("Cancel", CMenuItem::kNoFlags, kCancelItem);
		menu->setCurrent (2);
		menu->invalid ();
		return;
	}
	const auto& entries = presets.entries ();
	const int present = presentEntry ();
	int presentItem = -1;
	// What can be done first, the presets after it, so that the list's end
	// is the last preset.
	add (kSaveTitle, userFolder.empty () ? CMenuItem::kDisabled : CMenuItem::kNoFlags, kSaveItem);
	// The user's preset that is shown now can go.
	if (present >= 0 && entries[static_cast<size_t> (present)].kind == PresetEntry::Kind::user)
		add ("Delete " + quotedName (entries[static_cast<size_t> (present)].name) + "\xe2\x80\xa6", CMenuItem::kNoFlags,
		     kDeleteItem);
	add ({}, CMenuItem::kSeparator, kNoEntry);
	const int32_t headingItem = menu->getNbEntries ();
	add ("Factory presets", CMenuItem::kTitle, kNoEntry);
	bool userHeading = false;
	for (int index = 0; index < static_cast<int> (entries.size ()); ++index)
	{
		if (entries[static_cast<size_t> (index)].kind != PresetEntry::Kind::factory && !userHeading)
		{
			add ({}, CMenuItem::kSeparator, kNoEntry);
			add ("Your presets", CMenuItem::kTitle, kNoEntry);
			userHeading = true;
		}
		if (index == present)
			presentItem = menu->getNbEntries ();
		add ({}, CMenuItem::kNoFlags, index);
		describeItem (menu->getNbEntries () - 1, present);
	}
	if (!userHeading)
	{
		add ({}, CMenuItem::kSeparator, kNoEntry);
		add ("Your presets", CMenuItem::kTitle, kNoEntry);
		add ("None saved yet", CMenuItem::kDisabled, kNoEntry);
	}
	menu->setCurrent (presentItem >= 0 ? presentItem : headingItem);
	menu->invalid ();
}

} // namespace Vst
} // namespace Steinberg
