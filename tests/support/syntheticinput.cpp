// SPDX-License-Identifier: GPL-3.0-or-later
// What synthetic input does alike on every platform.
#include "syntheticinput.h"

namespace kaliro {
namespace test {

void SyntheticInput::click (unsigned button)
{
	press (button);
	release (button);
}

void SyntheticInput::releaseHeld ()
{
	for (unsigned button = 1; button <= 5; ++button)
		if (heldButtons & (1u << button))
			release (button);
	if (shiftHeld)
		shift (false);
}

} // namespace test
} // namespace kaliro
