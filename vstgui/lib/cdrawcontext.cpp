// SPDX-License-Identifier: GPL-3.0-or-later
#include "vstgui/lib/cdrawcontext.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace VSTGUI {

namespace {
constexpr double degrees = M_PI / 180.;
} // namespace

CDrawContext::CDrawContext (cairo_t* context) : cr (context) {}

void CDrawContext::setSource (const CColor& color)
{
	cairo_set_source_rgba (cr, color.normRed (), color.normGreen (), color.normBlue (), color.normAlpha ());
}

void CDrawContext::finishPath (CDrawStyle style)
{
	if (style != kDrawStroked)
	{
		setSource (fillColor);
		if (style == kDrawFilledAndStroked)
			cairo_fill_preserve (cr);
		else
			cairo_fill (cr);
	}
	if (style != kDrawFilled)
	{
		setSource (frameColor);
		cairo_set_line_width (cr, lineWidth);
		cairo_set_line_cap (cr, lineCap == kLineCapRound ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
		cairo_stroke (cr);
	}
}

void CDrawContext::drawRect (const CRect& rect, CDrawStyle style)
{
	cairo_rectangle (cr, rect.left, rect.top, rect.getWidth (), rect.getHeight ());
	finishPath (style);
}

void CDrawContext::drawRoundRect (const CRect& rect, CCoord radius, CDrawStyle style)
{
	const double r = std::min ({radius, rect.getWidth () / 2., rect.getHeight () / 2.});
	cairo_new_sub_path (cr);
	cairo_arc (cr, rect.right - r, rect.top + r, r, -90 * degrees, 0);
	cairo_arc (cr, rect.right - r, rect.bottom - r, r, 0, 90 * degrees);
	cairo_arc (cr, rect.left + r, rect.bottom - r, r, 90 * degrees, 180 * degrees);
	cairo_arc (cr, rect.left + r, rect.top + r, r, 180 * degrees, 270 * degrees);
	cairo_close_path (cr);
	finishPath (style);
}

void CDrawContext::drawEllipse (const CRect& rect, CDrawStyle style)
{
	drawArc (rect, 0, 360, style);
}

void CDrawContext::drawArc (const CRect& rect, double startAngle, double endAngle, CDrawStyle style)
{
	const CPoint center = rect.getCenter ();
	cairo_save (cr);
	cairo_translate (cr, center.x, center.y);
	cairo_scale (cr, rect.getWidth () / 2., rect.getHeight () / 2.);
	cairo_new_path (cr);
	cairo_arc (cr, 0, 0, 1, startAngle * degrees, endAngle * degrees);
	cairo_restore (cr); // strokes keep an even width
	finishPath (style);
}

void CDrawContext::drawLine (const CPoint& from, const CPoint& to)
{
	cairo_move_to (cr, from.x, from.y);
	cairo_line_to (cr, to.x, to.y);
	finishPath (kDrawStroked);
}

void CDrawContext::applyFont ()
{
	cairo_select_font_face (cr, font.getName ().c_str (),
	                        (font.getStyle () & kItalicFace) ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
	                        (font.getStyle () & kBoldFace) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
	cairo_set_font_size (cr, font.getSize ());
}

CCoord CDrawContext::getStringWidth (const std::string& text)
{
	applyFont ();
	cairo_text_extents_t extents {};
	cairo_text_extents (cr, text.c_str (), &extents);
	return extents.x_advance;
}

void CDrawContext::drawString (const std::string& text, const CRect& rect, CHoriTxtAlign align)
{
	if (text.empty ())
		return;
	cairo_save (cr);
	cairo_rectangle (cr, rect.left, rect.top, rect.getWidth (), rect.getHeight ());
	cairo_clip (cr);
	applyFont ();
	cairo_font_extents_t fontExtents {};
	cairo_font_extents (cr, &fontExtents);
	const CCoord width = getStringWidth (text);
	CCoord x = rect.left;
	if (align == kCenterText)
		x = rect.left + (rect.getWidth () - width) / 2.;
	else if (align == kRightText)
		x = rect.right - width;
	// Centre the font's ascent and descent, not the glyphs: labels line up.
	const CCoord y = rect.top + (rect.getHeight () + fontExtents.ascent - fontExtents.descent) / 2.;
	cairo_move_to (cr, std::round (x), std::round (y));
	setSource (fontColor);
	cairo_show_text (cr, text.c_str ());
	cairo_restore (cr);
}

void CDrawContext::saveGlobalState () { cairo_save (cr); }
void CDrawContext::restoreGlobalState () { cairo_restore (cr); }
void CDrawContext::offset (CCoord dx, CCoord dy) { cairo_translate (cr, dx, dy); }

void CDrawContext::clipRect (const CRect& rect)
{
	cairo_rectangle (cr, rect.left, rect.top, rect.getWidth (), rect.getHeight ());
	cairo_clip (cr);
}

} // namespace VSTGUI
