// SPDX-License-Identifier: GPL-3.0-or-later
#include "vstgui/lib/platform/win32/win32keyboard.h"

#include <windows.h>

namespace VSTGUI {
namespace Win32 {

namespace {

uint8_t modifierFlags (const ModifierKeys& modifiers)
{
	uint8_t result = 0;
	if (modifiers.shift)
		result |= MODIFIER_SHIFT;
	if (modifiers.control)
		result |= MODIFIER_CONTROL;
	if (modifiers.alt)
		result |= MODIFIER_ALTERNATE;
	return result;
}

} // namespace

ModifierKeys heldModifiers ()
{
	ModifierKeys modifiers;
	modifiers.shift = GetKeyState (VK_SHIFT) < 0;
	modifiers.control = GetKeyState (VK_CONTROL) < 0;
	modifiers.alt = GetKeyState (VK_MENU) < 0;
	return modifiers;
}

VstKeyCode keyFromVirtualKey (uint32_t virtualKey, bool extended, const ModifierKeys& modifiers)
{
	struct Virtual
	{
		uint32_t windowsKey;
		VstVirtualKey key;
	};
	static constexpr Virtual virtualKeys[] = {
	    {VK_BACK, VKEY_BACK},   {VK_TAB, VKEY_TAB},     {VK_RETURN, VKEY_RETURN}, {VK_ESCAPE, VKEY_ESCAPE},
	    {VK_HOME, VKEY_HOME},   {VK_END, VKEY_END},     {VK_LEFT, VKEY_LEFT},     {VK_UP, VKEY_UP},
	    {VK_RIGHT, VKEY_RIGHT}, {VK_DOWN, VKEY_DOWN},   {VK_PRIOR, VKEY_PAGEUP},  {VK_NEXT, VKEY_PAGEDOWN},
	    {VK_INSERT, VKEY_INSERT}, {VK_DELETE, VKEY_DELETE},
	};
	VstKeyCode key;
	for (const Virtual& entry : virtualKeys)
		if (entry.windowsKey == virtualKey)
		{
			// The keypad's Enter is Return with the extended flag.
			key.virt = virtualKey == VK_RETURN && extended ? VKEY_ENTER : entry.key;
			key.modifier = modifierFlags (modifiers);
			return key;
		}
	return key;
}

VstKeyCode keyFromCharacter (char32_t character, const ModifierKeys& modifiers)
{
	VstKeyCode key;
	if (character < 0x20 || character == 0x7f || character > 0x10ffff)
		return key;
	key.character = static_cast<int32_t> (character);
	ModifierKeys typing = modifiers;
	if (typing.control && typing.alt)
		typing.control = typing.alt = false;
	key.modifier = modifierFlags (typing);
	return key;
}

char32_t CharacterDecoder::feed (char16_t unit)
{
	if (unit >= 0xd800 && unit <= 0xdbff)
	{
		high = unit;
		return 0;
	}
	if (unit >= 0xdc00 && unit <= 0xdfff)
	{
		const char16_t first = high;
		high = 0;
		if (!first)
			return 0;
		return 0x10000 + ((static_cast<char32_t> (first) - 0xd800) << 10) + (static_cast<char32_t> (unit) - 0xdc00);
	}
	high = 0;
	return unit;
}

} // namespace Win32
} // namespace VSTGUI
