// SPDX-License-Identifier: GPL-3.0-or-later
#include "vstgui/lib/platform/linux/x11frame.h"

#include "vstgui/lib/cdrawcontext.h"
#include "vstgui/lib/cframe.h"

#include "base/source/fobject.h"
#include "pluginterfaces/gui/iplugview.h"

#include <cairo-xcb.h>
#include <cairo.h>
#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <functional>

namespace VSTGUI {
namespace X11 {

using namespace Steinberg;

/** What the run loop calls: forwards to the frame until disarmed, so that a
    run loop that keeps the object a little longer calls nothing. */
class RunLoopHandler : public FObject, public Linux::IEventHandler, public Linux::ITimerHandler
{
public:
	RunLoopHandler (std::function<void ()> events, std::function<void ()> tick)
	: onEvents (std::move (events)), onTick (std::move (tick))
	{
	}

	void disarm ()
	{
		onEvents = nullptr;
		onTick = nullptr;
	}

	/** Main thread: the X connection has data. */
	void PLUGIN_API onFDIsSet (Linux::FileDescriptor) override
	{
		if (onEvents)
			onEvents ();
	}
	/** Main thread: timer tick. */
	void PLUGIN_API onTimer () override
	{
		if (onTick)
			onTick ();
	}

	OBJ_METHODS (RunLoopHandler, FObject)
	DEFINE_INTERFACES
		DEF_INTERFACE (Linux::IEventHandler)
		DEF_INTERFACE (Linux::ITimerHandler)
	END_DEFINE_INTERFACES (FObject)
	REFCOUNT_METHODS (FObject)

private:
	std::function<void ()> onEvents;
	std::function<void ()> onTick;
};

namespace {

constexpr uint32_t kDoubleClickTime = 400; // ms
constexpr CCoord kDoubleClickDistance = 4;

xcb_screen_t* screenOf (xcb_connection_t* connection, int screenNumber)
{
	auto it = xcb_setup_roots_iterator (xcb_get_setup (connection));
	for (; it.rem; --screenNumber, xcb_screen_next (&it))
		if (screenNumber == 0)
			return it.data;
	return nullptr;
}

xcb_visualtype_t* visualOf (xcb_screen_t* screen, xcb_visualid_t id)
{
	for (auto depth = xcb_screen_allowed_depths_iterator (screen); depth.rem; xcb_depth_next (&depth))
		for (auto visual = xcb_depth_visuals_iterator (depth.data); visual.rem; xcb_visualtype_next (&visual))
			if (visual.data->visual_id == id)
				return visual.data;
	return nullptr;
}

int32_t modifiers (uint16_t state)
{
	int32_t result = 0;
	if (state & XCB_MOD_MASK_SHIFT)
		result |= kShift;
	if (state & XCB_MOD_MASK_CONTROL)
		result |= kControl;
	if (state & XCB_MOD_MASK_1)
		result |= kAlt;
	return result;
}

int32_t buttonsHeld (uint16_t state)
{
	int32_t result = 0;
	if (state & XCB_BUTTON_MASK_1)
		result |= kLButton;
	if (state & XCB_BUTTON_MASK_2)
		result |= kMButton;
	if (state & XCB_BUTTON_MASK_3)
		result |= kRButton;
	return result;
}

int32_t buttonFlag (xcb_button_t button)
{
	switch (button)
	{
		case 1: return kLButton;
		case 2: return kMButton;
		case 3: return kRButton;
		default: return 0;
	}
}

} // namespace

Frame::Frame (CFrame* owner, const CRect& rect, Linux::IRunLoop* loop) : frame (owner), size (rect), runLoop (loop)
{
	runLoop->addRef ();
}

std::unique_ptr<Frame> Frame::create (CFrame* owner, uint32_t parent, const CRect& size, Linux::IRunLoop* runLoop)
{
	if (!owner || !runLoop || size.getWidth () < 1 || size.getHeight () < 1)
		return nullptr;
	std::unique_ptr<Frame> result (new Frame (owner, size, runLoop));
	if (!result->open (parent))
		return nullptr;
	return result;
}

bool Frame::open (uint32_t parent)
{
	int screenNumber = 0;
	connection = xcb_connect (nullptr, &screenNumber);
	if (xcb_connection_has_error (connection))
		return false;
	xcb_screen_t* screen = screenOf (connection, screenNumber);
	xcb_visualtype_t* visual = screen ? visualOf (screen, screen->root_visual) : nullptr;
	if (!visual)
		return false;

	// The screen's own depth, visual and colormap, whatever the host's window uses.
	window = xcb_generate_id (connection);
	const uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP;
	const uint32_t values[] = {
	    screen->black_pixel, screen->black_pixel,
	    XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
	        XCB_EVENT_MASK_BUTTON_MOTION,
	    screen->default_colormap};
	const auto width = static_cast<uint16_t> (std::lround (size.getWidth ()));
	const auto height = static_cast<uint16_t> (std::lround (size.getHeight ()));
	auto cookie = xcb_create_window_checked (connection, screen->root_depth, window, parent, 0, 0, width, height, 0,
	                                         XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, mask, values);
	if (xcb_generic_error_t* error = xcb_request_check (connection, cookie))
	{
		// No such parent: the window id was never used.
		free (error);
		window = 0;
		return false;
	}
	surface = cairo_xcb_surface_create (connection, window, visual, width, height);
	if (cairo_surface_status (surface) != CAIRO_STATUS_SUCCESS)
		return false;

	handler = new RunLoopHandler ([this] { handleEvents (); }, [this] { onTimer (); });
	registeredEvents = runLoop->registerEventHandler (handler, xcb_get_file_descriptor (connection)) == kResultOk;
	registeredTimer = runLoop->registerTimer (handler, kTimerInterval) == kResultOk;
	if (!registeredEvents || !registeredTimer)
		return false;

	xcb_map_window (connection, window);
	xcb_flush (connection);
	return true;
}

Frame::~Frame ()
{
	if (handler)
	{
		handler->disarm ();
		if (registeredEvents)
			runLoop->unregisterEventHandler (handler);
		if (registeredTimer)
			runLoop->unregisterTimer (handler);
		handler->release ();
	}
	runLoop->release ();
	if (surface)
	{
		// cairo keeps per-connection state; finish it before the connection goes.
		cairo_device_t* device = cairo_surface_get_device (surface);
		if (device)
			cairo_device_reference (device);
		cairo_surface_destroy (surface);
		if (device)
		{
			cairo_device_finish (device);
			cairo_device_destroy (device);
		}
	}
	if (connection)
	{
		if (window)
			xcb_destroy_window (connection, window);
		xcb_flush (connection);
		xcb_disconnect (connection);
	}
}

void Frame::handleEvents ()
{
	if (xcb_connection_has_error (connection))
		return;
	while (xcb_generic_event_t* event = xcb_poll_for_event (connection))
	{
		handleEvent (*event);
		free (event);
	}
	if (dirty)
		draw ();
}

void Frame::handleEvent (const xcb_generic_event_t& event)
{
	switch (event.response_type & ~0x80)
	{
		case XCB_EXPOSE:
		{
			if (reinterpret_cast<const xcb_expose_event_t&> (event).count == 0)
				dirty = true;
			break;
		}
		case XCB_BUTTON_PRESS:
		{
			const auto& press = reinterpret_cast<const xcb_button_press_event_t&> (event);
			CPoint where (press.event_x, press.event_y);
			const int32_t mods = modifiers (press.state);
			if (press.detail >= 4 && press.detail <= 7)
			{
				const auto axis = press.detail <= 5 ? kMouseWheelAxisY : kMouseWheelAxisX;
				const float distance = (press.detail == 4 || press.detail == 6) ? 1.f : -1.f;
				frame->platformOnMouseWheel (where, axis, distance, CButtonState (mods | buttonsHeld (press.state)));
				break;
			}
			int32_t buttons = mods | buttonsHeld (press.state) | buttonFlag (press.detail);
			if (press.detail == 1)
			{
				const bool doubleClick = lastClickValid && press.time - lastClickTime <= kDoubleClickTime &&
				                         std::abs (where.x - lastClickPoint.x) <= kDoubleClickDistance &&
				                         std::abs (where.y - lastClickPoint.y) <= kDoubleClickDistance;
				if (doubleClick)
					buttons |= kDoubleClick;
				// A third click starts a new pair.
				lastClickValid = !doubleClick;
				lastClickTime = press.time;
				lastClickPoint = where;
			}
			frame->platformOnMouseDown (where, CButtonState (buttons));
			break;
		}
		case XCB_BUTTON_RELEASE:
		{
			const auto& release = reinterpret_cast<const xcb_button_release_event_t&> (event);
			if (release.detail >= 4)
				break;
			CPoint where (release.event_x, release.event_y);
			frame->platformOnMouseUp (where, CButtonState (modifiers (release.state) | buttonFlag (release.detail)));
			break;
		}
		case XCB_MOTION_NOTIFY:
		{
			const auto& motion = reinterpret_cast<const xcb_motion_notify_event_t&> (event);
			CPoint where (motion.event_x, motion.event_y);
			frame->platformOnMouseMoved (where, CButtonState (modifiers (motion.state) | buttonsHeld (motion.state)));
			break;
		}
		default: break;
	}
}

void Frame::onTimer ()
{
	frame->platformOnTimer ();
	// Events that arrived with a reply stay in the connection's queue, where
	// the descriptor does not announce them.
	handleEvents ();
}

void Frame::draw ()
{
	dirty = false;
	cairo_t* cr = cairo_create (surface);
	// Drawn off-screen first, then shown at once: no flicker.
	cairo_push_group (cr);
	{
		CDrawContext context (cr);
		frame->platformDrawRect (&context, CRect (0, 0, size.getWidth (), size.getHeight ()));
	}
	cairo_pop_group_to_source (cr);
	cairo_paint (cr);
	cairo_destroy (cr);
	cairo_surface_flush (surface);
	xcb_flush (connection);
}

} // namespace X11
} // namespace VSTGUI
