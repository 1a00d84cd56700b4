// SPDX-License-Identifier: GPL-3.0-or-later
#include "vstgui/lib/platform/linux/x11frame.h"

#include "vstgui/lib/platform/linux/cairodrawcontext.h"

#include "base/source/fobject.h"
#include "pluginterfaces/gui/iplugview.h"

#include <cairo-xcb.h>
#include <cairo.h>
#include <xcb/xcb.h>

#include <algorithm>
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

uint16_t pixels (CCoord length)
{
	// X11 sizes are 16 bits; a window has at least one pixel.
	return static_cast<uint16_t> (std::clamp<long> (std::lround (length), 1, 32767));
}

bool isUsableSize (const CPoint& size)
{
	return std::isfinite (size.x) && std::isfinite (size.y) && size.x >= 1 && size.y >= 1;
}

} // namespace

Frame::Frame (IPlatformFrameCallback* owner, Linux::IRunLoop* loop) : callback (owner), runLoop (loop)
{
	runLoop->addRef ();
}

std::unique_ptr<Frame> Frame::create (IPlatformFrameCallback* callback, const PlatformFrameConfig& config)
{
	if (!callback || !config.parent || config.type != PlatformType::kX11EmbedWindowID ||
	    !isUsableSize (config.deviceSize) || config.timerInterval == 0)
		return nullptr;
	// Everything the window does runs from the host's run loop.
	FUnknownPtr<Linux::IRunLoop> runLoop (config.host);
	if (!runLoop)
		return nullptr;
	std::unique_ptr<Frame> result (new Frame (callback, runLoop));
	const auto parent = static_cast<uint32_t> (reinterpret_cast<uintptr_t> (config.parent));
	if (!result->open (parent, config.deviceSize, config.timerInterval))
		return nullptr;
	return result;
}

bool Frame::open (uint32_t parentWindow, const CPoint& deviceSize, uint32_t timerInterval)
{
	parent = parentWindow;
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
	width = pixels (deviceSize.x);
	height = pixels (deviceSize.y);
	const uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_COLORMAP;
	const uint32_t values[] = {screen->black_pixel, screen->black_pixel, screen->default_colormap};
	auto cookie = xcb_create_window_checked (connection, screen->root_depth, window, parent, 0, 0, width, height, 0,
	                                         XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, mask, values);
	if (xcb_generic_error_t* error = xcb_request_check (connection, cookie))
	{
		// No such parent: the window id was never used.
		free (error);
		window = 0;
		return false;
	}
	selectEvents (false);
	surface = cairo_xcb_surface_create (connection, window, visual, width, height);
	if (cairo_surface_status (surface) != CAIRO_STATUS_SUCCESS)
		return false;

	handler = new RunLoopHandler ([this] { handleEvents (); }, [this] { onTimer (); });
	registeredEvents = runLoop->registerEventHandler (handler, xcb_get_file_descriptor (connection)) == kResultOk;
	registeredTimer = runLoop->registerTimer (handler, timerInterval) == kResultOk;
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
	if (connection && !xcb_connection_has_error (connection))
		releaseKeyboardFocus ();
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

void Frame::selectEvents (bool withKeys)
{
	uint32_t events = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
	                  XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_LEAVE_WINDOW;
	// Otherwise keys reach the host, which passes on what it does not use.
	// While the window has them, it passes on what the views do not use:
	// the editor never swallows the host's key commands.
	if (withKeys)
		events |= XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_FOCUS_CHANGE;
	xcb_change_window_attributes (connection, window, XCB_CW_EVENT_MASK, &events);
}

bool Frame::setSize (const CPoint& deviceSize)
{
	if (!isUsableSize (deviceSize))
		return false;
	const uint16_t newWidth = pixels (deviceSize.x);
	const uint16_t newHeight = pixels (deviceSize.y);
	if (newWidth != width || newHeight != height)
	{
		width = newWidth;
		height = newHeight;
		const uint32_t values[] = {width, height};
		xcb_configure_window (connection, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
		cairo_xcb_surface_set_size (surface, width, height);
	}
	draw ();
	return true;
}

bool Frame::takeKeyboardFocus ()
{
	if (holdsFocus)
		return true;
	if (!keyboard.loaded () && !keyboard.load (connection))
		return false;
	xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply (connection, xcb_get_input_focus (connection), nullptr);
	previousFocus = focus ? focus->focus : XCB_NONE;
	free (focus);
	selectEvents (true);
	xcb_set_input_focus (connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
	xcb_flush (connection);
	holdsFocus = true;
	return true;
}

void Frame::releaseKeyboardFocus ()
{
	if (!holdsFocus)
		return;
	holdsFocus = false;
	passedKeys.clear ();
	selectEvents (false);
	// Only a focus still ours goes back: the user may have moved it since.
	xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply (connection, xcb_get_input_focus (connection), nullptr);
	if (focus && focus->focus == window)
		xcb_set_input_focus (connection, XCB_INPUT_FOCUS_PARENT, previousFocus, XCB_CURRENT_TIME);
	free (focus);
	xcb_flush (connection);
}

void Frame::passOn (const xcb_key_press_event_t& event)
{
	// None (0) and PointerRoot (1) name no window.
	const uint32_t target = previousFocus > 1 && previousFocus != window ? previousFocus : parent;
	// X11 events travel as 32 bytes, the size of a key event.
	static_assert (sizeof (xcb_key_press_event_t) == 32, "a key event is one X11 event");
	xcb_key_press_event_t passed = event;
	passed.event = target;
	passed.child = XCB_NONE;
	const uint32_t mask = (event.response_type & ~0x80) == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS
	                                                                       : XCB_EVENT_MASK_KEY_RELEASE;
	xcb_send_event (connection, 0, target, mask, reinterpret_cast<const char*> (&passed));
	xcb_flush (connection);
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
				callback->platformOnMouseWheel (where, axis, distance, CButtonState (mods | buttonsHeld (press.state)));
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
			callback->platformOnMouseDown (where, CButtonState (buttons));
			break;
		}
		case XCB_BUTTON_RELEASE:
		{
			const auto& release = reinterpret_cast<const xcb_button_release_event_t&> (event);
			if (release.detail >= 4)
				break;
			CPoint where (release.event_x, release.event_y);
			callback->platformOnMouseUp (where, CButtonState (modifiers (release.state) | buttonFlag (release.detail)));
			break;
		}
		case XCB_MOTION_NOTIFY:
		{
			const auto& motion = reinterpret_cast<const xcb_motion_notify_event_t&> (event);
			CPoint where (motion.event_x, motion.event_y);
			callback->platformOnMouseMoved (where, CButtonState (modifiers (motion.state) | buttonsHeld (motion.state)));
			break;
		}
		case XCB_LEAVE_NOTIFY:
		{
			callback->platformOnMouseExited ();
			break;
		}
		case XCB_KEY_PRESS:
		{
			const auto& press = reinterpret_cast<const xcb_key_press_event_t&> (event);
			if (!holdsFocus)
				break;
			const VstKeyCode key = keyboard.translate (press.detail, press.state);
			const bool used = (key.character || key.virt) && callback->platformOnKeyDown (key);
			if (!used && holdsFocus)
			{
				passOn (press);
				passedKeys.insert (press.detail);
			}
			break;
		}
		case XCB_KEY_RELEASE:
		{
			const auto& release = reinterpret_cast<const xcb_key_release_event_t&> (event);
			if (passedKeys.erase (release.detail))
				passOn (release);
			break;
		}
		case XCB_FOCUS_OUT:
		{
			const auto& change = reinterpret_cast<const xcb_focus_out_event_t&> (event);
			// Grabs (a window manager's key commands) and moves inside the
			// window keep the focus where it is.
			const bool moved = change.mode != XCB_NOTIFY_MODE_GRAB && change.mode != XCB_NOTIFY_MODE_UNGRAB &&
			                   change.detail != XCB_NOTIFY_DETAIL_INFERIOR &&
			                   change.detail != XCB_NOTIFY_DETAIL_POINTER;
			if (holdsFocus && moved)
			{
				holdsFocus = false;
				selectEvents (false);
				callback->platformOnFocusLost ();
			}
			break;
		}
		default: break;
	}
}

void Frame::onTimer ()
{
	callback->platformOnTimer ();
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
	cairo_set_source_rgb (cr, 0, 0, 0);
	cairo_paint (cr);
	{
		CairoDrawContext context (cr);
		callback->platformDraw (&context);
	}
	cairo_pop_group_to_source (cr);
	cairo_paint (cr);
	cairo_destroy (cr);
	cairo_surface_flush (surface);
	xcb_flush (connection);
}

} // namespace X11

bool isPlatformTypeSupported (PlatformType type) { return type == PlatformType::kX11EmbedWindowID; }

std::unique_ptr<IPlatformFrame> createPlatformFrame (IPlatformFrameCallback* callback, const PlatformFrameConfig& config)
{
	return X11::Frame::create (callback, config);
}

} // namespace VSTGUI
