// SPDX-License-Identifier: GPL-3.0-or-later
// The frame's window on X11: a child of the host's window, drawn with cairo,
// served only from the host's run loop (an event handler on the X
// connection's descriptor and one timer). No thread of its own.
#pragma once

#include "vstgui/lib/platform/iplatformframe.h"
#include "vstgui/lib/platform/linux/x11keyboard.h"

#include <cstdint>
#include <memory>
#include <set>

#include <xcb/xcb.h>

typedef struct _cairo_surface cairo_surface_t;

namespace Steinberg {
namespace Linux {
class IRunLoop;
} // namespace Linux
} // namespace Steinberg

namespace VSTGUI {
namespace X11 {

class RunLoopHandler;

class Frame : public IPlatformFrame
{
public:
	/** Opens a connection to the X server named by DISPLAY and creates the
	    window inside the parent; nullptr when the host offers no run loop or
	    either fails. */
	static std::unique_ptr<Frame> create (IPlatformFrameCallback* callback, const PlatformFrameConfig& config);
	~Frame () override;
	Frame (const Frame&) = delete;
	Frame& operator= (const Frame&) = delete;

	//--- IPlatformFrame
	void invalid () override { dirty = true; }
	bool setSize (const CPoint& deviceSize) override;
	bool takeKeyboardFocus () override;
	void releaseKeyboardFocus () override;

private:
	Frame (IPlatformFrameCallback* callback, Steinberg::Linux::IRunLoop* runLoop);
	bool open (uint32_t parent, const CPoint& deviceSize, uint32_t timerInterval);

	void handleEvents ();
	void handleEvent (const xcb_generic_event_t& event);
	void onTimer ();
	void draw ();
	/** The window's events: always the mouse, keys only while it holds the focus. */
	void selectEvents (bool withKeys);
	/** Hands a key event no view used to the window that had the keyboard
	    focus before (the host's), else to the parent. */
	void passOn (const xcb_key_press_event_t& event);

	IPlatformFrameCallback* callback;
	Steinberg::Linux::IRunLoop* runLoop;
	RunLoopHandler* handler {nullptr};
	xcb_connection_t* connection {nullptr};
	uint32_t window {0};
	uint32_t parent {0};
	uint16_t width {0};
	uint16_t height {0};
	cairo_surface_t* surface {nullptr};
	bool dirty {true};
	bool registeredEvents {false};
	bool registeredTimer {false};
	uint32_t lastClickTime {0};
	CPoint lastClickPoint;
	bool lastClickValid {false};

	Keyboard keyboard;
	bool holdsFocus {false};
	uint32_t previousFocus {0};
	/** Keys whose press went on to the host: their release follows it. */
	std::set<uint8_t> passedKeys;
};

} // namespace X11
} // namespace VSTGUI
