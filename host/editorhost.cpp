// SPDX-License-Identifier: GPL-3.0-or-later
#include "editorhost.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <poll.h>

#include <algorithm>
#include <cstring>

namespace kaliro {
namespace host {

using namespace Steinberg;

//--- RunLoop ------------------------------------------------------------------

tresult PLUGIN_API RunLoop::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
	if (!handler || fd < 0)
		return kInvalidArgument;
	handlers.push_back ({handler, fd});
	return kResultOk;
}

tresult PLUGIN_API RunLoop::unregisterEventHandler (Linux::IEventHandler* handler)
{
	const auto before = handlers.size ();
	handlers.erase (std::remove_if (handlers.begin (), handlers.end (),
	                                [&] (const EventHandler& entry) { return entry.handler == handler; }),
	                handlers.end ());
	return handlers.size () < before ? kResultOk : kResultFalse;
}

tresult PLUGIN_API RunLoop::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
	if (!handler || milliseconds == 0)
		return kInvalidArgument;
	const Milliseconds interval (static_cast<Milliseconds::rep> (milliseconds));
	timers.push_back ({handler, interval, Clock::now () + interval});
	return kResultOk;
}

tresult PLUGIN_API RunLoop::unregisterTimer (Linux::ITimerHandler* handler)
{
	const auto before = timers.size ();
	timers.erase (std::remove_if (timers.begin (), timers.end (),
	                              [&] (const Timer& entry) { return entry.handler == handler; }),
	              timers.end ());
	return timers.size () < before ? kResultOk : kResultFalse;
}

void RunLoop::runOnce (Clock::time_point deadline)
{
	Clock::time_point wakeUp = deadline;
	for (const Timer& timer : timers)
		wakeUp = std::min (wakeUp, timer.due);
	const auto wait = std::chrono::duration_cast<Milliseconds> (wakeUp - Clock::now ()).count ();

	std::vector<pollfd> descriptors;
	for (const EventHandler& entry : handlers)
		descriptors.push_back ({entry.fd, POLLIN, 0});
	// Handlers may come and go while others are called: work from a copy and
	// call only those still registered.
	const std::vector<EventHandler> polled = handlers;
	if (poll (descriptors.data (), descriptors.size (), static_cast<int> (std::max<decltype (wait)> (wait, 0))) > 0)
	{
		for (size_t i = 0; i < polled.size (); ++i)
		{
			if (!(descriptors[i].revents & (POLLIN | POLLHUP | POLLERR)))
				continue;
			const bool registered = std::any_of (handlers.begin (), handlers.end (), [&] (const EventHandler& entry) {
				return entry.handler == polled[i].handler && entry.fd == polled[i].fd;
			});
			if (registered)
				polled[i].handler->onFDIsSet (polled[i].fd);
		}
	}

	const auto now = Clock::now ();
	std::vector<IPtr<Linux::ITimerHandler>> due;
	for (Timer& timer : timers)
	{
		if (timer.due > now)
			continue;
		timer.due = now + timer.interval;
		due.push_back (timer.handler);
	}
	for (auto& handler : due)
	{
		const bool registered = std::any_of (timers.begin (), timers.end (),
		                                     [&] (const Timer& entry) { return entry.handler == handler; });
		if (registered)
			handler->onTimer ();
	}
}

void RunLoop::runFor (Milliseconds duration)
{
	const auto deadline = Clock::now () + duration;
	while (Clock::now () < deadline)
		runOnce (deadline);
}

bool RunLoop::runUntil (const std::function<bool ()>& done, Milliseconds timeout)
{
	const auto deadline = Clock::now () + timeout;
	while (!done ())
	{
		if (Clock::now () >= deadline)
			return done ();
		// Short slices, so that done() is asked often.
		runOnce (std::min (deadline, Clock::now () + Milliseconds (5)));
	}
	return true;
}

tresult PLUGIN_API RunLoop::queryInterface (const TUID interfaceId, void** obj)
{
	QUERY_INTERFACE (interfaceId, obj, FUnknown::iid, Linux::IRunLoop)
	QUERY_INTERFACE (interfaceId, obj, Linux::IRunLoop::iid, Linux::IRunLoop)
	*obj = nullptr;
	return kNoInterface;
}

uint32 PLUGIN_API RunLoop::release ()
{
	const uint32 count = --refCount;
	if (count == 0)
		delete this;
	return count;
}

//--- PlugFrame ----------------------------------------------------------------

tresult PLUGIN_API PlugFrame::resizeView (IPlugView* /*view*/, ViewRect* newSize)
{
	if (!newSize)
		return kInvalidArgument;
	resizeRequests.push_back (*newSize);
	return kResultFalse; // the window keeps its size
}

tresult PLUGIN_API PlugFrame::queryInterface (const TUID interfaceId, void** obj)
{
	QUERY_INTERFACE (interfaceId, obj, FUnknown::iid, IPlugFrame)
	QUERY_INTERFACE (interfaceId, obj, IPlugFrame::iid, IPlugFrame)
	if (FUnknownPrivate::iidEqual (interfaceId, Linux::IRunLoop::iid))
		return loop->queryInterface (interfaceId, obj);
	*obj = nullptr;
	return kNoInterface;
}

uint32 PLUGIN_API PlugFrame::release ()
{
	const uint32 count = --refCount;
	if (count == 0)
		delete this;
	return count;
}

//--- Image --------------------------------------------------------------------

bool Image::writePng (const std::string& path) const
{
	if (width <= 0 || height <= 0)
		return false;
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_RGB24, width, height);
	cairo_surface_flush (surface);
	unsigned char* data = cairo_image_surface_get_data (surface);
	const int stride = cairo_image_surface_get_stride (surface);
	for (int y = 0; y < height; ++y)
		std::memcpy (data + y * stride, pixels.data () + y * width, static_cast<size_t> (width) * 4);
	cairo_surface_mark_dirty (surface);
	const bool written = cairo_surface_write_to_png (surface, path.c_str ()) == CAIRO_STATUS_SUCCESS;
	cairo_surface_destroy (surface);
	return written;
}

//--- EditorWindow ---------------------------------------------------------------

EditorWindow::EditorWindow ()
: loop (owned (new RunLoop)), plugFrame (owned (new PlugFrame (loop)))
{
	xDisplay = XOpenDisplay (nullptr);
	if (!xDisplay)
		return;
	const int screen = DefaultScreen (xDisplay);
	xWindow = XCreateSimpleWindow (xDisplay, RootWindow (xDisplay, screen), 0, 0, 100, 100, 0, 0, kBackground);
	XStoreName (xDisplay, xWindow, "kaliro editor host");
	XMapWindow (xDisplay, xWindow);
	XSync (xDisplay, False);
}

EditorWindow::~EditorWindow ()
{
	close ();
	if (xDisplay)
	{
		XDestroyWindow (xDisplay, xWindow);
		XCloseDisplay (xDisplay);
	}
}

bool EditorWindow::open (IPlugView* plugView, std::string& error)
{
	if (!xDisplay)
	{
		error = "no X server";
		return false;
	}
	if (view)
		close ();
	ViewRect size;
	if (plugView->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) != kResultTrue)
	{
		error = "the view does not support X11EmbedWindowID";
		return false;
	}
	if (plugView->getSize (&size) != kResultTrue || size.getWidth () <= 0 || size.getHeight () <= 0)
	{
		error = "the view has no size";
		return false;
	}
	XResizeWindow (xDisplay, xWindow, static_cast<unsigned> (size.getWidth ()), static_cast<unsigned> (size.getHeight ()));
	XSync (xDisplay, False);
	plugView->setFrame (plugFrame);
	if (plugView->attached (reinterpret_cast<void*> (xWindow), kPlatformTypeX11EmbedWindowID) != kResultTrue)
	{
		plugView->setFrame (nullptr);
		error = "the view did not attach";
		return false;
	}
	view = plugView;
	return true;
}

void EditorWindow::close ()
{
	if (!view)
		return;
	view->removed ();
	view->setFrame (nullptr);
	view = nullptr;
	if (xDisplay)
		XSync (xDisplay, False);
}

int EditorWindow::childWindowCount () const
{
	if (!xDisplay)
		return 0;
	Window root = 0, parent = 0;
	Window* children = nullptr;
	unsigned count = 0;
	if (!XQueryTree (xDisplay, xWindow, &root, &parent, &children, &count))
		return 0;
	if (children)
		XFree (children);
	return static_cast<int> (count);
}

Image EditorWindow::capture () const
{
	Image image;
	if (!xDisplay)
		return image;
	XSync (xDisplay, False);
	XWindowAttributes attributes {};
	XGetWindowAttributes (xDisplay, xWindow, &attributes);
	XImage* shot = XGetImage (xDisplay, xWindow, 0, 0, static_cast<unsigned> (attributes.width),
	                          static_cast<unsigned> (attributes.height), AllPlanes, ZPixmap);
	if (!shot)
		return image;
	image.width = attributes.width;
	image.height = attributes.height;
	image.pixels.resize (static_cast<size_t> (image.width * image.height));
	auto channel = [] (unsigned long pixel, unsigned long mask) {
		if (!mask)
			return 0u;
		int shift = 0;
		while (!((mask >> shift) & 1))
			++shift;
		const unsigned long bits = mask >> shift;
		return static_cast<unsigned> (((pixel & mask) >> shift) * 255 / bits);
	};
	for (int y = 0; y < image.height; ++y)
		for (int x = 0; x < image.width; ++x)
		{
			const unsigned long pixel = XGetPixel (shot, x, y);
			image.pixels[static_cast<size_t> (y * image.width + x)] =
			    channel (pixel, shot->red_mask) << 16 | channel (pixel, shot->green_mask) << 8 |
			    channel (pixel, shot->blue_mask);
		}
	XDestroyImage (shot);
	return image;
}

} // namespace host
} // namespace kaliro
