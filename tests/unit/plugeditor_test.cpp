// SPDX-License-Identifier: GPL-3.0-or-later
// The controller's editor side and the UI description it opens: view and
// sub-controller names, the knob mode, and controls bound to parameters.
#include "paramids.h"
#include "factorypresets.h"
#include "hostobjects.h"
#include "plugaboutcontroller.h"
#include "plugcontroller.h"
#include "presetcontroller.h"
#include "text.h"

#include "vstgui/lib/controls/cbuttons.h"
#include "vstgui/lib/controls/cknob.h"
#include "vstgui/lib/controls/coptionmenu.h"
#include "vstgui/lib/controls/cparamdisplay.h"
#include "vstgui/lib/controls/ctextlabel.h"
#include "vstgui/lib/vstguiinit.h"
#include "vstgui/uidescription/uiattributes.h"
#include "vstgui/uidescription/uidescription.h"
#include "vstgui/plugin-bindings/vst3editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The UI description is read from the source tree through a compile-time folder macro, so every
// test that parses or opens the editor reads this same file.
const std::string kDescriptionFile = std::string (KALIRO_SOURCE_DIR) + "/resource/plug.uidesc";

/** A controller with its parameters, released at the end. */
struct Controller
{
	// The controller is allocated in the member initializer, so it exists before the constructor
	// body initializes it with no host context; from then on its parameter objects can be looked
	// up.
	PlugController* controller = new PlugController;
	Controller () { controller->initialize (nullptr); }
	~Controller ()
	{
		// Terminate runs while the reference is still held; release comes last because it gives up
		// this object's only reference.
		controller->terminate ();
		controller->release ();
	}
	// Tests call controller methods through the arrow; code that needs the raw pointer, such as
	// the editor, uses the member directly.
	PlugController* operator-> () const { return controller; }
};

TEST (PlugEditor, SubControllersForTheAboutPartAndThePresetSelector)
{
	Controller controller;
	// Each call builds a new object, so two requests for the same name give distinct controllers
	// that the caller owns and deletes.
	VSTGUI::IController* first = controller->createSubController ("AboutController", nullptr, nullptr);
	VSTGUI::IController* second = controller->createSubController ("AboutController", nullptr, nullptr);
	EXPECT_NE (dynamic_cast<PlugAboutController<PlugController>*> (first), nullptr);
	EXPECT_NE (dynamic_cast<PlugAboutController<PlugController>*> (second), nullptr);
	EXPECT_NE (first, second);
	delete first;
	delete second;
	VSTGUI::IController* selector = controller->createSubController ("PresetController", nullptr, nullptr);
	EXPECT_NE (dynamic_cast<PresetController*> (selector), nullptr);
	delete selector;
	// Names must match exactly, with case and spacing: lowercase, a trailing space, a shortened
	// name and the empty string all give no controller.
	for (const char* name : {"aboutcontroller", "AboutController ", "About", "presetcontroller", ""})
		EXPECT_EQ (controller->createSubController (name, nullptr, nullptr), nullptr) << '"' << name << '"';
	EXPECT_EQ (controller->createSubController (nullptr, nullptr, nullptr), nullptr);
}

TEST (PlugEditor, OpeningAnEditorSwitchesKnobsToLinear)
{
	// The resource folder is set before any view is created, since the editor's files are joined
	// to it.
	VSTGUI::setResourceBasePath (std::string (KALIRO_SOURCE_DIR) + "/resource");
	Controller controller;
	controller->setKnobMode (kCircularMode);
	// A view type spelled differently from ViewType::kEditor gives no view and leaves the host
	// knob mode as it was set.
	EXPECT_EQ (controller->createView ("Editor"), nullptr);
	EXPECT_EQ (EditController::getHostKnobMode (), kCircularMode);
	// Only a real editor view switches the shared host knob mode, from circular to linear.
	IPlugView* view = controller->createView (ViewType::kEditor);
	ASSERT_NE (view, nullptr);
	EXPECT_EQ (EditController::getHostKnobMode (), kLinearMode);
	// A count of zero after release shows that the test held the only reference to the view.
	EXPECT_EQ (view->release (), 0u);
}

TEST (PlugEditor, ResourceFolderEndsInOneSeparator)
{
	// The module gives its folder with the platform's separator at the end
	// ("...\Resources\" on Windows); files are joined to it as they are.
	const std::string native (1, static_cast<char> (std::filesystem::path::preferred_separator));
	struct Case
	{
		std::string given;
		std::string expected;
	};
	// Trace: "/bundle/Contents/Resources" gains one "/", a path already ending in a separator is
	// kept as given rather than doubled, and an empty path stays empty.
	const Case cases[] = {
	    {"/bundle/Contents/Resources", "/bundle/Contents/Resources/"},
	    {"/bundle/Contents/Resources/", "/bundle/Contents/Resources/"},
	    {"C:" + native + "Resources" + native, "C:" + native + "Resources" + native},
	    {"", ""},
	};
	for (const auto& c : cases)
	{
		VSTGUI::setResourceBasePath (c.given);
		EXPECT_EQ (VSTGUI::getResourceBasePath (), c.expected) << c.given;
	}
}

/** What the about part's controller was shown, in order. */
struct AboutRecord
{
	// Holds the class attribute of every view the part is asked to verify, in the order of the
	// calls.
	std::vector<std::string> verified;
	// Holds the control-tag attribute only for views that carry one, so an empty list means no
	// control in the part is bound to a tag.
	std::vector<std::string> tagged;
};

/** Stands in for the about controller; the view it belongs to deletes it. */
struct AboutPart : VSTGUI::IController
{
	AboutRecord* record;
	explicit AboutPart (AboutRecord* target) : record (target) {}
	void valueChanged (VSTGUI::CControl*) override {}
	VSTGUI::CView* verifyView (VSTGUI::CView* view, const VSTGUI::UIAttributes& attributes,
	                           const VSTGUI::IUIDescription*) override
	{
		record->verified.push_back (*attributes.getAttributeValue ("class"));
		if (attributes.hasAttribute ("control-tag"))
			record->tagged.push_back (*attributes.getAttributeValue ("control-tag"));
		// The view is handed back unchanged, so the description builds the part exactly as
		// written.
		return view;
	}
};

/** Notes every tagged control of the description's top part. */
struct DescriptionReader : VSTGUI::IController
{
	struct Tagged
	{
		std::string className;
		std::string tagName;
		int32_t tag;
	};

	std::vector<Tagged> controls;
	AboutRecord about;
	// Counts how often the description asks for the about controller; the test expects exactly
	// one.
	int aboutParts = 0;
	AboutRecord selector;
	// Counts requests for the preset controller, whose views are recorded separately in selector.
	int selectorParts = 0;

	void valueChanged (VSTGUI::CControl*) override {}
	VSTGUI::CView* verifyView (VSTGUI::CView* view, const VSTGUI::UIAttributes& attributes,
	                           const VSTGUI::IUIDescription*) override
	{
		// Only controls are noted; plain views and containers with a tag attribute are passed
		// over.
		auto control = dynamic_cast<VSTGUI::CControl*> (view);
		if (control && attributes.hasAttribute ("control-tag"))
			controls.push_back ({*attributes.getAttributeValue ("class"),
			                     *attributes.getAttributeValue ("control-tag"), control->getTag ()});
		return view;
	}
	// Both known names are answered with a recording part, each writing to its own record; any
	// other name gets no controller.
	IController* createSubController (VSTGUI::UTF8StringPtr name, const VSTGUI::IUIDescription*) override
	{
		if (std::string (name) == "PresetController")
		{
			++selectorParts;
			return new AboutPart (&selector);
		}
		if (std::string (name) != "AboutController")
			return nullptr;
		++aboutParts;
		return new AboutPart (&about);
	}
};

TEST (PlugEditor, EveryControlTagNamesAParameter)
{
	Controller controller;
	VSTGUI::UIDescription description (kDescriptionFile);
	ASSERT_TRUE (description.parse ());

	std::list<const std::string*> tagNames;
	description.collectControlTagNames (tagNames);
	// The description must name exactly one tag per parameter, no more and no fewer.
	EXPECT_EQ (tagNames.size (), static_cast<size_t> (kNumParams));
	for (const std::string* name : tagNames)
	{
		const int32_t tag = description.getTagForName (name->c_str ());
		EXPECT_NE (controller->getParameterObject (static_cast<ParamID> (tag)), nullptr) << *name << " = " << tag;
	}

	DescriptionReader reader;
	// The reader serves as the top controller, so it sees every view outside the sub-controllers
	// and is asked for each sub-controller.
	VSTGUI::CView* root = description.createView ("view", &reader);
	ASSERT_NE (root, nullptr);
	EXPECT_EQ (root->getViewSize ().getWidth (), 720);
	root->forget ();

	// Every tagged control names a parameter; each continuous parameter has
	// a knob and a value display, Bypass a switch.
	std::map<std::string, std::multiset<int32_t>> tagsByClass;
	for (const auto& control : reader.controls)
	{
		EXPECT_NE (controller->getParameterObject (static_cast<ParamID> (control.tag)), nullptr)
		    << control.className << " " << control.tagName;
		tagsByClass[control.className].insert (control.tag);
	}
	// A multiset keeps duplicates, so a second knob on the same parameter would show as a count of
	// two and fail the comparison.
	const std::multiset<int32_t> continuous {0, 1, 2, 3, 4, 5, 6};
	EXPECT_EQ (tagsByClass["CKnob"], continuous);
	EXPECT_EQ (tagsByClass["CParamDisplay"], continuous);
	EXPECT_EQ (tagsByClass["COnOffButton"], (std::multiset<int32_t> {kBypassId}));

	// The about part: its label before its button, no parameter inside.
	EXPECT_EQ (reader.aboutParts, 1);
	const auto& verified = reader.about.verified;
	auto label = std::find (verified.begin (), verified.end (), "CTextLabel");
	auto button = std::find (verified.begin (), verified.end (), "COnOffButton");
	ASSERT_NE (label, verified.end ());
	ASSERT_NE (button, verified.end ());
	// Iterators into the same vector compare by position, so this checks that the label was
	// verified before the button.
	EXPECT_LT (label, button);
	EXPECT_TRUE (reader.about.tagged.empty ());

	// The preset selector: previous, menu, next, tagged for its own controller.
	EXPECT_EQ (reader.selectorParts, 1);
	// The container comes last: it is verified after the three controls inside it.
	EXPECT_EQ (reader.selector.verified,
	           (std::vector<std::string> {"CTextButton", "COptionMenu", "CTextButton", "CViewContainer"}));
	EXPECT_EQ (reader.selector.tagged, (std::vector<std::string> {PresetController::kPreviousTagName,
	                                                              PresetController::kMenuTagName,
	                                                              PresetController::kNextTagName}));
}

/** Every view of a tree, depth first. */
void collect (VSTGUI::CView* view, std::vector<VSTGUI::CView*>& views)
{
	// The parent is pushed before its children, giving a pre-order walk of the whole tree.
	views.push_back (view);
	if (auto container = view->asViewContainer ())
		for (uint32_t i = 0; i < container->getNbViews (); ++i)
			collect (container->getView (i), views);
}

TEST (PlugEditor, KnobsAndValuesTellTheirRangeAndATypedExample)
{
	Controller controller;
	// The editor is created with the live controller, so tooltips and parsing use the real
	// parameter table.
	auto* editor = new VSTGUI::VST3Editor (controller.controller, "view", kDescriptionFile.c_str ());
	// The parameter table's ranges, with the default as the example.
	const std::map<ParamID, std::string> expected = {
	    {kLevelId, "Level: -36 dB \u2013 12 dB. Click the value to type, e.g. 0 dB"},
	    {kMixId, "Mix: 0 % \u2013 100 %. Click the value to type, e.g. 50 %"},
	    {kPredelayId, "Predelay: 1 ms \u2013 250 ms. Click the value to type, e.g. 10 ms"},
	    {kRvbTimeId, "Rvb Time: 0.8 s \u2013 6 s. Click the value to type, e.g. 1.6 s"},
	    {kDiffusionId, "Diffusion: 0 % \u2013 100 %. Click the value to type, e.g. 100 %"},
	    {kHFDampId, "HFDamp: 0 % \u2013 100 %. Click the value to type, e.g. 40 %"},
	    {kLPCutId, "LPCut: 500 Hz \u2013 16 kHz. Click the value to type, e.g. 8k"},
	};
	for (const auto& [id, text] : expected)
	{
		EXPECT_EQ (editor->tooltipText (id), text) << id;
		// The example, typed, gives the default it was written from.
		const std::string example = text.substr (text.rfind ("e.g. ") + 5);
		String128 typed {};
		kaliro::host::toString128 (example, typed);
		// Starting at -1, outside the normalized range 0 to 1, makes a parse that leaves the value
		// untouched fail the next check.
		ParamValue value = -1;
		EXPECT_EQ (controller->getParamValueByString (id, typed, value), kResultOk) << example;
		// Trace: "50 %" typed for Mix must give the same normalized value as Mix's default, within
		// one millionth.
		EXPECT_NEAR (value, controller->getParameterObject (id)->getInfo ().defaultNormalizedValue, 1e-6) << example;
	}

	VSTGUI::UIDescription description (kDescriptionFile);
	ASSERT_TRUE (description.parse ());
	VSTGUI::CView* root = description.createView ("view", editor);
	ASSERT_NE (root, nullptr);
	std::vector<VSTGUI::CView*> views;
	collect (root, views);
	std::multiset<ParamID> told;
	for (VSTGUI::CView* view : views)
	{
		auto control = dynamic_cast<VSTGUI::CControl*> (view);
		// Views without a tooltip are skipped; every control that has one must belong to one of
		// the seven listed parameters.
		if (!control || view->getTooltipText ().empty ())
			continue;
		const auto id = static_cast<ParamID> (control->getTag ());
		ASSERT_TRUE (expected.count (id)) << id;
		EXPECT_EQ (view->getTooltipText (), expected.at (id));
		told.insert (id);
	}
	// A knob and a value display each; the switch and the preset selector none.
	const std::multiset<ParamID> twice {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6};
	EXPECT_EQ (told, twice);
	root->forget ();
	editor->release ();
}

TEST (PlugEditor, TheSelectorInTheWholeEditorSendsPresetsAsEditsAndFollowsTheKnobs)
{
	// The user's folder under the build folder: nothing of the machine's is
	// read (on Windows, Documents of the Wine prefix the tests run in).
#ifndef _WIN32
	const std::string scratch = std::string (KALIRO_TEST_SCRATCH_DIR) + "/editor-home";
	// HOME is saved so it can be put back at the end; on other platforms it is left alone.
	const char* home = std::getenv ("HOME");
	const std::string savedHome = home ? home : "";
	setenv ("HOME", scratch.c_str (), 1);
#endif

	Controller controller;
	auto* handler = new kaliro::host::ComponentHandler;
	// The handler keeps every edit the controller sends, in order, so the test can check what a
	// click or a drag produced.
	controller->setComponentHandler (handler);
	auto* editor = new VSTGUI::VST3Editor (controller.controller, "view", kDescriptionFile.c_str ());
	VSTGUI::UIDescription description (kDescriptionFile);
	ASSERT_TRUE (description.parse ());
	VSTGUI::CView* root = description.createView ("view", editor);
	ASSERT_NE (root, nullptr);
	std::vector<VSTGUI::CView*> views;
	collect (root, views);
	VSTGUI::COptionMenu* menu = nullptr;
	VSTGUI::CTextButton* next = nullptr;
	VSTGUI::CKnob* mixKnob = nullptr;
	for (VSTGUI::CView* view : views)
	{
		if (auto found = dynamic_cast<VSTGUI::COptionMenu*> (view))
			menu = found;
		if (auto button = dynamic_cast<VSTGUI::CTextButton*> (view); button && button->getTag () == PresetController::kNextTag)
			next = button;
		if (auto knob = dynamic_cast<VSTGUI::CKnob*> (view); knob && knob->getTag () == kMixId)
			mixKnob = knob;
	}
	ASSERT_TRUE (menu && next && mixKnob);
	EXPECT_EQ (menu->getDisplayText (), "Default") << "the defaults are the preset of that name";

	// A click is a mouse down followed by a mouse up at the button's centre.
	VSTGUI::CPoint where (next->getViewSize ().getCenter ());
	next->onMouseDown (where, VSTGUI::kLButton);
	next->onMouseUp (where, VSTGUI::kLButton);
	const FactoryPreset& second = factoryPresets ()[1];
	EXPECT_EQ (menu->getDisplayText (), second.name);
	// Each preset parameter is sent as three edits, begin, value and end, so the value sits at 3 *
	// id + 1; for id 2 the three edits are entries 6, 7 and 8, and the value is entry 7.
	ASSERT_EQ (handler->edits.size (), 3u * kPresetParameterCount);
	for (ParamID id = 0; id < static_cast<ParamID> (kPresetParameterCount); ++id)
		EXPECT_EQ (handler->edits[3 * id + 1].value, second.values[id]) << id;

	// The knob's own gesture, as a drag makes it.
	handler->edits.clear ();
	// A drag is one gesture: begin, a new value, the change notice and end, giving three edits in
	// all.
	mixKnob->beginEdit ();
	mixKnob->setValue (0.95f);
	mixKnob->valueChanged ();
	mixKnob->endEdit ();
	EXPECT_EQ (handler->edits.size (), 3u);
	// Once a knob is moved by hand, the selector shows Custom instead of the preset's name.
	EXPECT_EQ (menu->getDisplayText (), "Custom");

	// Teardown order: the view tree first, then the editor, then the handler.
	root->forget ();
	editor->release ();
	handler->release ();
#ifndef _WIN32
	// Restores the HOME saved at the start, so later tests see the environment as it was.
	setenv ("HOME", savedHome.c_str (), 1);
#endif
}

} // namespace
