// SPDX-License-Identifier: GPL-3.0-or-later
// The controller's editor side and the UI description it opens: view and
// sub-controller names, the knob mode, and controls bound to parameters.
#include "paramids.h"
#include "plugaboutcontroller.h"
#include "plugcontroller.h"

#include "vstgui/lib/controls/cbuttons.h"
#include "vstgui/lib/controls/cknob.h"
#include "vstgui/lib/controls/cparamdisplay.h"
#include "vstgui/lib/controls/ctextlabel.h"
#include "vstgui/lib/vstguiinit.h"
#include "vstgui/uidescription/uiattributes.h"
#include "vstgui/uidescription/uidescription.h"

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

const std::string kDescriptionFile = std::string (KALIRO_SOURCE_DIR) + "/resource/plug.uidesc";

/** A controller with its parameters, released at the end. */
struct Controller
{
	PlugController* controller = new PlugController;
	Controller () { controller->initialize (nullptr); }
	~Controller ()
	{
		controller->terminate ();
		controller->release ();
	}
	PlugController* operator-> () const { return controller; }
};

TEST (PlugEditor, SubControllerOnlyForAboutController)
{
	Controller controller;
	VSTGUI::IController* first = controller->createSubController ("AboutController", nullptr, nullptr);
	VSTGUI::IController* second = controller->createSubController ("AboutController", nullptr, nullptr);
	EXPECT_NE (dynamic_cast<PlugAboutController<PlugController>*> (first), nullptr);
	EXPECT_NE (dynamic_cast<PlugAboutController<PlugController>*> (second), nullptr);
	EXPECT_NE (first, second);
	delete first;
	delete second;
	for (const char* name : {"aboutcontroller", "AboutController ", "About", ""})
		EXPECT_EQ (controller->createSubController (name, nullptr, nullptr), nullptr) << '"' << name << '"';
	EXPECT_EQ (controller->createSubController (nullptr, nullptr, nullptr), nullptr);
}

TEST (PlugEditor, OpeningAnEditorSwitchesKnobsToLinear)
{
	VSTGUI::setResourceBasePath (std::string (KALIRO_SOURCE_DIR) + "/resource");
	Controller controller;
	controller->setKnobMode (kCircularMode);
	EXPECT_EQ (controller->createView ("Editor"), nullptr);
	EXPECT_EQ (EditController::getHostKnobMode (), kCircularMode);
	IPlugView* view = controller->createView (ViewType::kEditor);
	ASSERT_NE (view, nullptr);
	EXPECT_EQ (EditController::getHostKnobMode (), kLinearMode);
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
	std::vector<std::string> verified;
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
	int aboutParts = 0;

	void valueChanged (VSTGUI::CControl*) override {}
	VSTGUI::CView* verifyView (VSTGUI::CView* view, const VSTGUI::UIAttributes& attributes,
	                           const VSTGUI::IUIDescription*) override
	{
		auto control = dynamic_cast<VSTGUI::CControl*> (view);
		if (control && attributes.hasAttribute ("control-tag"))
			controls.push_back ({*attributes.getAttributeValue ("class"),
			                     *attributes.getAttributeValue ("control-tag"), control->getTag ()});
		return view;
	}
	IController* createSubController (VSTGUI::UTF8StringPtr name, const VSTGUI::IUIDescription*) override
	{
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
	EXPECT_EQ (tagNames.size (), static_cast<size_t> (kNumParams));
	for (const std::string* name : tagNames)
	{
		const int32_t tag = description.getTagForName (name->c_str ());
		EXPECT_NE (controller->getParameterObject (static_cast<ParamID> (tag)), nullptr) << *name << " = " << tag;
	}

	DescriptionReader reader;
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
	EXPECT_LT (label, button);
	EXPECT_TRUE (reader.about.tagged.empty ());
}

} // namespace
