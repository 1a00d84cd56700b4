// SPDX-License-Identifier: GPL-3.0-or-later
#include "vstgui/lib/controls/cparamdisplay.h"

#include "vstgui/lib/cframe.h"
#include "vstgui/lib/controls/ctextedit.h"

#include <cstdio>

namespace VSTGUI {

CParamDisplay::CParamDisplay (const CRect& rect, int32_t style) : CControl (rect), displayStyle (style) {}

void CParamDisplay::setFont (const CFontDesc& desc)
{
	font = desc;
	invalid ();
}

void CParamDisplay::setFontColor (const CColor& color)
{
	fontColor = color;
	invalid ();
}

void CParamDisplay::setBackColor (const CColor& color)
{
	backColor = color;
	invalid ();
}

void CParamDisplay::setFrameColor (const CColor& color)
{
	frameColor = color;
	invalid ();
}

std::string CParamDisplay::getDisplayText ()
{
	std::string text;
	if (valueToString && valueToString (value, text, this))
		return text;
	char buffer[64];
	std::snprintf (buffer, sizeof (buffer), "%.*f", static_cast<int> (precision), static_cast<double> (value));
	return buffer;
}

void CParamDisplay::drawBack (CDrawContext* context)
{
	const CRect& rect = getViewSize ();
	const bool fill = !(displayStyle & kNoDrawStyle) && !getTransparency () && backColor.alpha > 0;
	const bool frame = !(displayStyle & kNoFrame) && frameWidth > 0 && frameColor.alpha > 0;
	if (!fill && !frame)
		return;
	context->setFillColor (backColor);
	context->setFrameColor (frameColor);
	context->setLineWidth (frameWidth);
	const CDrawStyle drawStyle = fill && frame ? kDrawFilledAndStroked : fill ? kDrawFilled : kDrawStroked;
	// Strokes on whole pixels stay sharp.
	CRect shape = rect;
	if (frame)
		shape.inset (frameWidth / 2., frameWidth / 2.);
	if (displayStyle & kRoundRectStyle)
		context->drawRoundRect (shape, roundRectRadius, drawStyle);
	else
		context->drawRect (shape, drawStyle);
}

void CParamDisplay::drawText (CDrawContext* context, const std::string& text)
{
	if (displayStyle & kNoTextStyle)
		return;
	context->setFont (font);
	context->setFontColor (fontColor);
	context->drawString (text, getViewSize (), horiAlign);
}

void CParamDisplay::draw (CDrawContext* context)
{
	drawBack (context);
	drawText (context, getDisplayText ());
}

CMouseEventResult CParamDisplay::onMouseDown (CPoint&, const CButtonState& buttons)
{
	if (!textInput || !buttons.isLeftButton ())
		return kMouseEventNotHandled;
	const std::string shown = getDisplayText ();
	const bool opened = openTextField (shown, [this, shown] (const std::string& text, CParamDisplay* display) {
		// Enter on the unchanged text is no edit.
		return text != shown && textInput && textInput (text, display);
	});
	return opened ? kMouseDownEventHandledButDontNeedMovedOrUpEvents : kMouseEventNotHandled;
}

bool CParamDisplay::openTextField (const std::string& start, TextInputFunction entered)
{
	CFrame* frame = getFrame ();
	if (!frame || textEdit)
		return false;
	textEdit = new CTextEdit (getFrameRect (), start, [this, entered] (const std::string* text) {
		textEdit = nullptr;
		if (text && entered)
			entered (*text, this);
		invalid ();
	});
	textEdit->setFont (getFont ());
	textEdit->setFontColor (getFontColor ());
	textEdit->setHoriAlign (getHoriAlign ());
	// Over everything else: the frame's last child.
	frame->addView (textEdit);
	frame->setFocusView (textEdit);
	return true;
}

void CParamDisplay::cancelTextEdit ()
{
	if (textEdit)
		textEdit->cancel ();
}

bool CParamDisplay::removed (CView* parent)
{
	// The field lives in the frame; it must not outlive the display it reports to.
	cancelTextEdit ();
	return CControl::removed (parent);
}

} // namespace VSTGUI
