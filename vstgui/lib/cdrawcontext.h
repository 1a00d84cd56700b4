// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing for views, on a cairo context. Coordinates are those of the view's
// parent container; angles are in degrees, clockwise from three o'clock.
#pragma once

#include "vstgui/lib/cfont.h"
#include "vstgui/lib/vstguibase.h"

#include <string>

typedef struct _cairo cairo_t;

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
	explicit CDrawContext (cairo_t* context);
	CDrawContext (const CDrawContext&) = delete;
	CDrawContext& operator= (const CDrawContext&) = delete;

	cairo_t* getCairo () const { return cr; }

	void setFillColor (const CColor& color) { fillColor = color; }
	void setFrameColor (const CColor& color) { frameColor = color; }
	void setFontColor (const CColor& color) { fontColor = color; }
	void setLineWidth (CCoord width) { lineWidth = width; }
	void setLineCap (CLineCap cap) { lineCap = cap; }
	void setFont (const CFontDesc& desc) { font = desc; }
	const CFontDesc& getFont () const { return font; }

	void drawRect (const CRect& rect, CDrawStyle style = kDrawStroked);
	void drawRoundRect (const CRect& rect, CCoord radius, CDrawStyle style = kDrawStroked);
	void drawEllipse (const CRect& rect, CDrawStyle style = kDrawStroked);
	/** An arc of the ellipse inside rect, from startAngle clockwise to endAngle. */
	void drawArc (const CRect& rect, double startAngle, double endAngle, CDrawStyle style = kDrawStroked);
	void drawLine (const CPoint& from, const CPoint& to);
	/** One line of text, vertically centred in rect and clipped to it. */
	void drawString (const std::string& text, const CRect& rect, CHoriTxtAlign align = kCenterText);
	CCoord getStringWidth (const std::string& text);

	/** Moves the origin; paired with restoreGlobalState. */
	void saveGlobalState ();
	void restoreGlobalState ();
	void offset (CCoord dx, CCoord dy);
	void clipRect (const CRect& rect);

private:
	void applyFont ();
	void finishPath (CDrawStyle style);
	void setSource (const CColor& color);

	cairo_t* cr;
	CColor fillColor {kWhiteCColor};
	CColor frameColor {kBlackCColor};
	CColor fontColor {kWhiteCColor};
	CCoord lineWidth {1};
	CLineCap lineCap {kLineCapButt};
	CFontDesc font;
};

} // namespace VSTGUI
