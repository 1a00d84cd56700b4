// SPDX-License-Identifier: GPL-3.0-or-later
#include "vstgui/lib/cframe.h"

#include "vstgui/lib/cdrawcontext.h"

#include <cmath>

namespace VSTGUI {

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
	invalid ();
}

bool CFrame::setWindowSize (const CPoint& deviceSize)
{
	if (!std::isfinite (deviceSize.x) || !std::isfinite (deviceSize.y) || deviceSize.x < 1 || deviceSize.y < 1)
		return false;
	if (platformFrame && !platformFrame->setSize (deviceSize))
		return false;
	windowSize = deviceSize;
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
	return CPoint (devicePoint.x / scaleFactor, devicePoint.y / scaleFactor);
}

void CFrame::platformDraw (CDrawContext* context)
{
	context->saveGlobalState ();
	context->scale (scaleFactor);
	draw (context);
	context->restoreGlobalState ();
}

CMouseEventResult CFrame::platformOnMouseDown (CPoint& where, const CButtonState& buttons)
{
	CPoint local = toViews (where);
	mouseLocation = local;
	mouseInside = true;
	return onMouseDown (local, buttons);
}

CMouseEventResult CFrame::platformOnMouseMoved (CPoint& where, const CButtonState& buttons)
{
	CPoint local = toViews (where);
	mouseLocation = local;
	// While a button is held the window sees the mouse outside as well.
	mouseInside = where.x >= 0 && where.y >= 0 && where.x < windowSize.x && where.y < windowSize.y;
	return onMouseMoved (local, buttons);
}

CMouseEventResult CFrame::platformOnMouseUp (CPoint& where, const CButtonState& buttons)
{
	CPoint local = toViews (where);
	return onMouseUp (local, buttons);
}

void CFrame::platformOnMouseExited () { mouseInside = false; }

CMouseEventResult CFrame::platformOnMouseCancel () { return onMouseCancel (); }

bool CFrame::platformOnMouseWheel (const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                                   const CButtonState& buttons)
{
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
}

} // namespace VSTGUI
