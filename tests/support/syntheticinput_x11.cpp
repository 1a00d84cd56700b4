// SPDX-License-Identifier: GPL-3.0-or-later
// Synthetic input on X11, through the XTest extension on a connection of
// its own to the X server named by DISPLAY.
#include "syntheticinput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace kaliro {
namespace test {

struct SyntheticInput::Device
{
	Display* display = XOpenDisplay (nullptr);
	~Device ()
	{
		if (display)
			XCloseDisplay (display);
	}
};

SyntheticInput::SyntheticInput () : device (std::make_unique<Device> ()) {}

SyntheticInput::~SyntheticInput ()
{
	if (device->display)
		releaseHeld ();
}

// The X server keeps Shift held.
void SyntheticInput::holdShiftAgain () {}

void SyntheticInput::moveTo (int x, int y)
{
	XTestFakeMotionEvent (device->display, -1, x, y, CurrentTime);
	XFlush (device->display);
}

void SyntheticInput::press (unsigned button)
{
	XTestFakeButtonEvent (device->display, button, True, CurrentTime);
	XFlush (device->display);
	heldButtons |= 1u << button;
}

void SyntheticInput::release (unsigned button)
{
	XTestFakeButtonEvent (device->display, button, False, CurrentTime);
	XFlush (device->display);
	heldButtons &= ~(1u << button);
}

namespace {

void tapKeysym (Display* display, KeySym keysym)
{
	const unsigned keycode = XKeysymToKeycode (display, keysym);
	XTestFakeKeyEvent (display, keycode, True, CurrentTime);
	XTestFakeKeyEvent (display, keycode, False, CurrentTime);
	XFlush (display);
}

} // namespace

void SyntheticInput::tap (Key key)
{
	KeySym keysym = XK_space;
	switch (key)
	{
		case Key::Return: keysym = XK_Return; break;
		case Key::Escape: keysym = XK_Escape; break;
		case Key::BackSpace: keysym = XK_BackSpace; break;
		case Key::Up: keysym = XK_Up; break;
		case Key::Down: keysym = XK_Down; break;
		case Key::Left: keysym = XK_Left; break;
		case Key::Space: keysym = XK_space; break;
		case Key::End: keysym = XK_End; break;
	}
	tapKeysym (device->display, keysym);
}

void SyntheticInput::type (const char* text)
{
	// Printable ASCII characters are their own key symbols.
	for (; *text; ++text)
		tapKeysym (device->display, static_cast<unsigned char> (*text));
}

void SyntheticInput::shift (bool down)
{
	XTestFakeKeyEvent (device->display, XKeysymToKeycode (device->display, XK_Shift_L), down ? True : False, CurrentTime);
	XFlush (device->display);
	shiftHeld = down;
}

void SyntheticInput::sync () { XSync (device->display, False); }

} // namespace test
} // namespace kaliro
