// SPDX-License-Identifier: GPL-3.0-or-later
// Keys of the editor's window on Windows: which virtual keys become the UI
// layer's keys, which characters are typed, and characters beyond UTF-16's
// first plane joined from their two halves.
#include "vstgui/lib/platform/win32/win32keyboard.h"

#include <gtest/gtest.h>

#include <windows.h>

using namespace VSTGUI;
using namespace VSTGUI::Win32;

namespace {

TEST (Win32Keyboard, VirtualKeysThatTypeNothing)
{
	const ModifierKeys shift {true, false, false};
	struct Case
	{
		uint32_t windowsKey;
		bool extended;
		uint8_t expected;
	};
	const Case cases[] = {
	    {VK_RETURN, false, VKEY_RETURN}, {VK_RETURN, true, VKEY_ENTER}, {VK_ESCAPE, false, VKEY_ESCAPE},
	    {VK_BACK, false, VKEY_BACK},     {VK_DELETE, true, VKEY_DELETE}, {VK_UP, true, VKEY_UP},
	    {VK_DOWN, true, VKEY_DOWN},      {VK_LEFT, true, VKEY_LEFT},     {VK_HOME, false, VKEY_HOME},
	    {VK_END, false, VKEY_END},       {VK_NEXT, false, VKEY_PAGEDOWN},
	    // Keys that type characters arrive as WM_CHAR; others the layer does not know.
	    {'A', false, 0}, {'7', false, 0}, {VK_SPACE, false, 0}, {VK_F5, false, 0}, {VK_SHIFT, false, 0},
	};
	for (const auto& c : cases)
	{
		const VstKeyCode key = keyFromVirtualKey (c.windowsKey, c.extended, shift);
		EXPECT_EQ (key.virt, c.expected) << c.windowsKey;
		EXPECT_EQ (key.character, 0) << c.windowsKey;
		EXPECT_EQ (key.modifier, c.expected ? MODIFIER_SHIFT : 0) << c.windowsKey;
	}
}

TEST (Win32Keyboard, TypedCharacters)
{
	const ModifierKeys none;
	const ModifierKeys control {false, true, false};
	const ModifierKeys altGr {false, true, true};
	struct Case
	{
		char32_t character;
		ModifierKeys modifiers;
		int32_t expected;
		uint8_t modifier;
	};
	const Case cases[] = {
	    {'5', none, '5', 0},
	    {U'\u00b5', none, 0xb5, 0},
	    {'@', altGr, '@', 0},           // AltGr types, it commands nothing
	    {'a', control, 'a', MODIFIER_CONTROL}, // a key command, which the text field refuses
	    {'\r', none, 0, 0},             // Return, Tab, Backspace, Escape come as virtual keys
	    {'\b', none, 0, 0},
	    {0x1b, none, 0, 0},
	    {0x7f, none, 0, 0},
	};
	for (const auto& c : cases)
	{
		const VstKeyCode key = keyFromCharacter (c.character, c.modifiers);
		EXPECT_EQ (key.character, c.expected) << static_cast<uint32_t> (c.character);
		EXPECT_EQ (key.modifier, c.modifier) << static_cast<uint32_t> (c.character);
		EXPECT_EQ (key.virt, 0);
	}
}

TEST (Win32Keyboard, CharactersFromTheirUtf16Halves)
{
	CharacterDecoder decoder;
	EXPECT_EQ (decoder.feed (u'x'), U'x');
	// U+1F3B5 as WM_CHAR brings it: a high half, then a low one.
	EXPECT_EQ (decoder.feed (0xd83c), 0u);
	EXPECT_EQ (decoder.feed (0xdfb5), U'\U0001F3B5');
	// A half alone is dropped; what follows is read as it is.
	EXPECT_EQ (decoder.feed (0xdfb5), 0u);
	EXPECT_EQ (decoder.feed (0xd83c), 0u);
	EXPECT_EQ (decoder.feed (u'y'), U'y');
}

} // namespace
