// SPDX-License-Identifier: GPL-3.0-or-later
#include "vstgui/lib/controls/cbuttons.h"

#include "vstgui/lib/cdrawcontext.h"

#include <algorithm>

namespace VSTGUI {

COnOffButton::COnOffButton (const CRect& rect, IControlListener* owner, int32_t tag)
: CControl (rect, owner, tag)
{
}

CMouseEventResult COnOffButton::onMouseDown (CPoint&, const CButtonState& buttons)
{
	if (!buttons.isLeftButton ())
		return kMouseEventNotHandled;
	beginEdit ();
	setValue (isOn () ? vmin : vmax);
	valueChanged ();
	endEdit ();
	return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void COnOffButton::draw (CDrawContext* context)
{
	// A pill-shaped track with its thumb left (off) or right (on).
	const CRect& rect = getViewSize ();
	const CCoord height = std::min (rect.getHeight (), rect.getWidth () / 1.6);
	CRect track (rect.left, rect.getCenter ().y - height / 2., rect.right, rect.getCenter ().y + height / 2.);
	context->setFillColor (isOn () ? onColor : offColor);
	context->drawRoundRect (track, height / 2., kDrawFilled);

	const CCoord thumb = height - 6;
	const CCoord x = isOn () ? track.right - 3 - thumb : track.left + 3;
	context->setFillColor (isOn () ? CColor (255, 255, 255) : CColor (150, 158, 168));
	context->drawEllipse (CRect (x, track.top + 3, x + thumb, track.top + 3 + thumb), kDrawFilled);
}

CTextButton::CTextButton (const CRect& rect, IControlListener* owner, int32_t tag, const std::string& text)
: CControl (rect, owner, tag), title (text)
{
}

void CTextButton::setTitle (const std::string& text)
{
	title = text;
	invalid ();
}

CMouseEventResult CTextButton::onMouseDown (CPoint&, const CButtonState& buttons)
{
	if (!buttons.isLeftButton () || isPressed ())
		return kMouseEventNotHandled;
	beginEdit ();
	setValue (vmax);
	valueChanged ();
	return kMouseEventHandled;
}

void CTextButton::release ()
{
	if (!isPressed ())
		return;
	setValue (vmin);
	valueChanged ();
	endEdit ();
}

CMouseEventResult CTextButton::onMouseUp (CPoint&, const CButtonState&)
{
	release ();
	return kMouseEventHandled;
}

CMouseEventResult CTextButton::onMouseCancel ()
{
	release ();
	return kMouseEventHandled;
}

void CTextButton::draw (CDrawContext* context)
{
	CRect shape = getViewSize ();
	shape.inset (0.5, 0.5);
	CColor fill = frameColor;
	fill.alpha = isPressed () ? 110 : 0;
	context->setFillColor (fill);
	context->setFrameColor (frameColor);
	context->setLineWidth (1);
	context->drawRoundRect (shape, roundRadius, isPressed () ? kDrawFilledAndStroked : kDrawStroked);
	context->setFont (font);
	context->setFontColor (textColor);
	context->drawString (title, getViewSize (), kCenterText);
}

} // namespace VSTGUI
