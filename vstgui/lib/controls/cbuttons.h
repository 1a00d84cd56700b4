// SPDX-License-Identifier: GPL-3.0-or-later
// Buttons drawn with vectors: a switch that toggles between its minimum and
// maximum on every click, and a push button with a title.
#pragma once

#include "vstgui/lib/cfont.h"
#include "vstgui/lib/controls/ccontrol.h"

#include <string>

namespace VSTGUI {

class COnOffButton : public CControl
{
public:
	COnOffButton (const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1);

	/** Colours of the vector-drawn switch. */
	void setOnColor (const CColor& color) { onColor = color; }
	void setOffColor (const CColor& color) { offColor = color; }

	bool isOn () const { return value == vmax; }

	void draw (CDrawContext* context) override;
	CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override;

private:
	CColor onColor {232, 163, 61};
	CColor offColor {58, 64, 72};
};

/** A push button with a title: its maximum while pressed (one gesture from
    press to release), its minimum again on release or when the press is
    cancelled. Listeners act on the press. */
class CTextButton : public CControl
{
public:
	CTextButton (const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1,
	             const std::string& title = {});

	void setTitle (const std::string& text);
	const std::string& getTitle () const { return title; }
	void setFont (const CFontDesc& desc) { font = desc; }
	const CFontDesc& getFont () const { return font; }
	void setTextColor (const CColor& color) { textColor = color; }
	void setFrameColor (const CColor& color) { frameColor = color; }
	void setRoundRadius (CCoord radius) { roundRadius = radius; }

	bool isPressed () const { return value == vmax; }

	void draw (CDrawContext* context) override;
	CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override;
	CMouseEventResult onMouseUp (CPoint& where, const CButtonState& buttons) override;
	CMouseEventResult onMouseCancel () override;

private:
	void release ();

	std::string title;
	CFontDesc font;
	CColor textColor {kWhiteCColor};
	CColor frameColor {kGreyCColor};
	CCoord roundRadius {4};
};

} // namespace VSTGUI
