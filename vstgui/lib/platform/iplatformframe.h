// SPDX-License-Identifier: GPL-3.0-or-later
// The frame's window in the window system, behind a small interface: each
// platform has one implementation in a folder of its own (X11 on Linux,
// Win32 on Windows), and the build chooses which. The window works in
// device pixels; the frame (CFrame) scales between them and its views'
// coordinates.
#pragma once

#include "vstgui/lib/vstguibase.h"
#include "vstgui/lib/vstkeycode.h"

#include <memory>

namespace Steinberg {
class FUnknown;
} // namespace Steinberg

namespace VSTGUI {

class CDrawContext;

/** The kinds of parent window an editor is embedded in. */
enum class PlatformType
{
	kX11EmbedWindowID,
	kHWND,
};

/** What the window reports to the frame, on the UI thread. Points are in
    device pixels from the window's top left corner. */
class IPlatformFrameCallback
{
public:
	virtual ~IPlatformFrameCallback () noexcept = default;

	/** Draws the whole window; context starts in device pixels. */
	virtual void platformDraw (CDrawContext* context) = 0;
	virtual CMouseEventResult platformOnMouseDown (CPoint& where, const CButtonState& buttons) = 0;
	/** Also without a button held, so that the frame knows where the pointer is. */
	virtual CMouseEventResult platformOnMouseMoved (CPoint& where, const CButtonState& buttons) = 0;
	virtual CMouseEventResult platformOnMouseUp (CPoint& where, const CButtonState& buttons) = 0;
	virtual void platformOnMouseExited () = 0;
	/** The window lost the mouse in the middle of a drag (another window
	    took it): what the drag began is undone and ended. */
	virtual CMouseEventResult platformOnMouseCancel () = 0;
	virtual bool platformOnMouseWheel (const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
	                                   const CButtonState& buttons) = 0;
	/** A key typed while the window holds the keyboard focus; false when no
	    view used it, and the window passes it on to the host's window. */
	virtual bool platformOnKeyDown (const VstKeyCode& key) = 0;
	/** Whether a text field takes the typed characters. */
	virtual bool platformIsTyping () const = 0;
	/** The keyboard focus the window took has gone elsewhere. */
	virtual void platformOnFocusLost () = 0;
	/** Every timerInterval milliseconds while the window is open. */
	virtual void platformOnTimer () = 0;
};

/** The window a frame draws into. */
class IPlatformFrame
{
public:
	virtual ~IPlatformFrame () noexcept = default;

	/** Redraws the whole window soon, from the window system's loop. */
	virtual void invalid () = 0;
	/** New size in device pixels; false when the window cannot take it. */
	virtual bool setSize (const CPoint& deviceSize) = 0;
	/** Takes the keyboard focus (a click, text entry), so that keys come to
	    the window rather than to the host; keys no view uses go on to the
	    host's window. */
	virtual bool takeKeyboardFocus () = 0;
	/** Gives the keyboard focus back to the window that had it before. */
	virtual void releaseKeyboardFocus () = 0;
};

/** Everything a window needs to open. */
struct PlatformFrameConfig
{
	/** The parent window: an X11 window id, an HWND. */
	void* parent {nullptr};
	PlatformType type {PlatformType::kX11EmbedWindowID};
	CPoint deviceSize;
	uint32_t timerInterval {20}; // milliseconds
	/** The host's services for the window, asked for what the platform
	    needs (on Linux the run loop the window works from; nothing on
	    Windows, where the window system's loop serves it); may be null. */
	Steinberg::FUnknown* host {nullptr};
};

/** Once, when the host enters the module: what the back end needs for the
    module's whole life. */
void initPlatform ();

/** Whether this build's back end embeds into parent windows of the type. */
bool isPlatformTypeSupported (PlatformType type);

/** Opens a window as config says; nullptr when the platform cannot. */
std::unique_ptr<IPlatformFrame> createPlatformFrame (IPlatformFrameCallback* callback,
                                                     const PlatformFrameConfig& config);

} // namespace VSTGUI
