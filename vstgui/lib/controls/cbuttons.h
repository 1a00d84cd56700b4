// SPDX-License-Identifier: GPL-3.0-or-later
// A switch that toggles between its minimum and maximum on every click.
#pragma once

#include "vstgui/lib/controls/ccontrol.h"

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

} // namespace VSTGUI
