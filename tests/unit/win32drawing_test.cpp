// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows back end's drawing without a window: the typeface shipped in
// the bundle, found by name and as the fallback; text left out, not a crash,
// where no typeface exists; GDI+ started anew after the last editor; shapes
// and text on the pixels where cairo puts them.
#include "vstgui/lib/platform/win32/bitmapdrawcontext.h"
#include "vstgui/lib/vstguiinit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace VSTGUI;
using namespace VSTGUI::Win32;

namespace {

const std::string kShippedFaces = std::string (KALIRO_BUNDLE_PATH) + "/Contents/Resources/";

std::wstring familyOf (const Gdiplus::Font& font)
{
	Gdiplus::FontFamily family;
	font.GetFamily (&family);
	wchar_t name[LF_FACESIZE] {};
	family.GetFamilyName (name);
	return name;
}

/** A black bitmap with a context drawing into it. */
struct Canvas
{
	int width;
	int height;
	std::vector<std::uint32_t> pixels;
	std::shared_ptr<GdiplusSession> session = GdiplusSession::acquire ();
	std::unique_ptr<Gdiplus::Bitmap> image;
	std::unique_ptr<Gdiplus::Graphics> text;
	std::unique_ptr<BitmapDrawContext> context;

	Canvas (int w, int h) : width (w), height (h), pixels (static_cast<size_t> (w * h), 0xff000000u)
	{
		image = std::make_unique<Gdiplus::Bitmap> (w, h, w * 4, PixelFormat32bppPARGB,
		                                           reinterpret_cast<BYTE*> (pixels.data ()));
		text = std::make_unique<Gdiplus::Graphics> (image.get ());
		context = std::make_unique<BitmapDrawContext> (PixelBuffer {pixels.data (), w, h}, *text, *session);
	}
	~Canvas ()
	{
		// GDI+ objects before the session that may end with them.
		context.reset ();
		text.reset ();
		image.reset ();
	}
	/** Red channel of a pixel. */
	int at (int x, int y) const { return static_cast<int> ((pixels[static_cast<size_t> (y * width + x)] >> 16) & 0xff); }
	int litPixels () const
	{
		return static_cast<int> (std::count_if (pixels.begin (), pixels.end (),
		                                        [] (std::uint32_t p) { return (p & 0xffffff) != 0; }));
	}
};

TEST (Win32Drawing, TheShippedTypefaceByNameAndAsFallback)
{
	setResourceBasePath (kShippedFaces);
	auto session = GdiplusSession::acquire ();
	ASSERT_TRUE (session);
	EXPECT_EQ (GdiplusSession::acquire (), session) << "one session while any editor holds it";
	// The shipped faces, or the very same ones the process has already (Wine
	// offers the system's): loaded privately at the latest for the fallback.
	for (const char* name : {"DejaVu Sans", "No Such Face"})
	{
		const Gdiplus::Font* font = session->font (CFontDesc (name, 11, kBoldFace));
		ASSERT_NE (font, nullptr) << name;
		EXPECT_EQ (familyOf (*font), L"DejaVu Sans") << name;
		EXPECT_EQ (font->GetStyle (), Gdiplus::FontStyleBold) << name;
		EXPECT_EQ (font->GetSize (), 11.f) << name;
	}
	EXPECT_EQ (session->shippedFamilyCount (), 1); // regular and bold: one family
	EXPECT_EQ (session->font (CFontDesc ("DejaVu Sans", 0)), nullptr);
	setResourceBasePath ("");
}

TEST (Win32Drawing, WithoutAnyTypefaceTextIsLeftOut)
{
	setResourceBasePath ("");
	Canvas canvas (80, 20);
	ASSERT_TRUE (canvas.session);
	EXPECT_EQ (canvas.session->shippedFamilyCount (), 0);
	// Windows has a face of its own to fall back on; Wine has none at all.
	const Gdiplus::Font* font = canvas.session->font (CFontDesc ("No Such Face", 11));
	if (font)
	{
		const std::wstring family = familyOf (*font);
		EXPECT_TRUE (family == L"Segoe UI" || family == L"Tahoma" || family == L"Arial" ||
		             family == L"Microsoft Sans Serif")
		    << std::string (family.begin (), family.end ());
	}
	canvas.context->setFont (CFontDesc ("No Such Face", 11));
	canvas.context->setFontColor (kWhiteCColor);
	canvas.context->drawString ("abc", CRect (0, 0, 80, 20), kLeftText);
	EXPECT_EQ (canvas.context->getStringWidth ("abc") > 0, font != nullptr);
	EXPECT_EQ (canvas.litPixels () > 0, font != nullptr);
}

TEST (Win32Drawing, GdiplusStartsAnewAfterTheLastEditor)
{
	setResourceBasePath (kShippedFaces);
	std::vector<std::uint32_t> first;
	for (int round = 0; round < 3; ++round)
	{
		Canvas canvas (120, 30);
		ASSERT_TRUE (canvas.session) << round;
		canvas.context->setFont (CFontDesc ("DejaVu Sans", 14, kBoldFace));
		canvas.context->setFontColor (kWhiteCColor);
		canvas.context->drawString ("1.1.0, VST3", CRect (0, 0, 120, 30), kCenterText);
		EXPECT_GT (canvas.litPixels (), 100) << round;
		if (round == 0)
			first = canvas.pixels;
		else
			EXPECT_EQ (canvas.pixels, first) << round;
	}
	setResourceBasePath ("");
}

TEST (Win32Drawing, ShapesAndTextLandOnCairosPixels)
{
	setResourceBasePath (kShippedFaces);
	Canvas canvas (40, 40);
	CDrawContext& context = *canvas.context;
	context.setFillColor (kWhiteCColor);
	context.setFrameColor (kWhiteCColor);

	// A fill on whole pixels covers exactly them.
	context.drawRect (CRect (2, 2, 6, 4), kDrawFilled);
	EXPECT_EQ (canvas.at (2, 2), 255);
	EXPECT_EQ (canvas.at (5, 3), 255);
	EXPECT_EQ (canvas.at (6, 3), 0);
	EXPECT_EQ (canvas.at (3, 4), 0);
	// A line one unit wide on a whole coordinate straddles two pixels by halves.
	context.setLineWidth (1);
	context.drawLine (CPoint (10, 8), CPoint (10, 14));
	EXPECT_NEAR (canvas.at (9, 11), 128, 1);
	EXPECT_NEAR (canvas.at (10, 11), 128, 1);
	EXPECT_EQ (canvas.at (11, 11), 0);
	// Offset and scale, inside a clip that save and restore take back.
	context.saveGlobalState ();
	context.offset (20, 0);
	context.scale (2);
	context.clipRect (CRect (0, 0, 2, 20));
	context.drawRect (CRect (0, 0, 10, 1), kDrawFilled);
	context.restoreGlobalState ();
	EXPECT_EQ (canvas.at (20, 0), 255);
	EXPECT_EQ (canvas.at (23, 1), 255);
	EXPECT_EQ (canvas.at (24, 0), 0); // clipped
	EXPECT_EQ (canvas.at (20, 2), 0);
	context.drawRect (CRect (30, 0, 32, 2), kDrawFilled);
	EXPECT_EQ (canvas.at (31, 1), 255);

	// Text centred in its rectangle, and only there.
	Canvas words (100, 30);
	words.context->setFont (CFontDesc ("DejaVu Sans", 12));
	words.context->setFontColor (kWhiteCColor);
	const CRect box (20, 5, 80, 25);
	words.context->drawString ("Rvb Time", box, kCenterText);
	int left = 100, right = -1;
	for (int y = 0; y < 30; ++y)
		for (int x = 0; x < 100; ++x)
			if (words.at (x, y) > 0)
			{
				EXPECT_TRUE (box.pointInside (CPoint (x, y))) << x << "," << y;
				left = std::min (left, x);
				right = std::max (right, x);
			}
	ASSERT_GT (right, left);
	EXPECT_NEAR ((left + right + 1) / 2., box.getCenter ().x, 2);
	const double width = words.context->getStringWidth ("Rvb Time");
	EXPECT_NEAR (right + 1 - left, width, 2);
	setResourceBasePath ("");
}

} // namespace
