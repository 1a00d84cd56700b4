// SPDX-License-Identifier: GPL-3.0-or-later
// The root of a view hierarchy: owns the platform window the views are drawn
// into, scales between the window's device pixels and the views'
// coordinates, and passes the window's events to the views.
#pragma once

#include "vstgui/lib/cviewcontainer.h"
#include "vstgui/lib/platform/iplatformframe.h"

#include <memory>

namespace VSTGUI {

/** What a frame asks of the editor that owns it. */
class VSTGUIEditorInterface
{
public:
	virtual ~VSTGUIEditorInterface () noexcept = default;
	/** The knob mode for the frame's knobs (a CKnobMode), or -1 for the default. */
	virtual int32_t getKnobMode () const { return -1; }
	/** Called on every tick of the frame's timer. */
	virtual void doIdleStuff () {}
};

class CFrame : public CViewContainer, public IPlatformFrameCallback
{
public:
	/** Milliseconds between two ticks of the frame's timer (idle work and
	    pending redraws). */
	static constexpr uint32_t kTimerInterval = 20;

	CFrame (const CRect& size, VSTGUIEditorInterface* editor);

	/** Opens the frame's window inside parent, at the frame's size times
	    its scale factor. host: what the platform may need of the host (on
	    Linux its run loop), see PlatformFrameConfig. */
	bool open (void* parent, PlatformType type, Steinberg::FUnknown* host);
	/** Ends what the views have begun, removes them, closes the window and
	    gives up the frame's reference. */
	void close ();
	bool isOpen () const { return platformFrame != nullptr; }

	/** Device pixels per unit of the views' coordinates (1 to draw the views
	    at their own size); the drawing and the mouse follow at once. */
	void setScaleFactor (double factor);
	/** The window's size in device pixels; the views keep their size. */
	bool setWindowSize (const CPoint& deviceSize);

	void invalid () override;
	int32_t getKnobMode () const;

	//--- keyboard
	/** The view that gets the keys (a text field), or none; the window takes
	    the keyboard focus while there is one and gives it back after. */
	void setFocusView (CView* view);
	CView* getFocusView () const { return focusView; }
	/** A key from the window or forwarded by the host: to the focus view,
	    else to the view under the mouse and its parents. Escape also cancels
	    a drag. True when a view used it. */
	bool onKeyDown (const VstKeyCode& key) override;

	//--- views that want idle calls (see CView::setWantsIdle)
	void registerIdleView (CView* view) { idleViews.add (view); }
	void unregisterIdleView (CView* view) { idleViews.remove (view); }

	/** Where the mouse was last seen over the window (view coordinates), if it is there. */
	bool getCurrentMouseLocation (CPoint& where) const;

	CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override;

	//--- IPlatformFrameCallback: the window's events, in its device pixels
	void platformDraw (CDrawContext* context) override;
	CMouseEventResult platformOnMouseDown (CPoint& where, const CButtonState& buttons) override;
	CMouseEventResult platformOnMouseMoved (CPoint& where, const CButtonState& buttons) override;
	CMouseEventResult platformOnMouseUp (CPoint& where, const CButtonState& buttons) override;
	void platformOnMouseExited () override;
	CMouseEventResult platformOnMouseCancel () override;
	bool platformOnMouseWheel (const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
	                           const CButtonState& buttons) override;
	bool platformOnKeyDown (const VstKeyCode& key) override;
	void platformOnFocusLost () override;
	void platformOnTimer () override;

protected:
	~CFrame () noexcept override;

private:
	CPoint toViews (const CPoint& devicePoint) const;

	VSTGUIEditorInterface* editor;
	std::unique_ptr<IPlatformFrame> platformFrame;
	double scaleFactor {1};
	CPoint windowSize;
	CView* focusView {nullptr};
	DispatchList<CView> idleViews;
	CPoint mouseLocation;
	bool mouseInside {false};
};

} // namespace VSTGUI
