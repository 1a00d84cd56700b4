// SPDX-License-Identifier: GPL-3.0-or-later
// Synthetic input on Windows, through SendInput: the system routes it as it
// routes a user's (to the window under the pointer, or the one holding the
// capture or the keyboard focus) and counts double clicks itself.
#include "syntheticinput.h"

#include <windows.h>

namespace kaliro {
namespace test {

// SendInput needs no connection of its own.
struct SyntheticInput::Device
{
};

namespace {

void send (INPUT input) { SendInput (1, &input, sizeof (INPUT)); }

void sendMouse (DWORD flags, LONG dx = 0, LONG dy = 0, DWORD data = 0)
{
	INPUT input {};
	input.type = INPUT_MOUSE;
	input.mi.dx = dx;
	input.mi.dy = dy;
	input.mi.mouseData = data;
	input.mi.dwFlags = flags;
	send (input);
}

void sendKey (WORD virtualKey, bool down)
{
	INPUT input {};
	input.type = INPUT_KEYBOARD;
	input.ki.wVk = virtualKey;
	input.ki.wScan = static_cast<WORD> (MapVirtualKeyW (virtualKey, MAPVK_VK_TO_VSC));
	const bool extended = virtualKey == VK_UP || virtualKey == VK_DOWN || virtualKey == VK_LEFT ||
	                      virtualKey == VK_RIGHT || virtualKey == VK_END;
	input.ki.dwFlags = (down ? 0 : KEYEVENTF_KEYUP) | (extended ? KEYEVENTF_EXTENDEDKEY : 0);
	send (input);
}

void tapKey (WORD virtualKey)
{
	sendKey (virtualKey, true);
	sendKey (virtualKey, false);
}

/** The absolute coordinate (0 to 65535 across the screen) of a pixel. */
LONG absolute (int pixel, int screenSize)
{
	// Windows takes the pixel as coordinate * size / 65536, rounded down.
	return static_cast<LONG> ((static_cast<long long> (pixel) * 65536 + screenSize - 1) / screenSize);
}

} // namespace

SyntheticInput::SyntheticInput () : device (std::make_unique<Device> ()) {}

void SyntheticInput::holdShiftAgain ()
{
	// Wine takes the modifiers anew from the X pointer's events, where Shift
	// was never pressed: a held Shift repeats before each pointer event, as
	// a held key repeats, so that the event carries it.
	if (shiftHeld)
		sendKey (VK_SHIFT, true);
}

SyntheticInput::~SyntheticInput () { releaseHeld (); }

void SyntheticInput::moveTo (int x, int y)
{
	holdShiftAgain ();
	sendMouse (MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, absolute (x, GetSystemMetrics (SM_CXSCREEN)),
	           absolute (y, GetSystemMetrics (SM_CYSCREEN)));
}

void SyntheticInput::press (unsigned button)
{
	holdShiftAgain ();
	switch (button)
	{
		case 1: sendMouse (MOUSEEVENTF_LEFTDOWN); break;
		case 2: sendMouse (MOUSEEVENTF_MIDDLEDOWN); break;
		case 3: sendMouse (MOUSEEVENTF_RIGHTDOWN); break;
		case 4: sendMouse (MOUSEEVENTF_WHEEL, 0, 0, WHEEL_DELTA); return;
		case 5: sendMouse (MOUSEEVENTF_WHEEL, 0, 0, static_cast<DWORD> (-WHEEL_DELTA)); return;
		default: return;
	}
	heldButtons |= 1u << button;
}

void SyntheticInput::release (unsigned button)
{
	holdShiftAgain ();
	switch (button)
	{
		case 1: sendMouse (MOUSEEVENTF_LEFTUP); break;
		case 2: sendMouse (MOUSEEVENTF_MIDDLEUP); break;
		case 3: sendMouse (MOUSEEVENTF_RIGHTUP); break;
		default: break; // a wheel turn has no release
	}
	heldButtons &= ~(1u << button);
}

void SyntheticInput::shift (bool down)
{
	sendKey (VK_SHIFT, down);
	shiftHeld = down;
}

void SyntheticInput::tap (Key key)
{
	switch (key)
	{
		case Key::Return: tapKey (VK_RETURN); break;
		case Key::Escape: tapKey (VK_ESCAPE); break;
		case Key::BackSpace: tapKey (VK_BACK); break;
		case Key::Up: tapKey (VK_UP); break;
		case Key::Down: tapKey (VK_DOWN); break;
		case Key::Left: tapKey (VK_LEFT); break;
		case Key::Space: tapKey (VK_SPACE); break;
		case Key::End: tapKey (VK_END); break;
	}
}

void SyntheticInput::type (const char* text)
{
	// The key that types each character on the current layout.
	for (; *text; ++text)
	{
		const SHORT scan = VkKeyScanW (static_cast<wchar_t> (static_cast<unsigned char> (*text)));
		if (scan != -1)
			tapKey (static_cast<WORD> (scan & 0xff));
	}
}

// SendInput hands the input to the system before it returns.
void SyntheticInput::sync () {}

} // namespace test
} // namespace kaliro
