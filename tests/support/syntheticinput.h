// SPDX-License-Identifier: GPL-3.0-or-later
// Pointer and keyboard input as if a user made it, through the window
// system (XTest on X11, SendInput on Windows). One implementation per
// platform.
#pragma once

#include <memory>

namespace kaliro {
namespace test {

/** The keys the tests press that type no character. */
enum class Key
{
	Return,
	Escape,
	BackSpace,
	Up,
	Down,
	Left,
	Space,
	End,
};

/** Coordinates are the screen's; the editor host's window lies at its origin. */
class SyntheticInput
{
public:
	SyntheticInput ();
	/** Lets go of whatever is still held, so that the next test starts clean. */
	~SyntheticInput ();
	SyntheticInput (const SyntheticInput&) = delete;
	SyntheticInput& operator= (const SyntheticInput&) = delete;

	void moveTo (int x, int y);
	/** Buttons 1 to 3; 4 and 5 turn the wheel up and down. */
	void press (unsigned button = 1);
	void release (unsigned button = 1);
	void click (unsigned button = 1);
	void shift (bool down);
	void tap (Key key);
	/** Taps the keys of an ASCII text without Shift: digits, lower case, '.', '-'. */
	void type (const char* text);
	/** Returns once the window system has taken everything sent so far. */
	void sync ();

private:
	/** Lets go of the buttons and Shift still held. */
	void releaseHeld ();
	/** Where the window system forgets a held Shift (Wine), tells it again. */
	void holdShiftAgain ();

	struct Device;
	std::unique_ptr<Device> device;
	unsigned heldButtons = 0; // bit per button
	bool shiftHeld = false;
};

} // namespace test
} // namespace kaliro
