// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing of views on Windows, into a 32-bit bitmap: shapes through the
// coverage rasterizer (antialiased by exact area, the same pixels on every
// Windows and under Wine), text through GDI+ with the session's fonts.
// Pixels cover [x, x + 1), and shapes, strokes and text are placed as with
// cairo on Linux.
#pragma once

#include "vstgui/lib/cdrawcontext.h"
#include "vstgui/lib/platform/win32/coveragerasterizer.h"
#include "vstgui/lib/platform/win32/gdiplussession.h"

#include <cstdint>
#include <vector>

namespace VSTGUI {
namespace Win32 {

/** Pixels as Windows' 32-bit bitmaps hold them: 0xAARRGGBB, top row first. */
struct PixelBuffer
{
	std::uint32_t* pixels {nullptr};
	int width {0};
	int height {0};
};

class BitmapDrawContext : public CDrawContext
{
public:
	/** Draws into target; text goes through text, a GDI+ view of the same
	    pixels. Both stay the caller's. */
	BitmapDrawContext (const PixelBuffer& target, Gdiplus::Graphics& text, GdiplusSession& session);

	void drawRect (const CRect& rect, CDrawStyle style) override;
	void drawRoundRect (const CRect& rect, CCoord radius, CDrawStyle style) override;
	void drawArc (const CRect& rect, double startAngle, double endAngle, CDrawStyle style) override;
	void drawLine (const CPoint& from, const CPoint& to) override;
	void drawString (const std::string& text, const CRect& rect, CHoriTxtAlign align) override;
	CCoord getStringWidth (const std::string& text) override;

	void saveGlobalState () override;
	void restoreGlobalState () override;
	void offset (CCoord dx, CCoord dy) override;
	void scale (double factor) override;
	void clipRect (const CRect& rect) override;

private:
	/** Where user coordinates land in the bitmap, and what may be drawn. */
	struct State
	{
		double scale {1};
		double dx {0};
		double dy {0};
		CRect clip; // device pixels
	};

	DevicePoint toDevice (const CPoint& point) const;
	CRect toDevice (const CRect& rect) const;
	double deviceLength (CCoord length) const { return length * state.scale; }
	/** The contours of an ellipse's arc around a device centre, clockwise
	    from start to end (degrees, from three o'clock). */
	void addArc (Contour& contour, DevicePoint center, double radiusX, double radiusY, double startAngle,
	             double endAngle) const;
	/** A half circle around centre from the direction given (degrees), clockwise. */
	void addCap (Contour& contour, DevicePoint center, double radius, double fromAngle) const;

	void fill (const std::vector<Contour>& contours, const CColor& color);
	void fillDeviceRect (const CRect& rect, const CColor& color);
	void blend (int x, int y, float coverage, const CColor& color);
	double pixelCoverage (int x, int y) const;

	PixelBuffer target;
	Gdiplus::Graphics& textGraphics;
	GdiplusSession& session;
	State state;
	std::vector<State> saved;
	CoverageRasterizer rasterizer;
};

} // namespace Win32
} // namespace VSTGUI
