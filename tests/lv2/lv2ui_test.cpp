// SPDX-License-Identifier: GPL-3.0-or-later
// The LV2 UI in the in-project host's window, on a private X server, as LV2
// hosts show it: it looks as the VST 3 editor does on the same settings,
// its edits reach the ports as gestures, the host's port events move its
// knobs, it takes the sizes the host gives it, and it opens and closes
// without leaving anything behind.
#include "lv2host.h"
#include "lv2uiview.h"

#include "editorfixture.h"
#include "paramids.h"
#include "platformsupport.h"
#include "ports.h"
#include "syntheticinput.h"

#include "dsp/design.h"
#include "factorypresets.h"
#include "processorstatebytes.h"

#include <xcb/xcb.h>

#include <cmath>
#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace kaliro::test;
using kaliro::host::Image;
namespace lv2 = kaliro::lv2;

namespace {

/** Settings away from the defaults, as port values. */
const std::vector<std::pair<uint32_t, float>> kSettings = {
    {kLevelId, -6.5f},     {kMixId, 35.0f},   {kPredelayId, 42.0f}, {kRvbTimeId, 3.3f},
    {kDiffusionId, 65.0f}, {kHFDampId, 20.0f}, {kLPCutId, 5200.0f}};

int differingPixels (const Image& a, const Image& b, const VSTGUI::CRect& area)
{
	if (a.width != b.width || a.height != b.height)
		return a.width * a.height;
	int count = 0;
	for (int y = int (area.top); y < int (area.bottom) && y < a.height; ++y)
		for (int x = int (area.left); x < int (area.right) && x < a.width; ++x)
			count += a.at (x, y) != b.at (x, y);
	return count;
}

// Runs the LV2 UI in the same host window the VST 3 editor fixture uses, so that both can be
// captured and compared pixel for pixel; lv2View holds the test's reference to the open UI.
class Lv2EditorTest : public EditorTest
{
protected:
	// The base fixture tears down first, and only then is the test's reference to the LV2 view
	// dropped.
	void TearDown () override
	{
		EditorTest::TearDown ();
		lv2View = nullptr;
	}

	/** Opens the LV2 UI and sends it the ports' values, as a host does. */
	void openLv2 (const std::vector<std::pair<uint32_t, float>>& settings = {}, float scaleFactor = 0)
	{
		// The LV2 view is first sized to the editor's layout; the UI may then ask for its own size
		// through ui:resize.
		const VSTGUI::CRect& size = layout ().size;
		lv2View = owned (
		    new Lv2UiView (ViewRect (0, 0, int32 (size.getWidth ()), int32 (size.getHeight ())), scaleFactor));
		std::string error;
		// Opening the window attaches the view, which loads and instantiates the UI. Port events
		// sent before this would be dropped, because portEvent does nothing without a UI instance.
		ASSERT_TRUE (window.open (lv2View, error)) << error;
		ASSERT_NE (lv2View->widget (), 0u);
		// Every parameter port gets its default plain value and the enabled port gets 1 (bypass
		// off) before any requested settings, so a later setting overrides its default.
		for (uint32_t port = 0; port < lv2::kParameterPortCount; ++port)
			lv2View->portEvent (port, float (kaliro::dsp::design::kParameters[port].defaultPlain));
		lv2View->portEvent (lv2::kEnabledPort, 1.f);
		for (const auto& [port, value] : settings)
			lv2View->portEvent (port, value);
		ASSERT_TRUE (waitUntilDrawn ());
	}

	/** The VST 3 editor on the same settings, its controller converting them. */
	void openVst3 (const std::vector<std::pair<uint32_t, float>>& settings = {})
	{
		// The settings are plain port values, and port numbers double as parameter IDs. The
		// controller turns each value into the normalized value its parameter takes before the
		// editor opens, so the editor starts on them.
		for (const auto& [port, value] : settings)
			controller->setParamNormalized (port, controller->plainParamToNormalized (port, double (value)));
		open ();
	}

	/** Waits until the window shows the same as image over area; the pixels that still differ. */
	int settleOn (const Image& image, const VSTGUI::CRect& area, Image& shown)
	{
		// Captures the window again until nothing inside area differs; on a timeout, the count and
		// shown are those of the last capture.
		int differing = 0;
		waitFor ([&] {
			shown = window.capture ();
			differing = differingPixels (image, shown, area);
			return differing == 0;
		});
		return differing;
	}

	// Counts the recorded writes of one kind to one port, wherever they fall in the sequence.
	size_t countWrites (Lv2UiView::PortWrite::Kind kind, uint32_t port) const
	{
		return size_t (std::count_if (lv2View->writes.begin (), lv2View->writes.end (),
		                              [&] (const auto& w) { return w.kind == kind && w.port == port; }));
	}

	IPtr<Lv2UiView> lv2View;
};

// Runs once on the defaults and once on kSettings. Each pass captures the VST 3 editor, closes and
// releases it, then opens the LV2 UI in the same window and waits for it to match.
TEST_F (Lv2EditorTest, LooksAsTheVst3EditorOnTheSameSettings)
{
	const VSTGUI::CRect whole (0, 0, layout ().size.getWidth (), layout ().size.getHeight ());
	for (const auto& settings : {std::vector<std::pair<uint32_t, float>> {}, kSettings})
	{
		openVst3 (settings);
		const Image vst3 = window.capture ();
		window.close ();
		view = nullptr;

		openLv2 (settings);
		Image lv2Image;
		const int differing = settleOn (vst3, whole, lv2Image);
		EXPECT_EQ (differing, 0) << settings.size () << " settings";
		std::cout << "pixels differing from the VST 3 editor (" << (settings.empty () ? "defaults" : "settings")
		          << "): " << differing << " of " << vst3.width * vst3.height << "\n";
		const std::string name = settings.empty () ? "lv2-editor" : "lv2-editor-settings";
		EXPECT_TRUE (lv2Image.writePng (outputPath (name + ".png")));
		EXPECT_TRUE (vst3.writePng (outputPath (name + "-vst3.png")));
		EXPECT_TRUE (lv2View->writes.empty ()); // the host's values are no edits
		// Both editors are closed and released before the next pass opens them again.
		window.close ();
		lv2View = nullptr;
	}
}

// Shows the about line in both editors and checks that only the label area differs between them.
TEST_F (Lv2EditorTest, AboutLineNamesTheLv2Build)
{
	SyntheticInput input;
	const VSTGUI::CPoint button = layout ().aboutButton.getCenter ();
	// Clicks the about button, then waits until more than 100 pixels of the label area are not the
	// background colour.
	const auto showAbout = [&] {
		input.moveTo (int (button.x), int (button.y));
		input.click ();
		return waitFor ([&] {
			return countPixels (window.capture (), layout ().aboutLabel,
			                    [&] (std::uint32_t p) { return !near (p, layout ().background, 0); }) > 100;
		});
	};
	open ();
	ASSERT_TRUE (showAbout ());
	// Both captures are taken the same 100 ms after the label appears.
	window.runFor (std::chrono::milliseconds (100));
	const Image vst3 = window.capture ();
	window.close ();
	view = nullptr;

	openLv2 ();
	ASSERT_TRUE (showAbout ());
	window.runFor (std::chrono::milliseconds (100));
	const Image lv2Image = window.capture ();
	EXPECT_TRUE (lv2Image.writePng (outputPath ("lv2-editor-about.png")));
	// Another line ("1.1.0, LV2 x86_64-linux"), and nothing else differs.
	const VSTGUI::CRect whole (0, 0, layout ().size.getWidth (), layout ().size.getHeight ());
	// The differences inside the label must amount to more than a trace, and the count over the
	// whole window must equal it, so no pixel outside the label differs.
	const int inLabel = differingPixels (vst3, lv2Image, layout ().aboutLabel);
	EXPECT_GT (inLabel, 20);
	EXPECT_EQ (differingPixels (vst3, lv2Image, whole), inLabel);
	EXPECT_TRUE (lv2View->writes.empty ()); // the about switch is no parameter
}

// Drags the Mix knob up in five steps, then checks the gesture, the values written and that the
// last value reaches the running plug-in's state.
TEST_F (Lv2EditorTest, ADragWritesThePortBetweenTwoTouches)
{
	openLv2 ();
	// The ports reach a running plug-in, as the host hands them over.
	Lv2Instance plate (48000);
	// Each written value is set on the instance's control port, as a host would set it before its
	// next run.
	lv2View->onWrite = [&] (uint32_t port, float value) { plate.control (port) = value; };

	SyntheticInput input;
	const VSTGUI::CPoint knob = layout ().knobs.at (kMixId).getCenter ();
	// The press starts 10 pixels below the knob's centre. Each step moves 8 pixels up and must
	// produce exactly one write before the next step begins.
	input.moveTo (int (knob.x), int (knob.y) + 10);
	input.press ();
	ASSERT_TRUE (waitFor ([&] { return countWrites (Lv2UiView::PortWrite::touchOn, kMixId) == 1; }));
	for (int step = 1; step <= 5; ++step)
	{
		input.moveTo (int (knob.x), int (knob.y) + 10 - 8 * step);
		ASSERT_TRUE (waitFor ([&] { return countWrites (Lv2UiView::PortWrite::write, kMixId) == size_t (step); }));
	}
	input.release ();
	ASSERT_TRUE (waitFor ([&] { return countWrites (Lv2UiView::PortWrite::touchOff, kMixId) == 1; }));

	const auto& writes = lv2View->writes;
	// The seven writes are one touchOn, five writes and one touchOff.
	ASSERT_EQ (writes.size (), 7u);
	EXPECT_EQ (writes.front ().kind, Lv2UiView::PortWrite::touchOn);
	EXPECT_EQ (writes.back ().kind, Lv2UiView::PortWrite::touchOff);
	// 50 is taken as Mix's starting value, so the first step is checked like the others.
	float previous = 50.f;
	for (size_t i = 1; i <= 5; ++i)
	{
		EXPECT_EQ (writes[i].port, uint32_t (kMixId));
		// A plain value in the port's unit: 8 pixels are 0.04 of the range, 4 %.
		EXPECT_NEAR (writes[i].value - previous, 4.f, 1e-3f) << i;
		previous = writes[i].value;
	}
	// One run of 64 frames lets the instance take up its control ports before its state is read; a
	// single zeroed buffer serves as both inputs and both outputs.
	std::vector<float> silence (64);
	plate.run (silence.data (), silence.data (), silence.data (), silence.data (), 64);
	const std::vector<uint8_t> state = plate.stateProperty ();
	ASSERT_EQ (state.size (), size_t (kProcessorStateSize));
	ProcessorParams params;
	ASSERT_TRUE (readProcessorStateBytes (params, state.data (), state.size ()));
	// The processor state must hold the normalized form of the last Mix value written.
	EXPECT_EQ (params.mixNorm, lv2::normalizedFromPort (kMixId, previous));
}

// Checks that typing a value and clicking the bypass switch each produce a touchOn, one write and
// a touchOff.
TEST_F (Lv2EditorTest, TypedValuesAndTheBypassSwitchAreGesturesToo)
{
	openLv2 ();
	// The window takes keyboard focus so that the typed text reaches the value display.
	window.focus ();
	SyntheticInput input;
	const VSTGUI::CPoint display = layout ().valueDisplays.at (kRvbTimeId).getCenter ();
	// The pointer is moved onto the display, the move is synced and 60 ms pass before the click,
	// so the click lands on the display.
	input.moveTo (int (display.x), int (display.y));
	input.sync ();
	window.runFor (std::chrono::milliseconds (60));
	input.click ();
	ASSERT_TRUE (waitFor ([&] { return window.viewHasFocus (); }));
	input.type ("2.5");
	input.tap (Key::Return);
	ASSERT_TRUE (waitFor ([&] { return countWrites (Lv2UiView::PortWrite::touchOff, kRvbTimeId) == 1; }));
	// Exactly three writes are expected, so no other port is touched.
	ASSERT_EQ (lv2View->writes.size (), 3u);
	EXPECT_EQ (lv2View->writes[0].kind, Lv2UiView::PortWrite::touchOn);
	EXPECT_NEAR (lv2View->writes[1].value, 2.5f, 1e-5f);
	EXPECT_EQ (lv2View->writes[2].kind, Lv2UiView::PortWrite::touchOff);

	// Bypass on is the enabled port at 0, and off again 1.
	lv2View->writes.clear ();
	const VSTGUI::CPoint bypass = layout ().bypassButton.getCenter ();
	input.moveTo (int (bypass.x), int (bypass.y));
	// The first click turns bypass on by writing 0 to the enabled port; the second turns it off by
	// writing 1.
	for (float expected : {0.f, 1.f})
	{
		input.click ();
		// Waits for a whole gesture: at least three writes, ending in a touchOff.
		ASSERT_TRUE (waitFor ([&] { return lv2View->writes.size () >= 3 && lv2View->writes.back ().kind ==
		                                                                       Lv2UiView::PortWrite::touchOff; }));
		EXPECT_EQ (lv2View->writes[1].port, uint32_t (lv2::kEnabledPort));
		EXPECT_EQ (lv2View->writes[1].value, expected);
		lv2View->writes.clear ();
		window.runFor (std::chrono::milliseconds (450)); // no double click
	}
}

// Clicks the next-preset button once, then checks that each parameter port gets one write wrapped
// in its own touchOn and touchOff.
TEST_F (Lv2EditorTest, PresetsChosenInTheEditorAreTouchedPortWrites)
{
	openLv2 ();
	SyntheticInput input;
	const VSTGUI::CPoint next = layout ().presetNext.getCenter ();
	input.moveTo (int (next.x), int (next.y));
	input.click ();
	// The preset after "Default": its seven values, each between two touches; Bypass stays.
	const FactoryPreset& preset = factoryPresets ().at (1);
	// There are three writes per parameter port. After 100 ms more the count must still be exactly
	// that, so no late writes arrive.
	ASSERT_TRUE (waitFor ([&] { return lv2View->writes.size () >= 3 * lv2::kParameterPortCount; }));
	window.runFor (std::chrono::milliseconds (100));
	ASSERT_EQ (lv2View->writes.size (), size_t (3 * lv2::kParameterPortCount));
	for (uint32_t port = 0; port < lv2::kParameterPortCount; ++port)
	{
		EXPECT_EQ (countWrites (Lv2UiView::PortWrite::touchOn, port), 1u) << port;
		EXPECT_EQ (countWrites (Lv2UiView::PortWrite::touchOff, port), 1u) << port;
		const auto write = std::find_if (lv2View->writes.begin (), lv2View->writes.end (), [&] (const auto& w) {
			return w.kind == Lv2UiView::PortWrite::write && w.port == port;
		});
		ASSERT_NE (write, lv2View->writes.end ()) << port;
		// Each write carries the preset's value for that port, as portValueFor converts it.
		EXPECT_EQ (write->value, lv2::portValueFor (port, preset.values[port])) << port;
	}
	EXPECT_EQ (countWrites (Lv2UiView::PortWrite::write, lv2::kEnabledPort), 0u);
}

// Opens with a host scale factor of 2, passed to the UI through the options feature.
TEST_F (Lv2EditorTest, TakesTheHostsScaleFactor)
{
	openLv2 ({}, 2.f);
	ASSERT_FALSE (lv2View->sizeRequests.empty ());
	// The UI's first ui:resize request is twice the layout's size in each dimension.
	EXPECT_EQ (lv2View->sizeRequests.front ().getWidth (), int32 (2 * layout ().size.getWidth ()));
	EXPECT_EQ (lv2View->sizeRequests.front ().getHeight (), int32 (2 * layout ().size.getHeight ()));
	EXPECT_TRUE (waitFor ([&] {
		// Mix's default shows as half the knob's sweep, measured on the capture at scale 2, within
		// 6.
		return std::fabs (knobSweep (window.capture (), kMixId, 2) - 0.5 * layout ().rangeAngle) <= 6;
	}));
}

// Sends port events after opening and checks that the knobs follow them; none of these events may
// cause a write back.
TEST_F (Lv2EditorTest, KnobsFollowTheHostsPortEvents)
{
	openLv2 ();
	const double range = layout ().rangeAngle;
	// By the checks below, 6 shows at the full sweep of Reverb time and -36 at no sweep of Level.
	lv2View->portEvent (kRvbTimeId, 6.f);
	lv2View->portEvent (kLevelId, -36.f);
	lv2View->portEvent (kLPCutId, 2000.f); // a quarter of the law's way: 500 × 32^0.4
	Image shown;
	EXPECT_TRUE (waitFor ([&] {
		shown = window.capture ();
		return std::fabs (knobSweep (shown, kRvbTimeId) - range) <= 6 && knobSweep (shown, kLevelId) < 6 &&
		       std::fabs (knobSweep (shown, kLPCutId) - 0.4 * range) <= 6;
	}));
	// Values outside a port's range show at its end.
	lv2View->portEvent (kMixId, 250.f);
	EXPECT_TRUE (waitFor ([&] { return std::fabs (knobSweep (window.capture (), kMixId) - range) <= 6; }));
	EXPECT_TRUE (lv2View->writes.empty ());
}

/** The smallest and largest size the window's WM_NORMAL_HINTS give. */
bool sizeHints (uintptr_t window, int& minWidth, int& minHeight, int& maxWidth, int& maxHeight)
{
	// Reads WM_NORMAL_HINTS over its own connection to the default display, as up to 18 32-bit
	// fields in the ICCCM layout; fields 5 and 6 are the minimum width and height, 7 and 8 the
	// maximum.
	xcb_connection_t* connection = xcb_connect (nullptr, nullptr);
	xcb_get_property_reply_t* reply = xcb_get_property_reply (
	    connection,
	    xcb_get_property (connection, 0, xcb_window_t (window), XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, 18),
	    nullptr);
	// Fails unless all 18 fields (72 bytes) were returned; freeing a null reply does nothing.
	bool found = reply && xcb_get_property_value_length (reply) >= 18 * 4;
	if (found)
	{
		const auto* hints = static_cast<const uint32_t*> (xcb_get_property_value (reply));
		minWidth = int (hints[5]);
		minHeight = int (hints[6]);
		maxWidth = int (hints[7]);
		maxHeight = int (hints[8]);
	}
	free (reply);
	xcb_disconnect (connection);
	return found;
}

// Checks the size the UI first asks for and the limits it sets on its window. It then checks that
// the UI redraws at the sizes the host and the window system give it.
TEST_F (Lv2EditorTest, TakesTheSizesTheHostGives)
{
	openLv2 ();
	const int width = int (layout ().size.getWidth ());
	const int height = int (layout ().size.getHeight ());
	// It asked for its own size, and tells the window system its limits.
	ASSERT_FALSE (lv2View->sizeRequests.empty ());
	EXPECT_EQ (lv2View->sizeRequests.front ().getWidth (), width);
	EXPECT_EQ (lv2View->sizeRequests.front ().getHeight (), height);
	int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
	ASSERT_TRUE (sizeHints (lv2View->widget (), minWidth, minHeight, maxWidth, maxHeight));
	EXPECT_EQ (minWidth, width);
	EXPECT_EQ (minHeight, height);
	// The UI allows up to three times its own size.
	EXPECT_EQ (maxWidth, 3 * width);
	EXPECT_EQ (maxHeight, 3 * height);

	// Through ui:resize: the host's window, then the UI.
	ASSERT_TRUE (window.resizeByHost (2 * width, 2 * height));
	// At twice the size the knobs are drawn at scale 2, and Level's default shows as three
	// quarters of the sweep.
	EXPECT_TRUE (waitFor ([&] {
		const Image shown = window.capture ();
		return std::fabs (knobSweep (shown, kLevelId, 2) - 0.75 * layout ().rangeAngle) <= 6;
	}));
	// The UI's window resized directly, as suil and Carla do.
	ASSERT_TRUE (lv2View->resizeUiWindow (width * 3 / 2, height * 3 / 2));
	// At one and a half times the size, the same sweep is measured at scale 1.5.
	EXPECT_TRUE (waitFor ([&] {
		const Image shown = window.capture ();
		return std::fabs (knobSweep (shown, kLevelId, 1.5) - 0.75 * layout ().rangeAngle) <= 6;
	}));
}

// Runs four open-and-close rounds; each must leave no child window, no timer and no extra system
// resources behind.
TEST_F (Lv2EditorTest, OpensAndClosesRepeatedlyLeavingNothingBehind)
{
	const auto resources = systemResourcesInUse ();
	for (int round = 0; round < 4; ++round)
	{
		openLv2 ();
		// The UI adds exactly one child window to the host's window.
		EXPECT_EQ (window.childWindowCount (), 1);
		window.close ();
		// Closing the window detaches the view, which unregisters its idle timer.
		EXPECT_EQ (window.timerCount (), 0u);
		EXPECT_TRUE (waitFor ([&] { return window.childWindowCount () == 0; })) << round;
		// take moves the reference out of lv2View without releasing it, so release returning 0
		// means the test held the last reference.
		EXPECT_EQ (lv2View.take ()->release (), 0u);
	}
	EXPECT_EQ (systemResourcesInUse (), resources);
}

} // namespace
