// SPDX-License-Identifier: GPL-3.0-or-later
// Keys on Windows: WM_KEYDOWN's virtual keys for the keys that type
// nothing, WM_CHAR's UTF-16 units for those that type a character.
#pragma once

#include "vstgui/lib/vstkeycode.h"

#include <cstdint>

namespace VSTGUI {
namespace Win32 {

/** Modifier state as Windows reports it. */
struct ModifierKeys
{
	bool shift {false};
	bool control {false};
	bool alt {false};
};

/** The modifiers held now, from the keyboard state of the thread's messages. */
ModifierKeys heldModifiers ();

/** The key of a WM_KEYDOWN that types no character (arrows, Return,
    Escape, ...); no key (all zero) for keys that type one or the layer
    does not know. extended: bit 24 of the message's lParam. */
VstKeyCode keyFromVirtualKey (uint32_t virtualKey, bool extended, const ModifierKeys& modifiers);

/** The key of a typed character; no key for control characters. Control
    and Alt held together are AltGr, which types characters: no modifiers
    of a command then. */
VstKeyCode keyFromCharacter (char32_t character, const ModifierKeys& modifiers);

/** Joins the UTF-16 units of WM_CHAR messages into characters. */
class CharacterDecoder
{
public:
	/** The character the unit completes, 0 while it waits for the second
	    half of a pair; an unpaired half is dropped. */
	char32_t feed (char16_t unit);

private:
	char16_t high {0};
};

} // namespace Win32
} // namespace VSTGUI
