// SPDX-License-Identifier: GPL-3.0-or-later
#include "vstgui/lib/cframe.h"

#include "vstgui/lib/cdrawcontext.h"

#include <algorithm>
#include <cmath>

namespace VSTGUI {

namespace {

// The tooltip's look: dark text on a light box, the box below the pointer
// (above it near the bottom), inside the views' area.
const CColor kTooltipBack (250, 246, 228);
const CColor kTooltipFrame (111, 120, 130);
const CColor kTooltipText (21, 24, 28);
constexpr CCoord kTooltipFontSize = 11;
constexpr CCoord kTooltipPadding = 6;
constexpr CCoord kTooltipHeight = 20;
constexpr CCoord kTooltipBelowPointer = 20;
constexpr CCoord kTooltipMargin = 2;

} // namespace

const std::string CFrame::noTooltip;

CFrame::CFrame (const CRect& rect, VSTGUIEditorInterface* owner)
: CViewContainer (rect), editor (owner), windowSize (rect.getWidth (), rect.getHeight ())
{
}

CFrame::~CFrame () noexcept = default;

bool CFrame::open (void* parent, PlatformType type, Steinberg::FUnknown* host)
{
	if (platformFrame || !parent)
		return false;
	PlatformFrameConfig config;
	config.parent = parent;
	config.type = type;
	config.deviceSize = windowSize;
	config.timerInterval = kTimerInterval;
	config.host = host;
	platformFrame = createPlatformFrame (this, config);
	if (!platformFrame)
		return false;
	attached (nullptr);
	return true;
}

void CFrame::close ()
{
	setFocusView (nullptr);
	// Controls end the gestures they have begun as they leave (a drag, a
	// wheel burst): the host is never left inside an edit.
	removeAll ();
	if (isAttached ())
		removed (nullptr);
	platformFrame.reset ();
	forget ();
}

void CFrame::setScaleFactor (double factor)
{
	if (!std::isfinite (factor) || factor <= 0 || factor == scaleFactor)
		return;
	scaleFactor = factor;
	placeContent ();
	invalid ();
}

void CFrame::placeContent ()
{
	// Whole device pixels, so that lines stay as sharp as at the origin; a
	// window too small for the views shows their top left part.
	contentOffset.x = std::floor (std::max (0., windowSize.x - getViewSize ().getWidth () * scaleFactor) / 2.);
	contentOffset.y = std::floor (std::max (0., windowSize.y - getViewSize ().getHeight () * scaleFactor) / 2.);
}

bool CFrame::setWindowSize (const CPoint& deviceSize)
{
	if (!std::isfinite (deviceSize.x) || !std::isfinite (deviceSize.y) || deviceSize.x < 1 || deviceSize.y < 1)
		return false;
	if (platformFrame && !platformFrame->setSize (deviceSize))
		return false;
	windowSize = deviceSize;
	placeContent ();
	invalid ();
	return true;
}

void CFrame::invalid ()
{
	if (platformFrame)
		platformFrame->invalid ();
}

int32_t CFrame::getKnobMode () const
{
	const int32_t mode = editor ? editor->getKnobMode () : -1;
	return mode < 0 ? kCircularMode : mode;
}

void CFrame::setFocusView (CView* view)
{
	if (view == focusView)
		return;
	CView* previous = focusView;
	focusView = view;
	if (previous)
		previous->looseFocus ();
	if (focusView != view)
		return; // the previous view chose another one as it left
	if (view)
	{
		if (platformFrame)
			platformFrame->takeKeyboardFocus ();
		view->takeFocus ();
	}
	else if (platformFrame)
		platformFrame->releaseKeyboardFocus ();
}

bool CFrame::onKeyDown (const VstKeyCode& key)
{
	hideTooltip ();
	if (focusView)
	{
		// The view may close itself on this key; it stays whole until it returns.
		CView* target = focusView;
		target->remember ();
		const bool used = target->onKeyDown (key);
		target->forget ();
		return used;
	}
	if (key.virt == VKEY_ESCAPE && !key.modifier && onMouseCancel () == kMouseEventHandled)
		return true;
	if (!mouseInside)
		return false;
	for (CView* view = getViewAt (mouseLocation, true); view && view != this; view = view->getParentView ())
		if (view->onKeyDown (key))
			return true;
	return false;
}

bool CFrame::getCurrentMouseLocation (CPoint& where) const
{
	if (!mouseInside)
		return false;
	where = mouseLocation;
	return true;
}

CMouseEventResult CFrame::onMouseDown (CPoint& where, const CButtonState& buttons)
{
	// A click anywhere but on the focus view ends its turn (a text field
	// cancels), and then goes where it would have gone.
	if (focusView && !focusView->getFrameRect ().pointInside (where))
		setFocusView (nullptr);
	return CViewContainer::onMouseDown (where, buttons);
}

CPoint CFrame::toViews (const CPoint& devicePoint) const
{
	return CPoint ((devicePoint.x - contentOffset.x) / scaleFactor, (devicePoint.y - contentOffset.y) / scaleFactor);
}

void CFrame::platformDraw (CDrawContext* context)
{
	context->saveGlobalState ();
	// Every pixel of the window: where the views do not reach, the background.
	const CColor& back = getBackgroundColor ();
	context->setFillColor (back.alpha ? CColor (back.red, back.green, back.blue) : kBlackCColor);
	context->drawRect (CRect (0, 0, windowSize.x, windowSize.y), kDrawFilled);
	context->offset (contentOffset.x, contentOffset.y);
	context->scale (scaleFactor);
	draw (context);
	drawTooltip (context);
	context->restoreGlobalState ();
}

void CFrame::releaseFocusIfLeft ()
{
	if (!mouseInside && !buttonDown && !focusView && platformFrame)
		platformFrame->releaseKeyboardFocus ();
}

CMouseEventResult CFrame::platformOnMouseDown (CPoint& where, const CButtonState& buttons)
{
	hideTooltip ();
	CPoint local = toViews (where);
	mouseLocation = local;
	mouseInside = true;
	buttonDown = true;
	// Remembered across the call: the views may close the frame.
	remember ();
	const CMouseEventResult result = onMouseDown (local, buttons);
	// A click makes the window the one the keys go to, as in hosts that
	// never pass keys on.
	if (platformFrame)
		platformFrame->takeKeyboardFocus ();
	forget ();
	return result;
}

CMouseEventResult CFrame::platformOnMouseMoved (CPoint& where, const CButtonState& buttons)
{
	CPoint local = toViews (where);
	mouseLocation = local;
	// While a button is held the window sees the mouse outside as well.
	mouseInside = where.x >= 0 && where.y >= 0 && where.x < windowSize.x && where.y < windowSize.y;
	if (buttons.getButtonState ())
		hideTooltip ();
	else
		followPointerForTooltip ();
	return onMouseMoved (local, buttons);
}

CMouseEventResult CFrame::platformOnMouseUp (CPoint& where, const CButtonState& buttons)
{
	CPoint local = toViews (where);
	buttonDown = false;
	remember ();
	const CMouseEventResult result = onMouseUp (local, buttons);
	releaseFocusIfLeft ();
	forget ();
	return result;
}

void CFrame::platformOnMouseExited ()
{
	mouseInside = false;
	hideTooltip ();
	releaseFocusIfLeft ();
}

CMouseEventResult CFrame::platformOnMouseCancel () { return onMouseCancel (); }

bool CFrame::platformOnMouseWheel (const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                                   const CButtonState& buttons)
{
	hideTooltip ();
	const CPoint local = toViews (where);
	mouseLocation = local;
	mouseInside = true;
	return onWheel (local, axis, distance, buttons);
}

bool CFrame::platformOnKeyDown (const VstKeyCode& key) { return onKeyDown (key); }

void CFrame::platformOnFocusLost () { setFocusView (nullptr); }

void CFrame::platformOnTimer ()
{
	if (editor)
		editor->doIdleStuff ();
	idleViews.forEach ([] (CView* view) { view->onIdle (); });
	if (tooltip.pending && !tooltip.shown && ++tooltip.ticks >= kTooltipDelayTicks)
	{
		tooltip.shown = true;
		tooltip.anchor = mouseLocation;
		invalid ();
	}
}

void CFrame::followPointerForTooltip ()
{
	if (tooltip.shown && tooltip.source.pointInside (mouseLocation))
		return; // still over the view it tells of
	hideTooltip ();
	if (!mouseInside)
		return;
	for (CView* view = getViewAt (mouseLocation, true); view && view != this; view = view->getParentView ())
		if (!view->getTooltipText ().empty ())
		{
			// Pending from here: every move starts the rest anew.
			tooltip.pending = true;
			tooltip.text = view->getTooltipText ();
			tooltip.source = view->getFrameRect ();
			return;
		}
}

void CFrame::hideTooltip ()
{
	if (tooltip.shown)
		invalid ();
	tooltip = Tooltip {};
}

void CFrame::drawTooltip (CDrawContext* context)
{
	if (!tooltip.shown)
		return;
	const CFontDesc font (CFontDesc ().getName (), kTooltipFontSize);
	context->setFont (font);
	const CRect area = getViewSize ();
	const CCoord width = std::min (context->getStringWidth (tooltip.text) + 2 * kTooltipPadding,
	                               area.getWidth () - 2 * kTooltipMargin);
	CCoord top = tooltip.anchor.y + kTooltipBelowPointer;
	if (top + kTooltipHeight > area.bottom - kTooltipMargin)
		top = tooltip.anchor.y - kTooltipBelowPointer / 2 - kTooltipHeight;
	const CCoord left =
	    std::clamp (tooltip.anchor.x - width / 2, area.left + kTooltipMargin, area.right - kTooltipMargin - width);
	const CRect box (left, top, left + width, top + kTooltipHeight);
	context->setFillColor (kTooltipBack);
	context->setFrameColor (kTooltipFrame);
	context->setLineWidth (1);
	context->drawRect (box, kDrawFilledAndStroked);
	context->setFontColor (kTooltipText);
	CRect textRect (box);
	textRect.inset (kTooltipPadding, 0);
	context->drawString (tooltip.text, textRect, kLeftText);
}

} // namespace VSTGUI
