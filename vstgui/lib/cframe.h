// SPDX-License-Identifier: GPL-3.0-or-later
// The root of a view hierarchy: owns the platform window the views are drawn
// into, scales between the window's device pixels and the views'
// coordinates (the views centred in a window of any size, the margins in
// the background colour), passes the window's events to the views, and
// shows the tooltip of the view the pointer rests on.
#pragma once

#include "vstgui/lib/cviewcontainer.h"
#include "vstgui/lib/platform/iplatformframe.h"

#include <memory>
#include <string>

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
	/** How long the pointer rests on a view before its tooltip shows, in
	    ticks of the frame's timer (600 ms). */
	static constexpr uint32_t kTooltipDelayTicks = 600 / kTimerInterval;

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
	/** The window's size in device pixels; the views keep their size and
	    are drawn in its middle, the frame's background colour around them. */
	bool setWindowSize (const CPoint& deviceSize);
	/** Where the views' origin lies in the window, in device pixels. */
	const CPoint& getContentOffset () const { return contentOffset; }

	void invalid () override;
	int32_t getKnobMode () const;

	//--- keyboard
	/** The view that gets the keys (a text field), or none; the window takes
	    the keyboard focus while there is one and gives it back after. A
	    click in the window takes the focus as well, until the pointer
	    leaves the window: keys then reach the view under the pointer also
	    in hosts that pass on none, and the window hands the keys no view
	    uses to the host's window. */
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

	//--- tooltips (see CView::setTooltipText)
	/** The tooltip on show, or the empty text. */
	const std::string& getShownTooltip () const { return tooltip.shown ? tooltip.text : noTooltip; }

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
	bool platformIsTyping () const override { return focusView != nullptr; }
	void platformOnFocusLost () override;
	void platformOnTimer () override;

protected:
	~CFrame () noexcept override;

private:
	/** The tooltip of the view under the pointer: pending while the
	    pointer rests, then shown until the pointer leaves the view or any
	    other input comes. */
	struct Tooltip
	{
		bool pending {false};
		bool shown {false};
		uint32_t ticks {0};
		std::string text;
		CRect source; // the view's rectangle, frame coordinates
		CPoint anchor;
	};

	CPoint toViews (const CPoint& devicePoint) const;
	void placeContent ();
	/** Gives the keyboard focus taken by a click back once the pointer has
	    left and no button or text field holds it. */
	void releaseFocusIfLeft ();
	void followPointerForTooltip ();
	void hideTooltip ();
	void drawTooltip (CDrawContext* context);

	VSTGUIEditorInterface* editor;
	std::unique_ptr<IPlatformFrame> platformFrame;
	double scaleFactor {1};
	CPoint windowSize;
	CPoint contentOffset;
	CView* focusView {nullptr};
	DispatchList<CView> idleViews;
	CPoint mouseLocation;
	bool mouseInside {false};
	bool buttonDown {false};
	Tooltip tooltip;
	static const std::string noTooltip;
};

} // namespace VSTGUI
