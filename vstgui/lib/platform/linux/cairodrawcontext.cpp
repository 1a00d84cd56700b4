// SPDX-License-Identifier: GPL-3.0-or-later
#include "vstgui/lib/platform/linux/cairodrawcontext.h"

#include "vstgui/lib/utf8text.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace VSTGUI {

namespace {
constexpr double degrees = M_PI / 180.;
} // namespace

CairoDrawContext::CairoDrawContext (cairo_t* context) : cr (context) {}

void CairoDrawContext::setSource (const CColor& color)
{
	cairo_set_source_rgba (cr, color.normRed (), color.normGreen (), color.normBlue (), color.normAlpha ());
}

void CairoDrawContext::finishPath (CDrawStyle style)
{
	if (style != kDrawStroked)
	{
		setSource (getFillColor ());
		if (style == kDrawFilledAndStroked)
			cairo_fill_preserve (cr);
		else
			cairo_fill (cr);
	}
	if (style != kDrawFilled)
	{
		setSource (getFrameColor ());
		cairo_set_line_width (cr, getLineWidth ());
		cairo_set_line_cap (cr, getLineCap () == kLineCapRound ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
		cairo_stroke (cr);
	}
}

void CairoDrawContext::drawRect (const CRect& rect, CDrawStyle style)
{
	cairo_rectangle (cr, rect.left, rect.top, rect.getWidth (), rect.getHeight ());
	finishPath (style);
}

void CairoDrawContext::drawRoundRect (const CRect& rect, CCoord radius, CDrawStyle style)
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

void CairoDrawContext::drawArc (const CRect& rect, double startAngle, double endAngle, CDrawStyle style)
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

void CairoDrawContext::drawLine (const CPoint& from, const CPoint& to)
{
	cairo_move_to (cr, from.x, from.y);
	cairo_line_to (cr, to.x, to.y);
	finishPath (kDrawStroked);
}

void CairoDrawContext::applyFont ()
{
	const CFontDesc& desc = getFont ();
	cairo_select_font_face (cr, desc.getName ().c_str (),
	                        (desc.getStyle () & kItalicFace) ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
	                        (desc.getStyle () & kBoldFace) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
	cairo_set_font_size (cr, desc.getSize ());
}

CCoord CairoDrawContext::getStringWidth (const std::string& text)
{
	applyFont ();
	// Text that is no UTF-8 would put the context in an error state that
	// ends all drawing on it.
	cairo_text_extents_t extents {};
	cairo_text_extents (cr, validUtf8 (text).c_str (), &extents);
	return extents.x_advance;
}

void CairoDrawContext::drawString (const std::string& text, const CRect& rect, CHoriTxtAlign align)
{
	if (text.empty ())
		return;
	cairo_save (cr);
	cairo_rectangle (cr, rect.left, rect.top, rect.getWidth (), rect.getHeight ());
	cairo_clip (cr);
	applyFont ();
	cairo_font_extents_t fontExtents {};
	cairo_font_extents (cr, &fontExtents);
	const CPoint origin = textOrigin (rect, align, getStringWidth (text), fontExtents.ascent, fontExtents.descent);
	// The glyphs start on a whole device pixel: crisp at every scale.
	double deviceX = origin.x, deviceY = origin.y;
	cairo_user_to_device (cr, &deviceX, &deviceY);
	deviceX = std::round (deviceX);
	deviceY = std::round (deviceY);
	cairo_device_to_user (cr, &deviceX, &deviceY);
	cairo_move_to (cr, deviceX, deviceY);
	setSource (getFontColor ());
	cairo_show_text (cr, validUtf8 (text).c_str ());
	cairo_restore (cr);
}

void CairoDrawContext::saveGlobalState () { cairo_save (cr); }
void CairoDrawContext::restoreGlobalState () { cairo_restore (cr); }
void CairoDrawContext::offset (CCoord dx, CCoord dy) { cairo_translate (cr, dx, dy); }
void CairoDrawContext::scale (double factor) { cairo_scale (cr, factor, factor); }

void CairoDrawContext::clipRect (const CRect& rect)
{
	cairo_rectangle (cr, rect.left, rect.top, rect.getWidth (), rect.getHeight ());
	cairo_clip (cr);
}

} // namespace VSTGUI
