// SPDX-License-Identifier: GPL-3.0-or-later
// The frame's window on X11: a child of the host's window, drawn with cairo,
// served only from the host's run loop (an event handler on the X
// connection's descriptor and one timer). No thread of its own.
#pragma once

#include "vstgui/lib/vstguibase.h"

#include <cstdint>
#include <memory>


#include <xcb/xcb.h>

typedef struct _cairo_surface cairo_surface_t;

namespace Steinberg {
namespace Linux {
class IRunLoop;
} // namespace Linux
} // namespace Steinberg

namespace VSTGUI {

class CFrame;

namespace X11 {

class RunLoopHandler;

class Frame
{
public:
	/** Milliseconds between two timer ticks (idle work and pending redraws). */
	static constexpr uint64_t kTimerInterval = 20;

	/** Opens a connection to the X server named by DISPLAY and creates the
	    window inside parent; nullptr when either fails. */
	static std::unique_ptr<Frame> create (CFrame* frame, uint32_t parent, const CRect& size,
	                                      Steinberg::Linux::IRunLoop* runLoop);
	~Frame ();
	Frame (const Frame&) = delete;
	Frame& operator= (const Frame&) = delete;

	/** Redraws on the next event or timer tick. */
	void invalid () { dirty = true; }
	uint32_t getWindow () const { return window; }

private:
	Frame (CFrame* frame, const CRect& size, Steinberg::Linux::IRunLoop* runLoop);
	bool open (uint32_t parent);

	void handleEvents ();
	void handleEvent (const xcb_generic_event_t& event);
	void onTimer ();
	void draw ();

	CFrame* frame;
	CRect size;
	Steinberg::Linux::IRunLoop* runLoop;
	RunLoopHandler* handler {nullptr};
	xcb_connection_t* connection {nullptr};
	uint32_t window {0};
	cairo_surface_t* surface {nullptr};
	bool dirty {true};
	bool registeredEvents {false};
	bool registeredTimer {false};
	uint32_t lastClickTime {0};
	CPoint lastClickPoint;
	bool lastClickValid {false};
};

} // namespace X11
} // namespace VSTGUI
