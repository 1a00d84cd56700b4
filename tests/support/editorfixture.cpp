// SPDX-License-Identifier: GPL-3.0-or-later
#include "editorfixture.h"

#include "bundle.h"

#include "vstgui/lib/controls/cbuttons.h"
#include "vstgui/lib/controls/cknob.h"
#include "vstgui/lib/controls/coptionmenu.h"
#include "vstgui/lib/controls/cparamdisplay.h"
#include "vstgui/lib/controls/ctextlabel.h"
#include "vstgui/lib/cviewcontainer.h"
#include "vstgui/uidescription/icontroller.h"
#include "vstgui/uidescription/uidescription.h"

#include "paramids.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace kaliro {
namespace test {

namespace {

constexpr double kDegrees = 180. / M_PI;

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
		VSTGUI::UIDescription description (std::string (bundlePath ()) + "/Contents/Resources/plug.uidesc");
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
			auto display = dynamic_cast<VSTGUI::CParamDisplay*> (view);
			if (display && !dynamic_cast<VSTGUI::CTextLabel*> (view) && display->getTag () >= 0)
				layout.valueDisplays[static_cast<ParamID> (display->getTag ())] = display->getFrameRect ();
			auto button = dynamic_cast<VSTGUI::COnOffButton*> (view);
			if (button && button->getTag () == kBypassId)
				layout.bypassButton = button->getFrameRect ();
			// The preset selector: previous, the menu, then next.
			if (dynamic_cast<VSTGUI::COptionMenu*> (view))
				layout.presetMenu = view->getFrameRect ();
			if (dynamic_cast<VSTGUI::CTextButton*> (view))
				(layout.presetPrevious.getWidth () > 0 ? layout.presetNext : layout.presetPrevious) =
				    view->getFrameRect ();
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

} // namespace

const Layout& layout ()
{
	static const Layout read = LayoutReader::read ();
	return read;
}

std::string outputPath (const std::string& name)
{
	const std::filesystem::path folder (KALIRO_TEST_OUTPUT_DIR);
	std::filesystem::create_directories (folder);
	return (folder / std::filesystem::u8path (name)).u8string ();
}

bool near (std::uint32_t pixel, const VSTGUI::CColor& color, int tolerance)
{
	return std::abs (static_cast<int> ((pixel >> 16) & 0xff) - color.red) <= tolerance &&
	       std::abs (static_cast<int> ((pixel >> 8) & 0xff) - color.green) <= tolerance &&
	       std::abs (static_cast<int> (pixel & 0xff) - color.blue) <= tolerance;
}

double knobSweep (const host::Image& image, ParamID id, double scale)
{
	const VSTGUI::CRect& rect = layout ().knobs.at (id);
	const VSTGUI::CPoint c (rect.getCenter ().x * scale, rect.getCenter ().y * scale);
	const double outer = std::min (rect.getWidth (), rect.getHeight ()) / 2. * scale;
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

int countPixels (const host::Image& image, const VSTGUI::CRect& rect, const std::function<bool (std::uint32_t)>& test)
{
	int count = 0;
	for (int y = static_cast<int> (rect.top); y < static_cast<int> (rect.bottom); ++y)
		for (int x = static_cast<int> (rect.left); x < static_cast<int> (rect.right); ++x)
			if (x < image.width && y < image.height && test (image.at (x, y)))
				++count;
	return count;
}

void EditorTest::SetUp ()
{
	ASSERT_TRUE (window.valid ()) << "no window system";
	ASSERT_FALSE (layout ().knobs.empty ());
	plugin = createPlugin ();
	ASSERT_TRUE (plugin && plugin->controller ());
	controller = plugin->controller ();
	handler = plugin->componentHandler ();
}

void EditorTest::TearDown ()
{
	window.close ();
	view = nullptr;
}

IPtr<IPlugView> EditorTest::createEditor () { return owned (controller->createView (ViewType::kEditor)); }

void EditorTest::open ()
{
	view = createEditor ();
	ASSERT_TRUE (view);
	std::string error;
	ASSERT_TRUE (window.open (view, error)) << error;
	ASSERT_TRUE (waitUntilDrawn ());
}

bool EditorTest::waitFor (const std::function<bool ()>& done, int milliseconds)
{
	return window.runUntil (done, std::chrono::milliseconds (milliseconds));
}

bool EditorTest::waitUntilDrawn (double scale)
{
	const Layout& l = layout ();
	const VSTGUI::CRect area (0, 0, l.size.getWidth () * scale, l.size.getHeight () * scale);
	return waitFor ([&] {
		const host::Image image = window.capture ();
		const int background = countPixels (image, area, [&] (std::uint32_t p) { return near (p, l.background, 0); });
		return background > area.getWidth () * area.getHeight () / 20;
	});
}

bool EditorTest::knobsShowTheirParameters (const host::Image& image, double scale)
{
	bool all = true;
	for (const auto& [id, rect] : layout ().knobs)
	{
		const double expected = controller->getParamNormalized (id) * layout ().rangeAngle;
		const double sweep = knobSweep (image, id, scale);
		all = all && (expected < 2 ? sweep < 6 : std::fabs (sweep - expected) <= 6);
	}
	return all;
}

size_t EditorTest::count (EditKind kind, ParamID id) const
{
	return static_cast<size_t> (std::count_if (handler->edits.begin (), handler->edits.end (),
	                                           [&] (const Edit& e) { return e.kind == kind && e.id == id; }));
}

void EditorTest::windowPoint (const VSTGUI::CPoint& point, int& x, int& y, double scale)
{
	x = static_cast<int> (point.x * scale);
	y = static_cast<int> (point.y * scale);
}

} // namespace test
} // namespace kaliro
