// SPDX-License-Identifier: GPL-3.0-or-later
// What the editor's tests through the bundle share: where the editor's parts
// lie (read from the bundle's UI description), reading the window's pixels,
// and a fixture with a plug-in, a host window (on the private X server, or
// Wine's desktop) and the edits that reach the host.
#pragma once

#include "editorhost.h"
#include "pluginhost.h"

#include "vstgui/lib/vstguibase.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace kaliro {
namespace test {

/** Where the editor's parts lie, in the template's units, read from the UI
    description in the bundle. */
struct Layout
{
	VSTGUI::CRect size;
	VSTGUI::CColor background;
	VSTGUI::CColor corona;
	double startAngle = 0; // degrees, clockwise from three o'clock
	double rangeAngle = 0;
	std::map<Steinberg::Vst::ParamID, VSTGUI::CRect> knobs;
	std::map<Steinberg::Vst::ParamID, VSTGUI::CRect> valueDisplays;
	VSTGUI::CRect bypassButton;
	VSTGUI::CRect aboutLabel;
	VSTGUI::CRect aboutButton;
	VSTGUI::CRect presetPrevious, presetMenu, presetNext;
};

const Layout& layout ();

/** A file for a test's artefacts (screenshots), in the build folder; names
    and paths in UTF-8. */
std::string outputPath (const std::string& name);

/** Whether a pixel (0xRRGGBB) is within tolerance of a colour in every channel. */
bool near (std::uint32_t pixel, const VSTGUI::CColor& color, int tolerance = 24);

/** How far, in degrees from the start angle, a knob's corona reaches in a
    window drawn at the given scale; -1 when it shows none. */
double knobSweep (const host::Image& image, Steinberg::Vst::ParamID id, double scale = 1);

int countPixels (const host::Image& image, const VSTGUI::CRect& rect, const std::function<bool (std::uint32_t)>& test);

class EditorTest : public ::testing::Test
{
protected:
	using Edit = host::ComponentHandler::Edit;
	using EditKind = host::ComponentHandler::EditKind;

	void SetUp () override;
	void TearDown () override;

	Steinberg::IPtr<Steinberg::IPlugView> createEditor ();
	/** Creates the editor, opens it in the window and waits until it is drawn. */
	void open ();

	bool waitFor (const std::function<bool ()>& done, int milliseconds = 3000);
	/** Drawn: the editor's background covers a good part of the window. */
	bool waitUntilDrawn (double scale = 1);
	bool knobsShowTheirParameters (const host::Image& image, double scale = 1);
	size_t count (EditKind kind, Steinberg::Vst::ParamID id) const;

	/** The window pixel (screen coordinates: the window lies at the origin)
	    of a point of the template at the given scale. */
	static void windowPoint (const VSTGUI::CPoint& point, int& x, int& y, double scale = 1);

	std::unique_ptr<host::Plugin> plugin;
	Steinberg::Vst::IEditController* controller = nullptr;
	host::ComponentHandler* handler = nullptr;
	host::EditorWindow window;
	Steinberg::IPtr<Steinberg::IPlugView> view;
};

} // namespace test
} // namespace kaliro
