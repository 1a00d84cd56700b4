// SPDX-License-Identifier: GPL-3.0-or-later
// The editor host on Linux: a top-level X window, and the run loop the view
// works from (poll on registered descriptors, timers), offered through the
// plug frame.
#include "editorhost.h"
#include "runloop_linux.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace kaliro {
namespace host {

using namespace Steinberg;

namespace {

/** The window's run loop: the shared one, with the host's own connection
    watched alongside and served on every turn. */
class RunLoop : public PolledRunLoop
{
public:
	using Milliseconds = std::chrono::milliseconds;

	void watchHostConnection (int fd, std::function<void ()> serve)
	{
		hostFd = fd;
		serveHost = std::move (serve);
	}

	/** Serves descriptors and timers for the given time. */
	void runFor (Milliseconds duration)
	{
		const auto deadline = Clock::now () + duration;
		while (Clock::now () < deadline)
			runOnce (deadline);
	}

	/** Serves until done() holds or the timeout has passed; returns done(). */
	bool runUntil (const std::function<bool ()>& done, Milliseconds timeout)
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

private:
	void runOnce (Clock::time_point deadline)
	{
		serve (deadline, hostFd);
		if (serveHost)
			serveHost ();
	}

	int hostFd {-1};
	std::function<void ()> serveHost;
};

} // namespace

//--- EditorWindow ---------------------------------------------------------------

namespace {

/** The key a host passes on for an X key event: a virtual key code, or a character. */
bool vstKeyOf (XKeyEvent& event, char16& key, int16& keyCode, int16& modifiers)
{
	static const std::pair<KeySym, int16> virtualKeys[] = {
	    {XK_BackSpace, keys::kBack}, {XK_Tab, keys::kTab},   {XK_Return, keys::kReturn}, {XK_Escape, keys::kEscape},
	    {XK_End, keys::kEnd},        {XK_Home, keys::kHome}, {XK_Left, keys::kLeft},     {XK_Up, keys::kUp},
	    {XK_Right, keys::kRight},    {XK_Down, keys::kDown}, {XK_KP_Enter, keys::kEnter}, {XK_Delete, keys::kDelete},
	};
	modifiers = static_cast<int16> (((event.state & ShiftMask) ? keys::kShiftModifier : 0) |
	                                ((event.state & Mod1Mask) ? keys::kAlternateModifier : 0) |
	                                ((event.state & ControlMask) ? keys::kControlModifier : 0));
	key = 0;
	keyCode = 0;
	const KeySym symbol = XLookupKeysym (&event, 0);
	for (const auto& [sym, code] : virtualKeys)
		if (sym == symbol)
		{
			keyCode = code;
			return true;
		}
	char text[8] {};
	KeySym typed = 0;
	if (XLookupString (&event, text, sizeof (text), &typed, nullptr) == 1 &&
	    static_cast<unsigned char> (text[0]) >= 0x20)
	{
		key = static_cast<char16> (static_cast<unsigned char> (text[0]));
		return true;
	}
	return false;
}

std::vector<Window> childrenOf (Display* display, Window window)
{
	std::vector<Window> result;
	Window root = 0, parent = 0;
	Window* children = nullptr;
	unsigned count = 0;
	if (display && XQueryTree (display, window, &root, &parent, &children, &count) && children)
	{
		result.assign (children, children + count);
		XFree (children);
	}
	return result;
}

} // namespace

struct EditorWindow::Platform
{
	IPtr<RunLoop> loop {owned (new RunLoop)};
	Display* display {nullptr};
	Window window {0};
};

FIDString EditorWindow::platformType () { return kPlatformTypeX11EmbedWindowID; }

bool EditorWindow::viewsNeedTheFrame () { return true; }

EditorWindow::EditorWindow ()
: platform (std::make_unique<Platform> ()), plugFrame (owned (new PlugFrame (platform->loop)))
{
	answerResizeRequests ();
	Display* display = XOpenDisplay (nullptr);
	if (!display)
		return;
	platform->display = display;
	const int screen = DefaultScreen (display);
	platform->window = XCreateSimpleWindow (display, RootWindow (display, screen), 0, 0, 100, 100, 0, 0, kBackground);
	XStoreName (display, platform->window, "kaliro editor host");
	// Keys that reach the host's window go on to the view, if it passes them on.
	XSelectInput (display, platform->window, KeyPressMask);
	XMapWindow (display, platform->window);
	XSync (display, False);
	platform->loop->watchHostConnection (ConnectionNumber (display), [this, display] {
		while (XPending (display) > 0)
		{
			XEvent event;
			XNextEvent (display, &event);
			char16 key = 0;
			int16 keyCode = 0, modifiers = 0;
			if (event.type == KeyPress && vstKeyOf (event.xkey, key, keyCode, modifiers))
				passKey (key, keyCode, modifiers);
		}
	});
}

EditorWindow::~EditorWindow ()
{
	close ();
	plugFrame->onResize = nullptr;
	platform->loop->watchHostConnection (-1, nullptr);
	if (platform->display)
	{
		XDestroyWindow (platform->display, platform->window);
		XCloseDisplay (platform->display);
	}
}

bool EditorWindow::valid () const { return platform->display != nullptr; }

void* EditorWindow::parentWindow () const { return reinterpret_cast<void*> (platform->window); }

void* EditorWindow::goneWindow ()
{
	const Window gone = XCreateSimpleWindow (platform->display, platform->window, 0, 0, 10, 10, 0, 0, 0);
	XDestroyWindow (platform->display, gone);
	XSync (platform->display, False);
	return reinterpret_cast<void*> (gone);
}

void EditorWindow::resizeWindow (int width, int height)
{
	XResizeWindow (platform->display, platform->window, static_cast<unsigned> (width), static_cast<unsigned> (height));
	XSync (platform->display, False);
}

ViewRect EditorWindow::size () const
{
	XWindowAttributes attributes {};
	if (platform->display)
		XGetWindowAttributes (platform->display, platform->window, &attributes);
	return ViewRect (0, 0, attributes.width, attributes.height);
}

void EditorWindow::focus ()
{
	if (!platform->display)
		return;
	XSetInputFocus (platform->display, platform->window, RevertToParent, CurrentTime);
	XSync (platform->display, False);
}

namespace {

Window focusedWindow (Display* display)
{
	Window focused = 0;
	int revertTo = 0;
	if (display)
		XGetInputFocus (display, &focused, &revertTo);
	return focused;
}

} // namespace

bool EditorWindow::hostHasFocus () const { return focusedWindow (platform->display) == platform->window; }

bool EditorWindow::viewHasFocus () const
{
	const Window focused = focusedWindow (platform->display);
	for (Window child : childrenOf (platform->display, platform->window))
		if (child == focused)
			return true;
	return false;
}

void EditorWindow::runFor (Milliseconds duration) { platform->loop->runFor (duration); }

bool EditorWindow::runUntil (const std::function<bool ()>& done, Milliseconds timeout)
{
	return platform->loop->runUntil (done, timeout);
}

int EditorWindow::childWindowCount () const
{
	return static_cast<int> (childrenOf (platform->display, platform->window).size ());
}

size_t EditorWindow::timerCount () { return platform->loop->timerCount (); }

void EditorWindow::tickViewTimers (int ticks)
{
	for (int tick = 0; tick < ticks; ++tick)
		platform->loop->fireTimers ();
}

size_t EditorWindow::eventHandlerCount () const { return platform->loop->eventHandlerCount (); }

Image EditorWindow::capture () const
{
	Image image;
	Display* display = platform->display;
	if (!display)
		return image;
	XSync (display, False);
	XWindowAttributes attributes {};
	XGetWindowAttributes (display, platform->window, &attributes);
	XImage* shot = XGetImage (display, platform->window, 0, 0, static_cast<unsigned> (attributes.width),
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
