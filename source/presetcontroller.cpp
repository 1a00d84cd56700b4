// SPDX-License-Identifier: GPL-3.0-or-later
#include "presetcontroller.h"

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
	const auto& entries = presets.entries ();
	if (entryIndex < 0 || entryIndex >= static_cast<int> (entries.size ()))
		return false;
	const PresetEntry& entry = entries[static_cast<size_t> (entryIndex)];
	const PresetFileReading reading = presets.load (entry);
	if (menu)
		menu->invalid ();
	if (!reading.ok)
	{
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
	const int present = presentEntry ();
	const int next = presets.step (present >= 0 ? present : chosen, direction);
	if (next >= 0)
		choose (next);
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
		if (entry.kind == previous.kind && entry.name == previous.name)
			chosen = index;
	}
	fillMenu ();
}

void PresetController::onOptionMenuPostPopup (COptionMenu*) {}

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
		const PresetEntry& entry = entries[static_cast<size_t> (index)];
		if (entry.kind != PresetEntry::Kind::factory && !userHeading)
		{
			add ({}, CMenuItem::kSeparator, -1);
			add ("Your presets", CMenuItem::kTitle, -1);
			userHeading = true;
		}
		if (index == present)
			presentItem = menu->getNbEntries ();
		if (entry.kind == PresetEntry::Kind::refused)
			add (entry.name + " \xe2\x80\x94 " + entry.note, CMenuItem::kDisabled, index);
		else
			add (entry.name, index == present ? CMenuItem::kChecked : CMenuItem::kNoFlags, index);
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
