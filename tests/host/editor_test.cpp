// SPDX-License-Identifier: GPL-3.0-or-later
// The editor through the bundle, embedded in the in-project host's window on
// a private X server: which views are made, what is drawn, how the knobs
// follow the parameters, what synthetic mouse input sends to the host, the
// about view, and closing that leaves nothing behind.
#include "bundle.h"
#include "editorhost.h"
#include "paramids.h"
#include "xserver.h"

#include "vstgui/lib/controls/cbuttons.h"
#include "vstgui/lib/controls/cknob.h"
#include "vstgui/lib/controls/ctextlabel.h"
#include "vstgui/lib/cviewcontainer.h"
#include "vstgui/uidescription/icontroller.h"
#include "vstgui/uidescription/uidescription.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <cmath>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <map>

// Last: Xlib's macros (None, Bool, ...) would break the headers above.
#include <X11/Xlib.h>

using namespace Steinberg;
using namespace Steinberg::Vst;
using kaliro::host::EditorWindow;
using kaliro::host::Image;
using kaliro::test::SyntheticInput;
using Edit = kaliro::host::ComponentHandler::Edit;
using EditKind = kaliro::host::ComponentHandler::EditKind;

namespace {

constexpr double kDegrees = 180. / M_PI;

/** Where the editor's parts lie (window coordinates), read from the UI
    description in the bundle. */
struct Layout
{
	VSTGUI::CRect size;
	VSTGUI::CColor background;
	VSTGUI::CColor corona;
	double startAngle = 0; // degrees, clockwise from three o'clock
	double rangeAngle = 0;
	std::map<ParamID, VSTGUI::CRect> knobs;
	VSTGUI::CRect bypassButton;
	VSTGUI::CRect aboutLabel;
	VSTGUI::CRect aboutButton;
};

/** Builds the editor's views without an editor and notes where things are. */
class LayoutReader : public VSTGUI::IController
{
public:
	struct AboutPart : VSTGUI::IController
	{
		VSTGUI::CView* label = nullptr;
		VSTGUI::CView* button = nullptr;
		void valueChanged (VSTGUI::CControl*) override {}
		VSTGUI::CView* verifyView (VSTGUI::CView* view, const VSTGUI::UIAttributes&,
		                           const VSTGUI::IUIDescription*) override
		{
			if (dynamic_cast<VSTGUI::CTextLabel*> (view))
				label = view;
			if (dynamic_cast<VSTGUI::COnOffButton*> (view))
				button = view;
			return view;
		}
	};

	AboutPart* about = nullptr;

	void valueChanged (VSTGUI::CControl*) override {}
	IController* createSubController (VSTGUI::UTF8StringPtr name, const VSTGUI::IUIDescription*) override
	{
		if (std::strcmp (name, "AboutController") != 0)
			return nullptr;
		about = new AboutPart;
		return about;
	}

	static Layout read ()
	{
		Layout layout;
		VSTGUI::UIDescription description (std::string (kaliro::test::bundlePath ()) +
		                                   "/Contents/Resources/plug.uidesc");
		EXPECT_TRUE (description.parse ());
		LayoutReader reader;
		VSTGUI::CView* root = description.createView ("view", &reader);
		if (!root || !reader.about || !reader.about->label || !reader.about->button)
		{
			ADD_FAILURE () << "the UI description lacks the view template or its about part";
			if (root)
				root->forget ();
			return layout;
		}
		layout.size = root->getViewSize ();
		layout.background = root->asViewContainer ()->getBackgroundColor ();
		std::function<void (VSTGUI::CView*)> visit = [&] (VSTGUI::CView* view) {
			if (auto knob = dynamic_cast<VSTGUI::CKnob*> (view))
			{
				layout.knobs[static_cast<ParamID> (knob->getTag ())] = knob->getFrameRect ();
				layout.corona = knob->getCoronaColor ();
				layout.startAngle = knob->getStartAngle () * kDegrees;
				layout.rangeAngle = knob->getRangeAngle () * kDegrees;
			}
			auto button = dynamic_cast<VSTGUI::COnOffButton*> (view);
			if (button && button->getTag () == kBypassId)
				layout.bypassButton = button->getFrameRect ();
			if (auto container = view->asViewContainer ())
				for (uint32_t i = 0; i < container->getNbViews (); ++i)
					visit (container->getView (i));
		};
		visit (root);
		layout.aboutLabel = reader.about->label->getFrameRect ();
		layout.aboutButton = reader.about->button->getFrameRect ();
		root->forget ();
		return layout;
	}
};

const Layout& layout ()
{
	static const Layout read = LayoutReader::read ();
	return read;
}

bool near (std::uint32_t pixel, const VSTGUI::CColor& color, int tolerance = 24)
{
	return std::abs (static_cast<int> ((pixel >> 16) & 0xff) - color.red) <= tolerance &&
	       std::abs (static_cast<int> ((pixel >> 8) & 0xff) - color.green) <= tolerance &&
	       std::abs (static_cast<int> (pixel & 0xff) - color.blue) <= tolerance;
}

VSTGUI::CPoint center (const VSTGUI::CRect& rect) { return rect.getCenter (); }

/** How far, in degrees from the start angle, a knob's corona reaches; -1
    when it shows none. */
double knobSweep (const Image& image, ParamID id)
{
	const VSTGUI::CRect& rect = layout ().knobs.at (id);
	const VSTGUI::CPoint c = center (rect);
	const double outer = std::min (rect.getWidth (), rect.getHeight ()) / 2.;
	double sweep = -1;
	for (int step = 0; step <= 300; ++step)
	{
		const double angle = (layout ().startAngle + step) / kDegrees;
		for (double r = outer * 0.6; r <= outer; r += 0.5)
		{
			const int x = static_cast<int> (std::lround (c.x + std::cos (angle) * r));
			const int y = static_cast<int> (std::lround (c.y + std::sin (angle) * r));
			if (x >= 0 && y >= 0 && x < image.width && y < image.height && near (image.at (x, y), layout ().corona))
			{
				sweep = step;
				break;
			}
		}
	}
	return sweep;
}

int countPixels (const Image& image, const VSTGUI::CRect& rect, const std::function<bool (std::uint32_t)>& test)
{
	int count = 0;
	for (int y = static_cast<int> (rect.top); y < static_cast<int> (rect.bottom); ++y)
		for (int x = static_cast<int> (rect.left); x < static_cast<int> (rect.right); ++x)
			if (x < image.width && y < image.height && test (image.at (x, y)))
				++count;
	return count;
}

int openDescriptorCount ()
{
	int count = 0;
	if (DIR* directory = opendir ("/proc/self/fd"))
	{
		while (readdir (directory))
			++count;
		closedir (directory);
	}
	return count;
}

class EditorTest : public ::testing::Test
{
protected:
	void SetUp () override
	{
		ASSERT_TRUE (window.valid ()) << "no X server";
		ASSERT_FALSE (layout ().knobs.empty ());
		plugin = kaliro::test::createPlugin ();
		ASSERT_TRUE (plugin && plugin->controller ());
		controller = plugin->controller ();
		handler = plugin->componentHandler ();
	}
	void TearDown () override
	{
		window.close ();
		view = nullptr;
	}

	IPtr<IPlugView> createEditor () { return owned (controller->createView (ViewType::kEditor)); }

	void open ()
	{
		view = createEditor ();
		ASSERT_TRUE (view);
		std::string error;
		ASSERT_TRUE (window.open (view, error)) << error;
		ASSERT_TRUE (waitUntilDrawn ());
	}

	bool waitFor (const std::function<bool ()>& done, int milliseconds = 3000)
	{
		return window.runLoop ().runUntil (done, std::chrono::milliseconds (milliseconds));
	}

	/** Drawn: the editor's background covers a good part of the window. */
	bool waitUntilDrawn ()
	{
		const Layout& l = layout ();
		return waitFor ([&] {
			const Image image = window.capture ();
			const int background = countPixels (image, l.size, [&] (std::uint32_t p) { return near (p, l.background, 0); });
			return background > l.size.getWidth () * l.size.getHeight () / 20;
		});
	}

	bool knobsShowTheirParameters (const Image& image)
	{
		bool all = true;
		for (const auto& [id, rect] : layout ().knobs)
		{
			const double expected = controller->getParamNormalized (id) * layout ().rangeAngle;
			const double sweep = knobSweep (image, id);
			all = all && (expected < 2 ? sweep < 6 : std::fabs (sweep - expected) <= 6);
		}
		return all;
	}

	size_t count (EditKind kind, ParamID id) const
	{
		return static_cast<size_t> (std::count_if (handler->edits.begin (), handler->edits.end (),
		                                           [&] (const Edit& e) { return e.kind == kind && e.id == id; }));
	}

	std::unique_ptr<kaliro::host::Plugin> plugin;
	IEditController* controller = nullptr;
	kaliro::host::ComponentHandler* handler = nullptr;
	EditorWindow window;
	IPtr<IPlugView> view;
};

TEST_F (EditorTest, CreateViewOnlyForTheEditorType)
{
	EXPECT_TRUE (createEditor ());
	for (FIDString name : {"Editor", "editor ", "", "EDITOR", "editorx"})
		EXPECT_EQ (owned (controller->createView (name)), nullptr) << '"' << name << '"';
	EXPECT_EQ (owned (controller->createView (nullptr)), nullptr);
}

TEST_F (EditorTest, ViewHasTheTemplatesFixedSize)
{
	view = createEditor ();
	ViewRect size;
	ASSERT_EQ (view->getSize (&size), kResultTrue);
	EXPECT_EQ (size.getWidth (), static_cast<int32> (layout ().size.getWidth ()));
	EXPECT_EQ (size.getHeight (), static_cast<int32> (layout ().size.getHeight ()));
	EXPECT_NE (view->canResize (), kResultTrue);
	ViewRect other (0, 0, 100, 100);
	EXPECT_NE (view->onSize (&other), kResultTrue);
	ASSERT_EQ (view->checkSizeConstraint (&other), kResultTrue);
	EXPECT_EQ (other.getWidth (), size.getWidth ());
	EXPECT_EQ (other.getHeight (), size.getHeight ());
}

TEST_F (EditorTest, AttachRefusesWhatItCannotServe)
{
	// A window id that no longer names a window.
	Display* display = window.display ();
	const Window gone = XCreateSimpleWindow (display, window.window (), 0, 0, 10, 10, 0, 0, 0);
	XDestroyWindow (display, gone);
	XSync (display, False);

	view = createEditor ();
	EXPECT_NE (view->isPlatformTypeSupported (kPlatformTypeHWND), kResultTrue);
	EXPECT_EQ (view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID), kResultTrue);
	void* const parent = reinterpret_cast<void*> (window.window ());
	// No frame, so no run loop to work from.
	EXPECT_NE (view->attached (parent, kPlatformTypeX11EmbedWindowID), kResultTrue);
	view->setFrame (&window.frame ());
	EXPECT_NE (view->attached (parent, kPlatformTypeHWND), kResultTrue);
	EXPECT_NE (view->attached (nullptr, kPlatformTypeX11EmbedWindowID), kResultTrue);
	EXPECT_NE (view->attached (reinterpret_cast<void*> (gone), kPlatformTypeX11EmbedWindowID), kResultTrue);
	EXPECT_EQ (window.runLoop ().eventHandlerCount (), 0u);
	EXPECT_EQ (window.runLoop ().timerCount (), 0u);
	EXPECT_EQ (window.childWindowCount (), 0);
	EXPECT_NE (view->removed (), kResultTrue);
	view->setFrame (nullptr);

	// The same view still opens properly.
	std::string error;
	ASSERT_TRUE (window.open (view, error)) << error;
	EXPECT_TRUE (waitUntilDrawn ());
}

TEST_F (EditorTest, OpensAndClosesRepeatedlyLeavingNothingBehind)
{
	const int descriptors = openDescriptorCount ();
	for (int round = 0; round < 4; ++round)
	{
		IPtr<IPlugView> editor = createEditor ();
		std::string error;
		ASSERT_TRUE (window.open (editor, error)) << error;
		ASSERT_TRUE (waitUntilDrawn ()) << round;
		EXPECT_EQ (window.childWindowCount (), 1);
		EXPECT_EQ (window.runLoop ().eventHandlerCount (), 1u);
		EXPECT_EQ (window.runLoop ().timerCount (), 1u);

		window.close ();
		EXPECT_EQ (window.runLoop ().eventHandlerCount (), 0u);
		EXPECT_EQ (window.runLoop ().timerCount (), 0u);
		EXPECT_TRUE (waitFor ([&] { return window.childWindowCount () == 0; }));
		// The host's reference was the last one.
		EXPECT_EQ (editor.take ()->release (), 0u);
	}
	EXPECT_EQ (openDescriptorCount (), descriptors);
}

TEST_F (EditorTest, KnobsShowTheParametersAndFollowHostChanges)
{
	open ();
	const Image opened = window.capture ();
	opened.writePng ("editor-screenshot.png");
	EXPECT_TRUE (knobsShowTheirParameters (opened));
	EXPECT_NEAR (knobSweep (opened, kLevelId), 0.75 * layout ().rangeAngle, 6);

	// Automation from the host.
	controller->setParamNormalized (kRvbTimeId, 0.9);
	Image automated;
	EXPECT_TRUE (waitFor ([&] {
		automated = window.capture ();
		return std::fabs (knobSweep (automated, kRvbTimeId) - 0.9 * layout ().rangeAngle) <= 6;
	}));
	EXPECT_TRUE (knobsShowTheirParameters (automated));

	// A project reload: the processor's state, Level changed, to both halves.
	auto state = plugin->componentState ();
	ASSERT_EQ (state.size (), 76u);
	const double level = 0.25;
	std::memcpy (state.data () + 8 + 8 * kLevelId, &level, sizeof (level));
	plugin->setComponentState (state);
	ASSERT_DOUBLE_EQ (controller->getParamNormalized (kLevelId), 0.25);
	Image reloaded;
	EXPECT_TRUE (waitFor ([&] {
		reloaded = window.capture ();
		return std::fabs (knobSweep (reloaded, kLevelId) - 0.25 * layout ().rangeAngle) <= 6;
	}));
	EXPECT_TRUE (knobsShowTheirParameters (reloaded));
	EXPECT_NE (reloaded.pixels, opened.pixels);
	// Host changes are no edits.
	EXPECT_TRUE (handler->edits.empty ());
}

TEST_F (EditorTest, DraggingAKnobEditsItsParameterLinearly)
{
	// Whatever knob mode the host chose, the editor drags linearly.
	FUnknownPtr<IEditController2> controller2 (controller);
	ASSERT_TRUE (controller2);
	controller2->setKnobMode (kCircularMode);
	open ();
	SyntheticInput input (window.display ());

	struct Case
	{
		const char* what;
		bool shift;
		double perPixel;
		int below; // where the press lands under the centre, apart so as to be no double click
	};
	const Case cases[] = {{"plain drag", false, 1. / 200., 10}, {"with Shift", true, 1. / 2000., 20}};
	for (const auto& c : cases)
	{
		controller->setParamNormalized (kLevelId, 0.75);
		window.runLoop ().runFor (std::chrono::milliseconds (50));
		handler->edits.clear ();

		const VSTGUI::CPoint knob = center (layout ().knobs.at (kLevelId));
		const int x = static_cast<int> (knob.x);
		const int y = static_cast<int> (knob.y) + c.below; // circular mode would jump from here
		input.moveTo (x, y);
		if (c.shift)
			input.shift (true);
		input.press ();
		ASSERT_TRUE (waitFor ([&] { return count (EditKind::Begin, kLevelId) == 1; })) << c.what;
		for (int step = 1; step <= 5; ++step)
		{
			input.moveTo (x, y - 4 * step);
			ASSERT_TRUE (waitFor ([&] { return count (EditKind::Perform, kLevelId) == static_cast<size_t> (step); }))
			    << c.what << ", step " << step;
		}
		input.release ();
		ASSERT_TRUE (waitFor ([&] { return count (EditKind::End, kLevelId) == 1; })) << c.what;
		if (c.shift)
			input.shift (false);

		const auto& edits = handler->edits;
		ASSERT_EQ (edits.size (), 7u) << c.what;
		EXPECT_EQ (edits.front ().kind, EditKind::Begin);
		EXPECT_EQ (edits.back ().kind, EditKind::End);
		for (size_t i = 1; i <= 5; ++i)
		{
			EXPECT_EQ (edits[i].kind, EditKind::Perform);
			EXPECT_EQ (edits[i].id, kLevelId);
			EXPECT_NEAR (edits[i].value, 0.75 + 4. * static_cast<double> (i) * c.perPixel, 1e-4) << c.what << ", " << i;
		}
		EXPECT_DOUBLE_EQ (controller->getParamNormalized (kLevelId), edits[5].value);
	}
}

TEST_F (EditorTest, WheelStepsAndDoubleClickToTheDefault)
{
	open ();
	SyntheticInput input (window.display ());
	const VSTGUI::CPoint mix = center (layout ().knobs.at (kMixId));
	input.moveTo (static_cast<int> (mix.x), static_cast<int> (mix.y));

	input.click (4); // wheel up: one gesture per step
	ASSERT_TRUE (waitFor ([&] { return count (EditKind::End, kMixId) == 1; }));
	ASSERT_EQ (handler->edits.size (), 3u);
	EXPECT_EQ (handler->edits[0].kind, EditKind::Begin);
	EXPECT_NEAR (handler->edits[1].value, 0.51, 1e-6);
	input.click (5);
	ASSERT_TRUE (waitFor ([&] { return count (EditKind::End, kMixId) == 2; }));
	EXPECT_NEAR (controller->getParamNormalized (kMixId), 0.5, 1e-6);

	controller->setParamNormalized (kMixId, 0.2);
	window.runLoop ().runFor (std::chrono::milliseconds (50));
	handler->edits.clear ();
	input.click ();
	input.click ();
	ASSERT_TRUE (waitFor ([&] { return count (EditKind::Perform, kMixId) == 1 && count (EditKind::End, kMixId) == 2; }));
	EXPECT_EQ (count (EditKind::Begin, kMixId), 2u);
	EXPECT_DOUBLE_EQ (handler->edits[3].value, 0.5);
	EXPECT_DOUBLE_EQ (controller->getParamNormalized (kMixId), 0.5);
}

TEST_F (EditorTest, BypassSwitchEditsBypass)
{
	open ();
	SyntheticInput input (window.display ());
	const VSTGUI::CPoint button = center (layout ().bypassButton);
	input.moveTo (static_cast<int> (button.x), static_cast<int> (button.y));
	for (double expected : {1.0, 0.0})
	{
		handler->edits.clear ();
		input.click ();
		ASSERT_TRUE (waitFor ([&] { return count (EditKind::End, kBypassId) == 1; }));
		ASSERT_EQ (handler->edits.size (), 3u);
		EXPECT_EQ (handler->edits[1].kind, EditKind::Perform);
		EXPECT_EQ (handler->edits[1].value, expected);
		EXPECT_EQ (controller->getParamNormalized (kBypassId), expected);
	}
}

TEST_F (EditorTest, AboutSwitchShowsAndClearsTheVersionLine)
{
	open ();
	const Layout& l = layout ();
	auto textPixels = [&] {
		return countPixels (window.capture (), l.aboutLabel, [&] (std::uint32_t p) { return !near (p, l.background, 0); });
	};
	EXPECT_EQ (textPixels (), 0);

	SyntheticInput input (window.display ());
	const VSTGUI::CPoint button = center (l.aboutButton);
	input.moveTo (static_cast<int> (button.x), static_cast<int> (button.y));
	input.click ();
	EXPECT_TRUE (waitFor ([&] { return textPixels () > 100; }));
	input.click ();
	EXPECT_TRUE (waitFor ([&] { return textPixels () == 0; }));
	// The about switch is no parameter.
	EXPECT_TRUE (handler->edits.empty ());
}

} // namespace
