// SPDX-License-Identifier: GPL-3.0-or-later
// The root of a view hierarchy: owns the platform window the views are drawn
// into and passes the window's events to them.
#pragma once

#include "vstgui/lib/cviewcontainer.h"

#include <memory>

namespace Steinberg {
namespace Linux {
class IRunLoop;
} // namespace Linux
} // namespace Steinberg

namespace VSTGUI {

namespace X11 {
class Frame;
} // namespace X11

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

enum class PlatformType
{
	kX11EmbedWindowID,
};

class CFrame : public CViewContainer
{
public:
	CFrame (const CRect& size, VSTGUIEditorInterface* editor);

	/** Opens the frame's window inside parent; all of its work then runs from
	    the host's run loop. */
	bool open (void* parent, PlatformType type, Steinberg::Linux::IRunLoop* runLoop);
	/** Removes the views, closes the window and gives up the frame's reference. */
	void close ();
	bool isOpen () const { return platformFrame != nullptr; }

	void invalid () override;
	int32_t getKnobMode () const;
	VSTGUIEditorInterface* getEditor () const { return editor; }

	//--- called by the platform window
	void platformDrawRect (CDrawContext* context, const CRect& rect);
	CMouseEventResult platformOnMouseDown (CPoint& where, const CButtonState& buttons);
	CMouseEventResult platformOnMouseMoved (CPoint& where, const CButtonState& buttons);
	CMouseEventResult platformOnMouseUp (CPoint& where, const CButtonState& buttons);
	bool platformOnMouseWheel (const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
	                           const CButtonState& buttons);
	void platformOnTimer ();

protected:
	~CFrame () noexcept override;

private:
	VSTGUIEditorInterface* editor;
	std::unique_ptr<X11::Frame> platformFrame;
};

} // namespace VSTGUI
