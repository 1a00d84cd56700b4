// SPDX-License-Identifier: GPL-3.0-or-later
// The base of every view: its rectangle in the parent container, drawing,
// mouse handling and the listeners that follow its life.
#pragma once

#include "vstgui/lib/dispatchlist.h"
#include "vstgui/lib/vstguibase.h"
#include "vstgui/lib/vstkeycode.h"

#include <string>

namespace VSTGUI {

class CDrawContext;
class CFrame;
class CView;
class CViewContainer;
class IController;

/** Follows a view's life. */
class IViewListener
{
public:
	virtual ~IViewListener () noexcept = default;

	virtual void viewSizeChanged (CView* view, const CRect& oldSize) = 0;
	virtual void viewAttached (CView* view) = 0;
	virtual void viewRemoved (CView* view) = 0;
	virtual void viewLostFocus (CView* view) = 0;
	virtual void viewTookFocus (CView* view) = 0;
	/** The view is about to be destroyed; it is still whole. */
	virtual void viewWillDelete (CView* view) = 0;
};

/** An IViewListener whose operations do nothing. */
class ViewListenerAdapter : public IViewListener
{
public:
	void viewSizeChanged (CView*, const CRect&) override {}
	void viewAttached (CView*) override {}
	void viewRemoved (CView*) override {}
	void viewLostFocus (CView*) override {}
	void viewTookFocus (CView*) override {}
	void viewWillDelete (CView*) override {}
};

class CView : public CBaseObject
{
public:
	explicit CView (const CRect& size);

	//--- geometry, in the parent container's coordinates
	const CRect& getViewSize () const { return viewSize; }
	virtual void setViewSize (const CRect& rect, bool invalidate = true);
	/** Converts a point in this view's parent coordinates to frame coordinates. */
	CPoint& localToFrame (CPoint& point) const;
	/** The view's rectangle in frame coordinates. */
	CRect getFrameRect () const;

	//--- hierarchy
	CView* getParentView () const { return parentView; }
	/** The frame at the root of the hierarchy, or nullptr while detached. */
	CFrame* getFrame () const;
	bool isAttached () const { return attachedFlag; }
	virtual CViewContainer* asViewContainer () { return nullptr; }
	/** Called by the container that takes the view, and by the one that lets it go. */
	virtual bool attached (CView* parent);
	virtual bool removed (CView* parent);

	//--- drawing
	virtual void draw (CDrawContext*) {}
	/** Asks for a redraw on the next opportunity. */
	virtual void invalid ();
	void setTransparency (bool state) { transparent = state; }
	bool getTransparency () const { return transparent; }
	void setVisible (bool state);
	bool isVisible () const { return visible; }

	//--- mouse, points in the parent container's coordinates
	void setMouseEnabled (bool state) { mouseEnabled = state; }
	bool getMouseEnabled () const { return mouseEnabled; }
	virtual bool hitTest (const CPoint& where) const { return viewSize.pointInside (where); }
	virtual CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons);
	virtual CMouseEventResult onMouseUp (CPoint& where, const CButtonState& buttons);
	virtual CMouseEventResult onMouseMoved (CPoint& where, const CButtonState& buttons);
	virtual CMouseEventResult onMouseCancel ();
	virtual bool onWheel (const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
	                      const CButtonState& buttons);

	//--- keys: the focus view's, else the one under the mouse; true when used
	virtual bool onKeyDown (const VstKeyCode& key);
	/** The frame made this view the one that gets the keys. */
	virtual void takeFocus ();
	/** The keys go elsewhere from now on. */
	virtual void looseFocus ();

	//--- tooltip: what the frame shows when the pointer rests on the view (none when empty)
	void setTooltipText (const std::string& text) { tooltipText = text; }
	const std::string& getTooltipText () const { return tooltipText; }

	//--- idle: onIdle on every tick of the frame's timer while attached
	void setWantsIdle (bool state);
	virtual void onIdle () {}

	//--- listeners
	void registerViewListener (IViewListener* listener);
	void unregisterViewListener (IViewListener* listener);

	/** The sub-controller created for this view by the UI description. The
	    view owns it and deletes it after announcing its own end. */
	void setController (IController* controller);
	IController* getController () const { return subController; }

protected:
	~CView () noexcept override;
	void beforeDelete () override;

private:
	friend class CViewContainer;

	CRect viewSize;
	CView* parentView {nullptr};
	bool attachedFlag {false};
	bool transparent {false};
	bool visible {true};
	bool mouseEnabled {true};
	bool idle {false};
	DispatchList<IViewListener> viewListeners;
	IController* subController {nullptr};
	std::string tooltipText;
};

} // namespace VSTGUI
