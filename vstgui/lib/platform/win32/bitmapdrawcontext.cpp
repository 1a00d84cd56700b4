// SPDX-License-Identifier: GPL-3.0-or-later
#include "vstgui/lib/platform/win32/bitmapdrawcontext.h"

#include <algorithm>
#include <cmath>

namespace VSTGUI {
namespace Win32 {

namespace {

constexpr double kRadians = M_PI / 180.;
/** Largest distance of a flattened arc from the true one, in pixels. */
constexpr double kFlatness = 0.02;

using Gdiplus::REAL;

REAL real (double value) { return static_cast<REAL> (value); }

CRect intersection (const CRect& a, const CRect& b)
{
	CRect result (std::max (a.left, b.left), std::max (a.top, b.top), std::min (a.right, b.right),
	              std::min (a.bottom, b.bottom));
	if (result.right < result.left)
		result.right = result.left;
	if (result.bottom < result.top)
		result.bottom = result.top;
	return result;
}

bool isEmpty (const CRect& rect) { return !(rect.right > rect.left) || !(rect.bottom > rect.top); }

/** How much of [from, from + 1) lies in [low, high). */
double overlap (double from, double low, double high)
{
	return std::clamp (std::min (from + 1, high) - std::max (from, low), 0., 1.);
}

Contour rectangle (const CRect& rect)
{
	return {{rect.left, rect.top}, {rect.right, rect.top}, {rect.right, rect.bottom}, {rect.left, rect.bottom}};
}

CRect inflated (const CRect& rect, double by)
{
	return CRect (rect.left - by, rect.top - by, rect.right + by, rect.bottom + by);
}

} // namespace

BitmapDrawContext::BitmapDrawContext (const PixelBuffer& pixels, Gdiplus::Graphics& text, GdiplusSession& fonts)
: target (pixels), textGraphics (text), session (fonts)
{
	state.clip = CRect (0, 0, target.width, target.height);
	textGraphics.SetTextRenderingHint (Gdiplus::TextRenderingHintAntiAlias);
	// Pixel centres at half coordinates, as for the shapes.
	textGraphics.SetPixelOffsetMode (Gdiplus::PixelOffsetModeHalf);
}

//--- state --------------------------------------------------------------------

DevicePoint BitmapDrawContext::toDevice (const CPoint& point) const
{
	return {point.x * state.scale + state.dx, point.y * state.scale + state.dy};
}

CRect BitmapDrawContext::toDevice (const CRect& rect) const
{
	const DevicePoint topLeft = toDevice (CPoint (rect.left, rect.top));
	const DevicePoint bottomRight = toDevice (CPoint (rect.right, rect.bottom));
	return CRect (topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
}

void BitmapDrawContext::saveGlobalState () { saved.push_back (state); }

void BitmapDrawContext::restoreGlobalState ()
{
	if (saved.empty ())
		return;
	state = saved.back ();
	saved.pop_back ();
}

void BitmapDrawContext::offset (CCoord dx, CCoord dy)
{
	state.dx += dx * state.scale;
	state.dy += dy * state.scale;
}

void BitmapDrawContext::scale (double factor) { state.scale *= factor; }

void BitmapDrawContext::clipRect (const CRect& rect)
{
	state.clip = intersection (state.clip, toDevice (rect));
}

//--- pixels -------------------------------------------------------------------

double BitmapDrawContext::pixelCoverage (int x, int y) const
{
	return overlap (x, state.clip.left, state.clip.right) * overlap (y, state.clip.top, state.clip.bottom);
}

void BitmapDrawContext::blend (int x, int y, float coverage, const CColor& color)
{
	const double alpha = coverage * pixelCoverage (x, y) * color.alpha / 255.;
	if (alpha <= 0)
		return;
	std::uint32_t& pixel = target.pixels[static_cast<size_t> (y) * static_cast<size_t> (target.width) + x];
	auto mix = [&] (int shift, std::uint8_t channel) {
		const double below = (pixel >> shift) & 0xff;
		return static_cast<std::uint32_t> (std::lround (below + (channel - below) * alpha)) << shift;
	};
	pixel = 0xff000000u | mix (16, color.red) | mix (8, color.green) | mix (0, color.blue);
}

void BitmapDrawContext::fillDeviceRect (const CRect& rect, const CColor& color)
{
	// Rectangles need no rasterizer: their coverage is the clip's, per axis.
	const CRect area = intersection (intersection (rect, state.clip), CRect (0, 0, target.width, target.height));
	if (isEmpty (area))
		return;
	for (int y = static_cast<int> (std::floor (area.top)); y < area.bottom; ++y)
		for (int x = static_cast<int> (std::floor (area.left)); x < area.right; ++x)
		{
			const double coverage = overlap (x, rect.left, rect.right) * overlap (y, rect.top, rect.bottom);
			blend (x, y, static_cast<float> (coverage), color);
		}
}

void BitmapDrawContext::fill (const std::vector<Contour>& contours, const CColor& color)
{
	CRect bounds (HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL);
	for (const Contour& contour : contours)
		for (const DevicePoint& point : contour)
		{
			bounds.left = std::min (bounds.left, point.x);
			bounds.top = std::min (bounds.top, point.y);
			bounds.right = std::max (bounds.right, point.x);
			bounds.bottom = std::max (bounds.bottom, point.y);
		}
	const CRect area = intersection (intersection (bounds, state.clip), CRect (0, 0, target.width, target.height));
	if (isEmpty (area))
		return;
	rasterizer.begin (static_cast<int> (std::floor (area.left)), static_cast<int> (std::floor (area.top)),
	                  static_cast<int> (std::ceil (area.right)), static_cast<int> (std::ceil (area.bottom)));
	for (const Contour& contour : contours)
		rasterizer.addContour (contour);
	rasterizer.forEachCovered ([&] (int x, int y, float coverage) { blend (x, y, coverage, color); });
}

//--- shapes -------------------------------------------------------------------

void BitmapDrawContext::addArc (Contour& contour, DevicePoint center, double radiusX, double radiusY,
                                double startAngle, double endAngle) const
{
	const double radius = std::max (radiusX, radiusY);
	const double sweep = (endAngle - startAngle) * kRadians;
	// Segments short enough that none strays more than kFlatness from the arc.
	const double step = radius > kFlatness ? 2 * std::acos (1 - kFlatness / radius) : M_PI / 2;
	const int segments = std::clamp (static_cast<int> (std::ceil (std::fabs (sweep) / step)), 1, 4096);
	for (int i = 0; i <= segments; ++i)
	{
		const double angle = startAngle * kRadians + sweep * i / segments;
		contour.push_back ({center.x + radiusX * std::cos (angle), center.y + radiusY * std::sin (angle)});
	}
}

void BitmapDrawContext::addCap (Contour& contour, DevicePoint center, double radius, double fromAngle) const
{
	addArc (contour, center, radius, radius, fromAngle, fromAngle + 180);
}

void BitmapDrawContext::drawRect (const CRect& rect, CDrawStyle style)
{
	const CRect device = toDevice (rect);
	if (isEmpty (device))
		return;
	if (style != kDrawStroked)
		fillDeviceRect (device, getFillColor ());
	const double half = deviceLength (getLineWidth ()) / 2;
	if (style == kDrawFilled || !(half > 0))
		return;
	// Mitred corners: the frame between the rectangle grown and shrunk by half the width.
	std::vector<Contour> frame {rectangle (inflated (device, half))};
	const CRect inner = inflated (device, -half);
	if (!isEmpty (inner))
	{
		Contour hole = rectangle (inner);
		std::reverse (hole.begin (), hole.end ());
		frame.push_back (std::move (hole));
	}
	fill (frame, getFrameColor ());
}

void BitmapDrawContext::drawRoundRect (const CRect& rect, CCoord radius, CDrawStyle style)
{
	const double r = std::min ({radius, rect.getWidth () / 2., rect.getHeight () / 2.});
	if (!(r > 0))
		return drawRect (rect, style);
	const CRect device = toDevice (rect);
	auto outline = [&] (const CRect& box, double cornerRadius) {
		Contour contour;
		const double c = std::max (0., cornerRadius);
		addArc (contour, {box.right - c, box.top + c}, c, c, -90, 0);
		addArc (contour, {box.right - c, box.bottom - c}, c, c, 0, 90);
		addArc (contour, {box.left + c, box.bottom - c}, c, c, 90, 180);
		addArc (contour, {box.left + c, box.top + c}, c, c, 180, 270);
		return contour;
	};
	const double deviceRadius = deviceLength (r);
	if (style != kDrawStroked)
		fill ({outline (device, deviceRadius)}, getFillColor ());
	const double half = deviceLength (getLineWidth ()) / 2;
	if (style == kDrawFilled || !(half > 0))
		return;
	std::vector<Contour> frame {outline (inflated (device, half), deviceRadius + half)};
	const CRect inner = inflated (device, -half);
	if (!isEmpty (inner))
	{
		Contour hole = outline (inner, std::min ({deviceRadius - half, inner.getWidth () / 2, inner.getHeight () / 2}));
		std::reverse (hole.begin (), hole.end ());
		frame.push_back (std::move (hole));
	}
	fill (frame, getFrameColor ());
}

void BitmapDrawContext::drawArc (const CRect& rect, double startAngle, double endAngle, CDrawStyle style)
{
	if (!(rect.getWidth () > 0) || !(rect.getHeight () > 0) || !std::isfinite (startAngle) ||
	    !std::isfinite (endAngle))
		return;
	// As cairo: an end before the start goes round until it is past it.
	while (endAngle < startAngle)
		endAngle += 360;
	const double sweep = std::min (endAngle - startAngle, 360.);
	endAngle = startAngle + sweep;
	if (sweep == 0)
		return;
	const DevicePoint center = toDevice (rect.getCenter ());
	const double radiusX = deviceLength (rect.getWidth () / 2);
	const double radiusY = deviceLength (rect.getHeight () / 2);
	if (style != kDrawStroked)
	{
		// The arc closed by its chord.
		Contour shape;
		addArc (shape, center, radiusX, radiusY, startAngle, endAngle);
		fill ({shape}, getFillColor ());
	}
	const double half = deviceLength (getLineWidth ()) / 2;
	if (style == kDrawFilled || !(half > 0))
		return;
	const double innerX = std::max (0., radiusX - half);
	const double innerY = std::max (0., radiusY - half);
	std::vector<Contour> stroke (1);
	if (sweep >= 360)
	{
		// A ring: the outer ellipse and the inner one backwards.
		addArc (stroke[0], center, radiusX + half, radiusY + half, 0, 360);
		if (innerX > 0 && innerY > 0)
		{
			stroke.emplace_back ();
			addArc (stroke[1], center, innerX, innerY, 360, 0);
		}
	}
	else
	{
		// Along the outside, round the end, back along the inside, round the start.
		Contour& outline = stroke[0];
		addArc (outline, center, radiusX + half, radiusY + half, startAngle, endAngle);
		const DevicePoint end {center.x + radiusX * std::cos (endAngle * kRadians),
		                       center.y + radiusY * std::sin (endAngle * kRadians)};
		const DevicePoint start {center.x + radiusX * std::cos (startAngle * kRadians),
		                         center.y + radiusY * std::sin (startAngle * kRadians)};
		if (getLineCap () == kLineCapRound)
			addCap (outline, end, half, endAngle);
		addArc (outline, center, innerX, innerY, endAngle, startAngle);
		if (getLineCap () == kLineCapRound)
			addCap (outline, start, half, startAngle + 180);
	}
	fill (stroke, getFrameColor ());
}

void BitmapDrawContext::drawLine (const CPoint& from, const CPoint& to)
{
	const DevicePoint start = toDevice (from);
	const DevicePoint end = toDevice (to);
	const double half = deviceLength (getLineWidth ()) / 2;
	if (!(half > 0))
		return;
	const double length = std::hypot (end.x - start.x, end.y - start.y);
	const bool round = getLineCap () == kLineCapRound;
	if (!(length > 1e-9))
	{
		// A point: a dot with round caps, nothing with butt caps.
		if (round)
		{
			Contour dot;
			addArc (dot, start, half, half, 0, 360);
			fill ({dot}, getFrameColor ());
		}
		return;
	}
	const double angle = std::atan2 (end.y - start.y, end.x - start.x) / kRadians;
	// The side to the left of the line, then the right.
	const double nx = -(end.y - start.y) / length * half;
	const double ny = (end.x - start.x) / length * half;
	Contour outline {{start.x - nx, start.y - ny}, {end.x - nx, end.y - ny}};
	if (round)
		addCap (outline, end, half, angle - 90);
	outline.push_back ({end.x + nx, end.y + ny});
	outline.push_back ({start.x + nx, start.y + ny});
	if (round)
		addCap (outline, start, half, angle + 90);
	fill ({outline}, getFrameColor ());
}

//--- text ---------------------------------------------------------------------

CCoord BitmapDrawContext::getStringWidth (const std::string& text)
{
	const Gdiplus::Font* textFont = session.font (getFont ());
	if (!textFont || text.empty ())
		return 0;
	// In the font's own units, which are the views' coordinates.
	textGraphics.ResetTransform ();
	const std::wstring wide = widen (text);
	Gdiplus::RectF bounds;
	textGraphics.MeasureString (wide.c_str (), static_cast<INT> (wide.size ()), textFont, Gdiplus::PointF (0, 0),
	                            &session.typographic (), &bounds);
	return bounds.Width;
}

void BitmapDrawContext::drawString (const std::string& text, const CRect& rect, CHoriTxtAlign align)
{
	const Gdiplus::Font* textFont = session.font (getFont ());
	if (text.empty () || !textFont)
		return;
	Gdiplus::FontFamily family;
	if (textFont->GetFamily (&family) != Gdiplus::Ok)
		return;
	const INT style = textFont->GetStyle ();
	const double em = family.GetEmHeight (style);
	if (!(em > 0))
		return;
	const double ascent = textFont->GetSize () * family.GetCellAscent (style) / em;
	const double descent = textFont->GetSize () * family.GetCellDescent (style) / em;

	const CPoint origin = textOrigin (rect, align, getStringWidth (text), ascent, descent);
	// The glyphs start on a whole device pixel: crisp at every scale.
	const DevicePoint start = toDevice (origin);
	const double startX = (std::round (start.x) - state.dx) / state.scale;
	const double startY = (std::round (start.y) - state.dy) / state.scale;

	const CRect clip = intersection (state.clip, toDevice (rect));
	if (isEmpty (clip))
		return;
	textGraphics.ResetTransform ();
	textGraphics.SetClip (Gdiplus::RectF (real (clip.left), real (clip.top), real (clip.getWidth ()),
	                                      real (clip.getHeight ())));
	const Gdiplus::Matrix toPixels (real (state.scale), 0, 0, real (state.scale), real (state.dx), real (state.dy));
	textGraphics.SetTransform (&toPixels);
	const std::wstring wide = widen (text);
	const CColor& color = getFontColor ();
	Gdiplus::SolidBrush brush (Gdiplus::Color (color.alpha, color.red, color.green, color.blue));
	// GDI+ places the top of the line at the origin; the baseline lies an ascent below.
	textGraphics.DrawString (wide.c_str (), static_cast<INT> (wide.size ()), textFont,
	                         Gdiplus::PointF (real (startX), real (startY - ascent)), &session.typographic (), &brush);
	textGraphics.ResetClip ();
	textGraphics.ResetTransform ();
	// The shapes drawn next go into the same pixels.
	textGraphics.Flush (Gdiplus::FlushIntentionSync);
}

} // namespace Win32
} // namespace VSTGUI
