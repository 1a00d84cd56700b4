// SPDX-License-Identifier: GPL-3.0-or-later
// The preset selector's controller with the plug-in's controller: a chosen
// preset arrives at the host as one gesture per sound parameter, Bypass stays,
// the name gives way to "Custom" once a parameter moves, the user's files
// join the menu when it opens, and damaged or foreign ones change nothing.
#include "factorypresets.h"
#include "foldertime.h"
#include "hostobjects.h"
#include "paramids.h"
#include "plugcontroller.h"
#include "presetcontroller.h"
#include "presetfile.h"
#include "processorstate.h"
#include "vstpreset.h"

#include "vstgui/lib/cframe.h"
#include "vstgui/lib/controls/ctextedit.h"
#include "vstgui/uidescription/uiattributes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace VSTGUI;
namespace fs = std::filesystem;
using Edit = kaliro::host::ComponentHandler::Edit;
using EditKind = kaliro::host::ComponentHandler::EditKind;

using kaliro::test::moveFolderTime;

namespace {

VstKeyCode key (uint8_t virt)
{
	VstKeyCode code;
	code.virt = virt;
	return code;
}

class PresetSelectorTest : public ::testing::Test
{
protected:
	void SetUp () override
	{
		folder = fs::path (KALIRO_TEST_SCRATCH_DIR) / "selector" /
		         ::testing::UnitTest::GetInstance ()->current_test_info ()->name ();
		fs::remove_all (folder);
		controller->initialize (nullptr);
		controller->setComponentHandler (handler);

		selector = new PresetController (controller, folder);
		frame = new CFrame (CRect (0, 0, 720, 280), nullptr);
		frame->attached (nullptr);
		previous = make<CTextButton> (CRect (236, 16, 260, 40), PresetController::kPreviousTagName);
		menu = make<COptionMenu> (CRect (266, 14, 506, 42), PresetController::kMenuTagName);
		next = make<CTextButton> (CRect (512, 16, 536, 40), PresetController::kNextTagName);
	}
	void TearDown () override
	{
		if (frame)
			frame->close ();
		delete selector;
		controller->terminate ();
		controller->release ();
		handler->release ();
		fs::remove_all (folder);
	}

	/** A control of the selector's part, made as the UI description makes it. */
	template <typename Control>
	Control* make (const CRect& rect, const char* tagName)
	{
		auto* control = new Control (rect);
		control->setTag (selector->getTagForName (tagName, -1));
		control->setListener (selector);
		EXPECT_EQ (selector->verifyView (control, UIAttributes (), nullptr), control);
		frame->addView (control);
		return control;
	}

	void press (CTextButton* button)
	{
		CPoint where = button->getViewSize ().getCenter ();
		frame->onMouseDown (where, kLButton);
		frame->onMouseUp (where, kLButton);
	}
	/** Opens the menu and chooses the entry of that title, as a click does. */
	bool chooseInMenu (const std::string& title)
	{
		if (!menu->popup ())
			return false;
		const bool chosen = answer (title);
		menu->closePopup ();
		return chosen;
	}
	std::vector<std::string> menuTitles ()
	{
		std::vector<std::string> titles;
		for (int32_t i = 0; i < menu->getNbEntries (); ++i)
			titles.push_back (menu->getEntry (i)->getTitle ());
		return titles;
	}
	void writePreset (const std::string& name, const std::vector<unsigned char>& bytes)
	{
		fs::create_directories (folder);
		std::ofstream file (folder / (name + ".vstpreset"), std::ios::binary);
		file.write (reinterpret_cast<const char*> (bytes.data ()), static_cast<std::streamsize> (bytes.size ()));
	}
	std::vector<unsigned char> fileBytes (const fs::path& path)
	{
		std::ifstream file (path, std::ios::binary);
		return {std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char> ()};
	}
	void setState (const PresetValues& values)
	{
		kaliro::host::HostStream state;
		writeProcessorState (presetState (values), &state);
		state.seek (0, IBStream::kIBSeekSet, nullptr);
		ASSERT_EQ (controller->setComponentState (&state), kResultOk);
	}
	void setValues (const PresetValues& values)
	{
		for (ParamID id = 0; id < static_cast<ParamID> (kPresetParameterCount); ++id)
			controller->setParamNormalized (id, values[id]);
	}
	/** The editor's timer for as long as it takes to look at the folder once. */
	void idle ()
	{
		for (int tick = 0; tick < PresetController::kFolderCheckTicks; ++tick)
			selector->onEditorIdle ();
	}
	/** Chooses the entry of that title in the open list, as a click does. */
	bool answer (const std::string& title)
	{
		if (!menu->getOpenList ())
			return false;
		for (int32_t i = 0; i < menu->getNbEntries (); ++i)
			if (menu->getEntry (i)->getTitle () == title)
			{
				menu->getOpenList ()->choose (i);
				return true;
			}
		return false;
	}
	/** The edits a preset's values make: one gesture per sound parameter, in order. */
	static std::vector<Edit> gesturesOf (const PresetValues& values)
	{
		std::vector<Edit> edits;
		for (ParamID id = 0; id < static_cast<ParamID> (kPresetParameterCount); ++id)
		{
			edits.push_back ({EditKind::Begin, id, 0.0});
			edits.push_back ({EditKind::Perform, id, values[id]});
			edits.push_back ({EditKind::End, id, 0.0});
		}
		return edits;
	}
	void expectEdits (const std::vector<Edit>& expected)
	{
		ASSERT_EQ (handler->edits.size (), expected.size ());
		for (size_t i = 0; i < expected.size (); ++i)
		{
			EXPECT_EQ (handler->edits[i].kind, expected[i].kind) << i;
			EXPECT_EQ (handler->edits[i].id, expected[i].id) << i;
			if (expected[i].kind == EditKind::Perform)
			{
				EXPECT_EQ (handler->edits[i].value, expected[i].value) << i;
			}
		}
	}

	PlugController* controller = new PlugController;
	kaliro::host::ComponentHandler* handler = new kaliro::host::ComponentHandler;
	PresetController* selector = nullptr;
	CFrame* frame = nullptr;
	CTextButton* previous = nullptr;
	COptionMenu* menu = nullptr;
	CTextButton* next = nullptr;
	fs::path folder;
};

TEST_F (PresetSelectorTest, AChosenPresetIsOneGesturePerSoundParameterAndBypassStays)
{
	EXPECT_EQ (menu->getDisplayText (), "Default") << "the defaults are the preset of that name";
	controller->setParamNormalized (kBypassId, 1.0);
	const FactoryPreset& snare = factoryPresets ()[2];
	ASSERT_TRUE (chooseInMenu (snare.name));
	expectEdits (gesturesOf (snare.values));
	for (ParamID id = 0; id < static_cast<ParamID> (kPresetParameterCount); ++id)
		EXPECT_EQ (controller->getParamNormalized (id), snare.values[id]) << id;
	EXPECT_EQ (controller->getParamNormalized (kBypassId), 1.0);
	EXPECT_EQ (menu->getDisplayText (), snare.name);
	// Chosen again after a change: all of it again.
	handler->edits.clear ();
	controller->setParamNormalized (kMixId, 0.9);
	ASSERT_TRUE (chooseInMenu (snare.name));
	expectEdits (gesturesOf (snare.values));
}

TEST_F (PresetSelectorTest, CustomOnceAParameterMovesAwayAndTheNameWhenItComesBack)
{
	const FactoryPreset& vocal = factoryPresets ().front ();
	ASSERT_TRUE (chooseInMenu (vocal.name));
	for (ParamID id = 0; id < static_cast<ParamID> (kPresetParameterCount); ++id)
	{
		controller->setParamNormalized (id, vocal.values[id] > 0.5 ? 0.1 : 0.9); // as a knob's edit does
		EXPECT_EQ (menu->getDisplayText (), "Custom") << id;
		controller->setParamNormalized (id, vocal.values[id]);
		EXPECT_EQ (menu->getDisplayText (), vocal.name) << id;
	}
	// Bypass is not part of a preset.
	controller->setParamNormalized (kBypassId, 1.0);
	EXPECT_EQ (menu->getDisplayText (), vocal.name);
	// Values that a host restores (its own preset of the same values) show the name too.
	controller->setParamNormalized (kMixId, 0.9);
	ASSERT_EQ (menu->getDisplayText (), "Custom");
	kaliro::host::HostStream state;
	writeProcessorState (presetState (factoryPresets ()[2].values), &state);
	state.seek (0, IBStream::kIBSeekSet, nullptr);
	ASSERT_EQ (controller->setComponentState (&state), kResultOk);
	EXPECT_EQ (menu->getDisplayText (), factoryPresets ()[2].name);
}

TEST_F (PresetSelectorTest, PreviousAndNextStepThroughThePresetsAndWrapAround)
{
	const auto& presets = factoryPresets ();
	EXPECT_EQ (menu->getDisplayText (), presets[0].name) << "the defaults: Default";
	controller->setParamNormalized (kMixId, 0.99);
	press (next);
	EXPECT_EQ (menu->getDisplayText (), presets[0].name) << "from Custom: the first";
	expectEdits (gesturesOf (presets[0].values));
	press (next);
	EXPECT_EQ (menu->getDisplayText (), presets[1].name);
	press (previous);
	press (previous);
	EXPECT_EQ (menu->getDisplayText (), presets.back ().name);
	press (next);
	EXPECT_EQ (menu->getDisplayText (), presets[0].name);
	// From a preset changed since: its neighbour.
	controller->setParamNormalized (kMixId, 0.99);
	press (next);
	EXPECT_EQ (menu->getDisplayText (), presets[1].name);
}

TEST_F (PresetSelectorTest, TheUsersFilesJoinTheMenuAsItOpensAndBadOnesAreRefused)
{
	const PresetValues mine = {0.7, 0.33, 0.5, 0.6, 0.9, 0.2, 0.75};
	writePreset ("Mine", presetFileBytes (presetState (mine)));
	// Before the menu opens nothing is read.
	EXPECT_EQ (menuTitles ().back (), "None saved yet");
	const std::vector<unsigned char> whole = presetFileBytes (presetState (mine));
	writePreset ("Cut Short", std::vector<unsigned char> (whole.begin (), whole.begin () + 100));
	writePreset ("Other Plug-in", makePresetFile (FUID (1, 2, 3, 4), std::vector<unsigned char> (76, 0)));

	ASSERT_TRUE (chooseInMenu ("Mine"));
	expectEdits (gesturesOf (mine));
	EXPECT_EQ (menu->getDisplayText (), "Mine");
	// Before the presets: "Save preset…", "Delete “Mine”…" (the preset
	// shown is the user's) and a line.
	const size_t top = 3;
	const size_t factory = top + factoryPresets ().size ();
	// Opened again, it marks the present preset; the rows read as they
	// show, the last ones once the list goes to its end.
	ASSERT_TRUE (menu->popup ());
	EXPECT_TRUE (menu->getEntry (static_cast<int32_t> (factory + 4))->isChecked ());
	EXPECT_EQ (menu->getOpenList ()->getHighlighted (), static_cast<int32_t> (factory + 4));
	menu->getOpenList ()->onKeyDown (key (VKEY_END));
	const std::vector<std::string> titles = menuTitles ();
	ASSERT_EQ (titles.size (), 1 + factory + 2 + 3);
	EXPECT_EQ (titles[0], PresetController::kSaveTitle);
	EXPECT_EQ (titles[1], "Delete \xe2\x80\x9cMine\xe2\x80\x9d\xe2\x80\xa6");
	EXPECT_EQ (titles[top], "Factory presets");
	EXPECT_EQ (titles[factory + 2], "Your presets");
	EXPECT_EQ (titles[factory + 3],
	           "Cut Short \xe2\x80\x94 is damaged: it is cut short or its list of contents is broken");
	EXPECT_EQ (titles[factory + 4], "Mine");
	EXPECT_EQ (titles[factory + 5], "Other Plug-in \xe2\x80\x94 is a preset of another plug-in");
	EXPECT_FALSE (menu->getEntry (static_cast<int32_t> (factory + 3))->isEnabled ());
	EXPECT_FALSE (menu->getEntry (static_cast<int32_t> (factory + 5))->isEnabled ());
	EXPECT_EQ (menu->getOpenList ()->getHighlighted (), static_cast<int32_t> (factory + 4))
	    << "the last that can be chosen";

	// Refused entries cannot be chosen; nothing reaches the host.
	handler->edits.clear ();
	menu->getOpenList ()->choose (static_cast<int32_t> (factory + 3));
	EXPECT_NE (menu->getOpenList (), nullptr) << "still open";
	menu->closePopup ();
	EXPECT_FALSE (menu->chooseEntry (static_cast<int32_t> (factory + 5)));
	EXPECT_TRUE (handler->edits.empty ());

	// A file that went bad after the menu listed it: refused when chosen,
	// with the reason in the selector until something changes.
	controller->setParamNormalized (kMixId, 0.1);
	ASSERT_TRUE (menu->popup ());
	writePreset ("Mine", std::vector<unsigned char> (whole.begin (), whole.begin () + 60));
	handler->edits.clear ();
	ASSERT_TRUE (answer ("Mine")); // "Delete" is gone: the preset is not shown now
	EXPECT_TRUE (handler->edits.empty ());
	EXPECT_EQ (controller->getParamNormalized (kMixId), 0.1);
	EXPECT_EQ (menu->getDisplayText (),
	           "\xe2\x80\x9cMine\xe2\x80\x9d is damaged: it is cut short or its list of contents is broken");
	controller->setParamNormalized (kMixId, 0.2);
	EXPECT_EQ (menu->getDisplayText (), "Custom");
}

TEST_F (PresetSelectorTest, TheMenuReadsOnlyTheFilesOfTheRowsItShows)
{
	// Many files: the list opens with only the rows it shows read, and
	// reads the others as they come into view.
	for (int i = 0; i < 40; ++i)
		writePreset ("Plate " + std::to_string (100 + i), presetFileBytes (presetState ({0.7, 0.01 * i, 0.5, 0.6, 0.9, 0.2, 0.75})));
	ASSERT_TRUE (menu->popup ());
	const COptionMenuList* list = menu->getOpenList ();
	ASSERT_LT (list->getVisibleRows (), 40);
	auto unread = [&] {
		size_t count = 0;
		for (const PresetEntry& entry : selector->library ().entries ())
			count += entry.kind == PresetEntry::Kind::unread;
		return count;
	};
	const size_t factory = 2 + factoryPresets ().size (); // after "Save preset…" and a line
	const int32_t firstUserRow = static_cast<int32_t> (factory) + 3;
	EXPECT_EQ (unread (), 40u - static_cast<size_t> (std::max (0, list->getFirstVisible () + list->getVisibleRows () - firstUserRow)));
	menu->getOpenList ()->onKeyDown (key (VKEY_END));
	EXPECT_EQ (unread (), 40u - static_cast<size_t> (list->getVisibleRows ()));
	EXPECT_EQ (menuTitles ().back (), "Plate 139");
	menu->getOpenList ()->choose (menu->getNbEntries () - 1);
	EXPECT_NEAR (controller->getParamNormalized (kMixId), 0.39, 1e-12);
}

TEST_F (PresetSelectorTest, StatesFromTheHostShowTheirPresetAndTheFolderIsWatched)
{
	// A preset the host saved while the editor was closed: named once the
	// editor's timer has listed the folder, without the menu opening.
	const PresetValues hosts = {0.7, 0.41, 0.5, 0.6, 0.9, 0.2, 0.75};
	writePreset ("Host Saved", presetFileBytes (presetState (hosts)));
	setState (hosts);
	EXPECT_EQ (menu->getDisplayText (), "Custom") << "nothing read yet";
	selector->onEditorIdle ();
	EXPECT_EQ (menu->getDisplayText (), "Host Saved");
	setState (factoryPresets ()[3].values);
	EXPECT_EQ (menu->getDisplayText (), factoryPresets ()[3].name);

	// One saved while the editor is open: named at the next look at the folder.
	const PresetValues later = {0.6, 0.52, 0.4, 0.3, 0.8, 0.1, 0.7};
	setState (later);
	fs::file_time_type before = fs::last_write_time (folder);
	writePreset ("Later", presetFileBytes (presetState (later)));
	moveFolderTime (folder, before, 1);
	selector->onEditorIdle ();
	EXPECT_EQ (menu->getDisplayText (), "Custom") << "the folder is looked at now and then, not at every tick";
	idle ();
	EXPECT_EQ (menu->getDisplayText (), "Later");

	// The host saves the values of a factory preset under a name of its own:
	// the new file's name is shown.
	setState (factoryPresets ()[1].values);
	before = fs::last_write_time (folder);
	writePreset ("Also Vocal", presetFileBytes (presetState (factoryPresets ()[1].values)));
	moveFolderTime (folder, before, 1);
	idle ();
	EXPECT_EQ (menu->getDisplayText (), "Also Vocal");

	// A host that deletes it: the factory name again.
	before = fs::last_write_time (folder);
	fs::remove (folder / "Also Vocal.vstpreset");
	moveFolderTime (folder, before, 1);
	idle ();
	EXPECT_EQ (menu->getDisplayText (), factoryPresets ()[1].name);
}

TEST_F (PresetSelectorTest, AFullFolderIsReadAFewFilesATickWhileNoPresetMatches)
{
	for (int i = 0; i < 30; ++i)
		writePreset ("Plate " + std::to_string (100 + i), presetFileBytes (presetState ({0.7, 0.01 * i, 0.5, 0.6, 0.9, 0.2, 0.75})));
	auto unread = [&] {
		size_t count = 0;
		for (const PresetEntry& entry : selector->library ().entries ())
			count += entry.kind == PresetEntry::Kind::unread;
		return count;
	};
	// At a factory preset's values nothing is read.
	selector->onEditorIdle ();
	EXPECT_EQ (unread (), 30u);
	// Values of the last file: read a few at a time until it is found.
	setState ({0.7, 0.29, 0.5, 0.6, 0.9, 0.2, 0.75});
	selector->onEditorIdle ();
	EXPECT_EQ (unread (), 30u - PresetController::kFilesPerTick);
	EXPECT_EQ (menu->getDisplayText (), "Custom");
	for (int tick = 0; tick < 30 / PresetController::kFilesPerTick; ++tick)
		selector->onEditorIdle ();
	EXPECT_EQ (unread (), 0u);
	EXPECT_EQ (menu->getDisplayText (), "Plate 129");
}

TEST_F (PresetSelectorTest, SaveWritesThePresetFileAndShowsIt)
{
	const PresetValues mine = {0.65, 0.3, 0.45, 0.55, 0.7, 0.35, 0.6};
	setValues (mine);
	controller->setParamNormalized (kBypassId, 1.0);
	handler->edits.clear ();

	// From the menu: a field over the selector; Enter writes the file.
	ASSERT_TRUE (chooseInMenu (PresetController::kSaveTitle));
	CTextEdit* field = menu->getTextEdit ();
	ASSERT_NE (field, nullptr);
	EXPECT_EQ (frame->getFocusView (), field);
	field->setText ("My Hall");
	field->commit ();
	const fs::path file = folder / "My Hall.vstpreset";
	ASSERT_TRUE (fs::exists (file));
	// The preset format with the processor's state of the seven values
	// (Bypass off: a preset leaves it as it is), as the factory presets'.
	EXPECT_EQ (fileBytes (file), presetFileBytes (presetState (mine)));
	const PresetFileReading reading = readPresetValues (file);
	ASSERT_TRUE (reading.ok);
	EXPECT_EQ (reading.values, mine);
	EXPECT_EQ (menu->getDisplayText (), "My Hall");
	EXPECT_TRUE (handler->edits.empty ()) << "saving changes no parameter";

	// Escape in the field saves nothing.
	ASSERT_TRUE (chooseInMenu (PresetController::kSaveTitle));
	menu->getTextEdit ()->setText ("Not This");
	menu->getTextEdit ()->cancel ();
	EXPECT_FALSE (fs::exists (folder / "Not This.vstpreset"));
}

TEST_F (PresetSelectorTest, SaveRefusesNamesThatAreNoFileOfTheFolder)
{
	const char* names[] = {"",     "a/b",       "../Escape", "..",       "x\\y",      "C:Hall", "Why?",
	                       "<b>",  "pipe|name", "tab\there", " Hall",   "Hall.",      "CON",    "lpt1.txt",
	                       "Big \"Hall\"", ".hidden"};
	for (const char* name : names)
	{
		SCOPED_TRACE (name);
		EXPECT_FALSE (PresetController::nameProblem (name).empty ());
		EXPECT_FALSE (selector->savePreset (name));
		EXPECT_EQ (menu->getDisplayText ().rfind ("Not saved: ", 0), 0u) << menu->getDisplayText ();
		EXPECT_EQ (menu->getOpenList (), nullptr) << "no question";
	}
	EXPECT_FALSE (fs::exists (folder)) << "nothing written, not even the folder";
	EXPECT_FALSE (fs::exists (folder.parent_path () / "Escape.vstpreset"));
	// The note goes once a value changes.
	controller->setParamNormalized (kMixId, 0.9);
	EXPECT_EQ (menu->getDisplayText (), "Custom");
	// Names people give are taken: spaces inside, letters of any script, dots inside.
	for (const char* name : {"Vocal Plate 2", "Gro\xc3\x9f & Hall (v1.2)", "\xe6\xb7\xb7\xe5\x93\x8d"})
	{
		SCOPED_TRACE (name);
		EXPECT_EQ (PresetController::nameProblem (name), "");
		EXPECT_TRUE (selector->savePreset (name));
		EXPECT_EQ (menu->getDisplayText (), name);
	}
}

TEST_F (PresetSelectorTest, ReplacingAndDeletingAskFirst)
{
	const PresetValues first = {0.65, 0.3, 0.45, 0.55, 0.7, 0.35, 0.6};
	const PresetValues second = {0.6, 0.2, 0.4, 0.5, 0.6, 0.3, 0.5};
	setValues (first);
	ASSERT_TRUE (selector->savePreset ("Room"));
	const fs::path file = folder / "Room.vstpreset";

	// The same name again: the menu asks; Cancel or Escape keep the file.
	setValues (second);
	EXPECT_FALSE (selector->savePreset ("Room"));
	ASSERT_NE (menu->getOpenList (), nullptr);
	EXPECT_EQ (menuTitles (),
	           (std::vector<std::string> {"Replace \xe2\x80\x9cRoom\xe2\x80\x9d?", "Replace", "Cancel"}));
	EXPECT_EQ (menu->getOpenList ()->getHighlighted (), 2) << "Enter cancels";
	ASSERT_TRUE (answer ("Cancel"));
	EXPECT_EQ (readPresetValues (file).values, first);
	EXPECT_EQ (menuTitles ().front (), PresetController::kSaveTitle) << "the presets again";
	EXPECT_FALSE (selector->savePreset ("Room"));
	menu->closePopup ();
	EXPECT_EQ (readPresetValues (file).values, first);
	EXPECT_EQ (menuTitles ().front (), PresetController::kSaveTitle);
	// Replace: the new values, shown as that preset.
	EXPECT_FALSE (selector->savePreset ("Room"));
	ASSERT_TRUE (answer ("Replace"));
	EXPECT_EQ (readPresetValues (file).values, second);
	EXPECT_EQ (menu->getDisplayText (), "Room");
	EXPECT_EQ (menu->getOpenList (), nullptr);

	// Delete, from the menu while the preset is shown: asked, then gone.
	const std::string deleteTitle = "Delete \xe2\x80\x9cRoom\xe2\x80\x9d\xe2\x80\xa6";
	ASSERT_TRUE (menu->popup ());
	ASSERT_TRUE (answer (deleteTitle));
	ASSERT_NE (menu->getOpenList (), nullptr) << "the question";
	EXPECT_EQ (menuTitles ().front (), "Delete \xe2\x80\x9cRoom\xe2\x80\x9d?");
	ASSERT_TRUE (answer ("Cancel"));
	EXPECT_TRUE (fs::exists (file));
	ASSERT_TRUE (menu->popup ());
	ASSERT_TRUE (answer (deleteTitle));
	ASSERT_TRUE (answer ("Delete"));
	EXPECT_FALSE (fs::exists (file));
	EXPECT_EQ (menu->getDisplayText (), "Custom");
	const std::vector<std::string> titles = menuTitles ();
	EXPECT_EQ (std::count (titles.begin (), titles.end (), "Room"), 0);
	EXPECT_EQ (std::count (titles.begin (), titles.end (), deleteTitle), 0);
	// A factory preset offers no deletion.
	ASSERT_TRUE (chooseInMenu (factoryPresets ()[2].name));
	ASSERT_TRUE (menu->popup ());
	EXPECT_EQ (menuTitles ()[1], "");
	menu->closePopup ();
}

TEST_F (PresetSelectorTest, ViewsAndControllerEndInEitherOrder)
{
	// The controller first: the views must not call it afterwards.
	delete selector;
	selector = nullptr;
	press (next);
	ASSERT_TRUE (menu->popup ());
	menu->getOpenList ()->choose (2);
	EXPECT_TRUE (handler->edits.empty ());
	// The views first: the controller must not reach them afterwards.
	selector = new PresetController (controller, folder);
	auto* menuAgain = make<COptionMenu> (CRect (0, 100, 200, 128), PresetController::kMenuTagName);
	frame->close ();
	frame = nullptr;
	(void)menuAgain;
	EXPECT_TRUE (selector->choose (0));
	EXPECT_EQ (selector->displayText (), factoryPresets ().front ().name);
}

} // namespace
