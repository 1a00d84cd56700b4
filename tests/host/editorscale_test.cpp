// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's size through the bundle: the host's scale factor (HiDPI),
// the size constraints, and windows the host or the user resizes (any size
// a host gives: the editor centred, the rest in its background colour).
// Whatever the size, the knobs show the same angles, and lines and text are drawn at
// the device's resolution; given the other platform's screenshots, the
// editor looks the same.
#include "editorfixture.h"
#include "paramids.h"
#include "syntheticinput.h"

#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace kaliro::test;
using kaliro::host::Image;

namespace {

ViewRect templateSizeAt (double scale)
{
	return ViewRect (0, 0, static_cast<int32> (std::lround (layout ().size.getWidth () * scale)),
	                 static_cast<int32> (std::lround (layout ().size.getHeight () * scale)));
}

bool sameSize (const ViewRect& a, const ViewRect& b)
{
	return a.getWidth () == b.getWidth () && a.getHeight () == b.getHeight ();
}

/** 2 x 2 blocks of the editor's area whose pixels are not all the same: none
    in a picture drawn at half the size and blown up. */
int unevenBlocks (const Image& image)
{
	int uneven = 0;
	for (int y = 0; y + 1 < image.height; y += 2)
		for (int x = 0; x + 1 < image.width; x += 2)
		{
			const std::uint32_t p = image.at (x, y);
			if (image.at (x + 1, y) != p || image.at (x, y + 1) != p || image.at (x + 1, y + 1) != p)
				++uneven;
		}
	return uneven;
}

/** The differences of the colour channels between two pictures in rect. */
std::vector<int> channelDifferences (const Image& a, const Image& b, const VSTGUI::CRect& rect)
{
	std::vector<int> differences;
	for (int y = static_cast<int> (rect.top); y < static_cast<int> (rect.bottom) && y < a.height; ++y)
		for (int x = static_cast<int> (rect.left); x < static_cast<int> (rect.right) && x < a.width; ++x)
			for (int shift : {0, 8, 16})
				differences.push_back (std::abs (static_cast<int> ((a.at (x, y) >> shift) & 0xff) -
				                                 static_cast<int> ((b.at (x, y) >> shift) & 0xff)));
	return differences;
}

/** The part of a picture in rect, as a picture of its own. */
Image cropped (const Image& image, const VSTGUI::CRect& rect)
{
	Image part;
	part.width = static_cast<int> (rect.getWidth ());
	part.height = static_cast<int> (rect.getHeight ());
	for (int y = 0; y < part.height; ++y)
		for (int x = 0; x < part.width; ++x)
		{
			const int sourceX = static_cast<int> (rect.left) + x;
			const int sourceY = static_cast<int> (rect.top) + y;
			const bool inside = sourceX < image.width && sourceY < image.height;
			part.pixels.push_back (inside ? image.at (sourceX, sourceY) : 0);
		}
	return part;
}

class EditorScaleTest : public EditorTest
{
protected:
	/** Waits until the window has the size and the knobs are drawn at the scale. */
	Image drawnAt (double scale)
	{
		Image image;
		const ViewRect expected = templateSizeAt (scale);
		EXPECT_TRUE (waitFor ([&] {
			image = window.capture ();
			return image.width == expected.getWidth () && image.height == expected.getHeight () &&
			       knobsShowTheirParameters (image, scale);
		})) << "scale " << scale;
		return image;
	}
};

TEST_F (EditorScaleTest, ScreenshotsAtOneAndTwoTimes)
{
	controller->setParamNormalized (kRvbTimeId, 0.8);
	controller->setParamNormalized (kHFDampId, 0.1);
	open ();
	const Image single = drawnAt (1);
	EXPECT_TRUE (single.writePng (outputPath ("editor-1x.png")));

	ASSERT_EQ (window.setContentScaleFactor (2.f), kResultTrue);
	// The view asked the host for twice its size, and the host gave it.
	ASSERT_FALSE (window.frame ().resizeRequests.empty ());
	EXPECT_TRUE (sameSize (window.frame ().resizeRequests.back (), templateSizeAt (2)));
	ViewRect reported;
	ASSERT_EQ (view->getSize (&reported), kResultTrue);
	EXPECT_TRUE (sameSize (reported, templateSizeAt (2)));
	const Image twice = drawnAt (2);
	EXPECT_TRUE (twice.writePng (outputPath ("editor-2x.png")));

	// Drawn anew at the device's resolution, not the small picture blown up.
	EXPECT_EQ (unevenBlocks (twice) > 2000, true) << unevenBlocks (twice);
	// Same angles: the same knobs at twice the radius.
	for (const auto& [id, rect] : layout ().knobs)
		EXPECT_NEAR (knobSweep (twice, id, 2), knobSweep (single, id, 1), 3) << id;

	// The same editor as on the other platform, where its screenshots are
	// given: the knobs to a few steps of antialiasing, the whole picture
	// close (each system rasterizes its glyphs its own way).
	const std::string other = KALIRO_OTHER_SCREENSHOTS;
	if (other.empty ())
		return;
	const std::pair<const Image*, double> shots[] = {{&single, 1.}, {&twice, 2.}};
	for (const auto& [ours, scale] : shots)
	{
		const std::string name = scale == 1 ? "editor-1x.png" : "editor-2x.png";
		const Image theirs = Image::readPng (other + "/" + name);
		ASSERT_EQ (theirs.width, ours->width) << name;
		ASSERT_EQ (theirs.height, ours->height) << name;
		for (const auto& [id, rect] : layout ().knobs)
		{
			const VSTGUI::CRect area (rect.left * scale, rect.top * scale, rect.right * scale, rect.bottom * scale);
			const auto differences = channelDifferences (*ours, theirs, area);
			EXPECT_LE (*std::max_element (differences.begin (), differences.end ()), 32) << name << ", knob " << id;
		}
		const auto differences = channelDifferences (*ours, theirs, VSTGUI::CRect (0, 0, ours->width, ours->height));
		const double mean = std::accumulate (differences.begin (), differences.end (), 0.) / static_cast<double> (differences.size ());
		EXPECT_LT (mean, 1.5) << name;
	}
}

TEST_F (EditorScaleTest, FractionalAndOutOfRangeScaleFactors)
{
	open ();
	struct Case
	{
		float factor;
		double scale; // what the view follows
	};
	const Case cases[] = {{1.25f, 1.25}, {1.5f, 1.5}, {3.f, 3.}, {4.f, 3.}, {0.5f, 1.}, {1.f, 1.}};
	for (const auto& c : cases)
	{
		ASSERT_EQ (window.setContentScaleFactor (c.factor), kResultTrue) << c.factor;
		EXPECT_TRUE (sameSize (window.size (), templateSizeAt (c.scale))) << c.factor;
		drawnAt (c.scale);
	}
	// Not a scale at all: refused, nothing changes.
	for (float factor : {0.f, -2.f, std::numeric_limits<float>::quiet_NaN (), std::numeric_limits<float>::infinity ()})
		EXPECT_NE (window.setContentScaleFactor (factor), kResultTrue) << factor;
	EXPECT_TRUE (sameSize (window.size (), templateSizeAt (1)));
}

TEST_F (EditorScaleTest, ScaleFactorBeforeAttachSizesTheWindow)
{
	view = createEditor ();
	FUnknownPtr<IPlugViewContentScaleSupport> scaling (view);
	ASSERT_TRUE (scaling);
	ASSERT_EQ (scaling->setContentScaleFactor (1.5f), kResultTrue);
	ViewRect size;
	ASSERT_EQ (view->getSize (&size), kResultTrue);
	EXPECT_TRUE (sameSize (size, templateSizeAt (1.5)));
	std::string error;
	ASSERT_TRUE (window.open (view, error)) << error;
	drawnAt (1.5);
}

TEST_F (EditorScaleTest, SizeConstraintsKeepTheAspectBetweenOneAndThreeTimes)
{
	view = createEditor ();
	EXPECT_EQ (view->canResize (), kResultTrue);
	EXPECT_EQ (view->checkSizeConstraint (nullptr), kInvalidArgument);
	struct Case
	{
		const char* what;
		float contentScale;
		ViewRect wanted;
		double scale;
	};
	const Case cases[] = {
	    {"the template's size", 1, {0, 0, 720, 280}, 1},
	    {"twice", 1, {0, 0, 1440, 560}, 2},
	    {"wider: the width decides", 1, {0, 0, 1000, 290}, 1000. / 720.},
	    {"taller: the height decides", 1, {0, 0, 730, 560}, 2},
	    {"smaller than the template", 1, {0, 0, 100, 100}, 1},
	    {"nothing at all", 1, {0, 0, 0, 0}, 1},
	    {"upside down", 1, {0, 0, -50, 300}, 1},
	    {"huge", 1, {0, 0, 5000, 5000}, 3},
	    {"off the screen's origin", 1, {300, 200, 1740, 760}, 2},
	    {"at scale 2: at least twice", 2, {0, 0, 720, 280}, 2},
	    {"at scale 2: up to six times", 2, {0, 0, 9000, 9000}, 6},
	};
	FUnknownPtr<IPlugViewContentScaleSupport> scaling (view);
	ASSERT_TRUE (scaling);
	for (const auto& c : cases)
	{
		ASSERT_EQ (scaling->setContentScaleFactor (c.contentScale), kResultTrue) << c.what;
		ViewRect rect = c.wanted;
		ASSERT_EQ (view->checkSizeConstraint (&rect), kResultTrue) << c.what;
		const ViewRect expected = templateSizeAt (c.scale);
		EXPECT_EQ (rect.left, c.wanted.left) << c.what;
		EXPECT_EQ (rect.top, c.wanted.top) << c.what;
		EXPECT_EQ (rect.getWidth (), expected.getWidth ()) << c.what;
		EXPECT_EQ (rect.getHeight (), expected.getHeight ()) << c.what;
	}
}

TEST_F (EditorScaleTest, TheUserResizesTheWindowAndTheEditorScales)
{
	open ();
	// Dragged 360 px to the right: one and a half times, in proportion.
	ASSERT_TRUE (window.resizeByUser (1080, 280));
	EXPECT_TRUE (sameSize (window.size (), templateSizeAt (1.5)));
	drawnAt (1.5);

	// The mouse lands where the knobs are drawn.
	SyntheticInput input;
	int x = 0, y = 0;
	windowPoint (layout ().knobs.at (kLevelId).getCenter (), x, y, 1.5);
	input.moveTo (x, y);
	input.press ();
	input.moveTo (x, y - 30);
	ASSERT_TRUE (waitFor ([&] { return count (EditKind::Perform, kLevelId) > 0; }));
	input.release ();
	ASSERT_TRUE (waitFor ([&] { return count (EditKind::End, kLevelId) == 1; }));
	// 30 device pixels are 20 units of the template: a tenth of the knob's range.
	EXPECT_NEAR (handler->edits[handler->edits.size () - 2].value, 0.75 + 20. / 200., 1e-3);

	// Back to the smallest size.
	ASSERT_TRUE (window.resizeByUser (10, 10));
	EXPECT_TRUE (sameSize (window.size (), templateSizeAt (1)));
}

TEST_F (EditorScaleTest, AnySizeTheHostGivesDrawsTheEditorCentredWithNoPixelLeftUnpainted)
{
	// Sizes off the aspect ratio, as Ardour gives when the user drags its
	// window (it asks no constraint), and too small ones.
	const std::pair<int, int> sizes[] = {{1300, 454}, {900, 700}, {1000, 1000}, {2000, 300},
	                                      {540, 210}, {300, 900},  {60, 40}};
	open ();
	for (const auto& [width, height] : sizes)
	{
		const std::string name = std::to_string (width) + "x" + std::to_string (height);
		ASSERT_TRUE (window.resizeByHost (width, height)) << name;
		ViewRect reported;
		view->getSize (&reported);
		EXPECT_TRUE (sameSize (reported, ViewRect (0, 0, width, height))) << name;
		// As large as fits, centred on whole pixels.
		const double scale = std::min (width / layout ().size.getWidth (), height / layout ().size.getHeight ());
		const double contentWidth = layout ().size.getWidth () * scale;
		const double contentHeight = layout ().size.getHeight () * scale;
		const int left = static_cast<int> (std::floor ((width - contentWidth) / 2));
		const int top = static_cast<int> (std::floor ((height - contentHeight) / 2));
		const VSTGUI::CRect content (left, top, std::ceil (left + contentWidth), std::ceil (top + contentHeight));
		// Every pixel around the editor in its background colour: none of
		// the host's window, none black.
		auto unpainted = [&] (const Image& image) {
			int count = 0;
			for (int y = 0; y < image.height; ++y)
				for (int x = 0; x < image.width; ++x)
					if (!content.pointInside (VSTGUI::CPoint (x, y)) && !near (image.at (x, y), layout ().background, 1))
						++count;
			return count;
		};
		Image image;
		const bool knobsVisible = scale >= 0.5; // smaller ones are too few pixels to read
		EXPECT_TRUE (waitFor ([&] {
			image = window.capture ();
			return image.width == width && image.height == height && unpainted (image) == 0 &&
			       (!knobsVisible || knobsShowTheirParameters (cropped (image, content), scale));
		})) << name;
		EXPECT_TRUE (image.writePng (outputPath ("editor-" + name + ".png")));
		EXPECT_EQ (unpainted (image), 0) << name;
		EXPECT_GT (countPixels (image, content, [] (std::uint32_t p) { return near (p, layout ().background, 1); }),
		           content.getWidth () * content.getHeight () / 4)
		    << name;
	}

	// The mouse lands where the knobs are drawn: the wheel over LPCut.
	ASSERT_TRUE (window.resizeByHost (1300, 454));
	const double scale = 454 / layout ().size.getHeight ();
	const int left = static_cast<int> (std::floor ((1300 - layout ().size.getWidth () * scale) / 2));
	int x = 0, y = 0;
	windowPoint (layout ().knobs.at (kLPCutId).getCenter (), x, y, scale);
	SyntheticInput input;
	input.moveTo (left + x, y);
	input.click (4);
	EXPECT_TRUE (waitFor ([&] { return count (EditKind::Perform, kLPCutId) == 1; }));
	EXPECT_EQ (handler->edits.front ().id, kLPCutId);
}

} // namespace
