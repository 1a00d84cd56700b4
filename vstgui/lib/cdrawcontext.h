// SPDX-License-Identifier: GPL-3.0-or-later
// What views draw with: colours, line and font settings, and a few shapes and
// text. Each platform implements the drawing (cairo on Linux, GDI+ on
// Windows) in a back end of its own. Coordinates are those of the view's
// parent container; angles are in degrees, clockwise from three o'clock.
#pragma once

#include "vstgui/lib/cfont.h"
#include "vstgui/lib/vstguibase.h"

#include <string>

namespace VSTGUI {

enum CDrawStyle
{
	kDrawStroked = 0,
	kDrawFilled,
	kDrawFilledAndStroked,
};

enum CHoriTxtAlign
{
	kLeftText = 0,
	kCenterText,
	kRightText,
};

enum CLineCap
{
	kLineCapButt = 0,
	kLineCapRound,
};

class CDrawContext
{
public:
	CDrawContext () = default;
	virtual ~CDrawContext () noexcept = default;
	CDrawContext (const CDrawContext&) = delete;
	CDrawContext& operator= (const CDrawContext&) = delete;

	void setFillColor (const CColor& color) { fillColor = color; }
	void setFrameColor (const CColor& color) { frameColor = color; }
	void setFontColor (const CColor& color) { fontColor = color; }
	void setLineWidth (CCoord width) { lineWidth = width; }
	void setLineCap (CLineCap cap) { lineCap = cap; }
	void setFont (const CFontDesc& desc) { font = desc; }
	const CColor& getFillColor () const { return fillColor; }
	const CColor& getFrameColor () const { return frameColor; }
	const CColor& getFontColor () const { return fontColor; }
	CCoord getLineWidth () const { return lineWidth; }
	CLineCap getLineCap () const { return lineCap; }
	const CFontDesc& getFont () const { return font; }

	virtual void drawRect (const CRect& rect, CDrawStyle style = kDrawStroked) = 0;
	virtual void drawRoundRect (const CRect& rect, CCoord radius, CDrawStyle style = kDrawStroked) = 0;
	/** An arc of the ellipse inside rect, from startAngle clockwise to endAngle. */
	virtual void drawArc (const CRect& rect, double startAngle, double endAngle, CDrawStyle style = kDrawStroked) = 0;
	void drawEllipse (const CRect& rect, CDrawStyle style = kDrawStroked) { drawArc (rect, 0, 360, style); }
	virtual void drawLine (const CPoint& from, const CPoint& to) = 0;
	/** One line of text, vertically centred in rect and clipped to it. */
	virtual void drawString (const std::string& text, const CRect& rect, CHoriTxtAlign align = kCenterText) = 0;
	virtual CCoord getStringWidth (const std::string& text) = 0;

	/** Saves the origin, scale and clip; paired with restoreGlobalState. */
	virtual void saveGlobalState () = 0;
	virtual void restoreGlobalState () = 0;
	virtual void offset (CCoord dx, CCoord dy) = 0;
	/** Everything drawn from here on is factor times larger, at the
	    device's own resolution. */
	virtual void scale (double factor) = 0;
	virtual void clipRect (const CRect& rect) = 0;

protected:
	/** Where a line of text of the given width starts in rect (the left end
	    of its baseline), for every back end alike: aligned as asked, and
	    the font's ascent and descent centred, not the glyphs, so that
	    labels line up. */
	static CPoint textOrigin (const CRect& rect, CHoriTxtAlign align, CCoord width, CCoord ascent, CCoord descent)
	{
		CCoord x = rect.left;
		if (align == kCenterText)
			x = rect.left + (rect.getWidth () - width) / 2.;
		else if (align == kRightText)
			x = rect.right - width;
		return CPoint (x, rect.top + (rect.getHeight () + ascent - descent) / 2.);
	}

private:
	CColor fillColor {kWhiteCColor};
	CColor frameColor {kBlackCColor};
	CColor fontColor {kWhiteCColor};
	CCoord lineWidth {1};
	CLineCap lineCap {kLineCapButt};
	CFontDesc font;
};

} // namespace VSTGUI
