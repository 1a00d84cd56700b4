// SPDX-License-Identifier: GPL-3.0-or-later
#include "presetcontroller.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Steinberg {
namespace Vst {

using namespace VSTGUI;

PresetController::PresetController (EditController* editController, std::filesystem::path folder)
: controller (editController), userFolder (std::move (folder))
{
}

PresetController::~PresetController ()
{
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
		if (item >= 0 && item < static_cast<int> (menuEntries.size ()) && menuEntries[static_cast<size_t> (item)] >= 0)
			choose (menuEntries[static_cast<size_t> (item)]);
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
	// The user's files as they are now; the chosen entry is found again by name.
	const auto& entries = presets.entries ();
	const bool hadChoice = chosen >= 0 && chosen < static_cast<int> (entries.size ());
	const PresetEntry previous = hadChoice ? entries[static_cast<size_t> (chosen)] : PresetEntry {};
	presets.readUserFolder (userFolder);
	chosen = -1;
	for (int index = 0; hadChoice && index < static_cast<int> (presets.entries ().size ()); ++index)
	{
		const PresetEntry& entry = presets.entries ()[static_cast<size_t> (index)];
		if (entry.name == previous.name && entry.file == previous.file)
			chosen = index;
	}
	fillMenu ();
}

void PresetController::onOptionMenuPostPopup (COptionMenu*) {}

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
	const auto& entries = presets.entries ();
	const int present = presentEntry ();
	int presentItem = -1;
	add ("Factory presets", CMenuItem::kTitle, -1);
	bool userHeading = false;
	for (int index = 0; index < static_cast<int> (entries.size ()); ++index)
	{
		if (entries[static_cast<size_t> (index)].kind != PresetEntry::Kind::factory && !userHeading)
		{
			add ({}, CMenuItem::kSeparator, -1);
			add ("Your presets", CMenuItem::kTitle, -1);
			userHeading = true;
		}
		if (index == present)
			presentItem = menu->getNbEntries ();
		add ({}, CMenuItem::kNoFlags, index);
		describeItem (menu->getNbEntries () - 1, present);
	}
	if (!userHeading)
	{
		add ({}, CMenuItem::kSeparator, -1);
		add ("Your presets", CMenuItem::kTitle, -1);
		add ("None saved yet", CMenuItem::kDisabled, -1);
	}
	menu->setCurrent (presentItem >= 0 ? presentItem : 0);
	menu->invalid ();
}

} // namespace Vst
} // namespace Steinberg
