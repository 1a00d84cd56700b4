// SPDX-License-Identifier: GPL-3.0-or-later
#include "vstgui/lib/utf8text.h"

namespace VSTGUI {

namespace {

constexpr const char* kReplacement = "\xef\xbf\xbd";

/** The bytes at text[at] that make one sequence: a whole one (valid), or
    the longest start of one that is cut off or goes wrong after it. */
size_t scanSequence (std::string_view text, size_t at, bool& valid)
{
	valid = false;
	const auto lead = static_cast<unsigned char> (text[at]);
	if (lead < 0x80)
	{
		valid = true;
		return 1;
	}
	size_t length = 0;
	unsigned char low = 0x80, high = 0xbf; // the range of the second byte
	if (lead >= 0xc2 && lead <= 0xdf)
		length = 2;
	else if (lead >= 0xe0 && lead <= 0xef)
	{
		length = 3;
		if (lead == 0xe0)
			low = 0xa0; // no overlong form
		else if (lead == 0xed)
			high = 0x9f; // no surrogate
	}
	else if (lead >= 0xf0 && lead <= 0xf4)
	{
		length = 4;
		if (lead == 0xf0)
			low = 0x90; // no overlong form
		else if (lead == 0xf4)
			high = 0x8f; // nothing beyond U+10FFFF
	}
	else
		return 1;
	for (size_t i = 1; i < length; ++i)
	{
		if (at + i >= text.size ())
			return i;
		const auto next = static_cast<unsigned char> (text[at + i]);
		if (i == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xbf))
			return i;
	}
	valid = true;
	return length;
}

} // namespace

std::string validUtf8 (std::string_view text)
{
	std::string out;
	out.reserve (text.size ());
	size_t at = 0;
	while (at < text.size ())
	{
		bool valid = false;
		const size_t length = scanSequence (text, at, valid);
		if (valid)
			out.append (text.substr (at, length));
		else
			out += kReplacement;
		at += length;
	}
	return out;
}

std::string utf8FromCodePoint (char32_t c)
{
	std::string out;
	if (c < 0x80)
		out += static_cast<char> (c);
	else if (c < 0x800)
	{
		out += static_cast<char> (0xc0 | (c >> 6));
		out += static_cast<char> (0x80 | (c & 0x3f));
	}
	else if (c < 0x10000)
	{
		out += static_cast<char> (0xe0 | (c >> 12));
		out += static_cast<char> (0x80 | ((c >> 6) & 0x3f));
		out += static_cast<char> (0x80 | (c & 0x3f));
	}
	else
	{
		out += static_cast<char> (0xf0 | (c >> 18));
		out += static_cast<char> (0x80 | ((c >> 12) & 0x3f));
		out += static_cast<char> (0x80 | ((c >> 6) & 0x3f));
		out += static_cast<char> (0x80 | (c & 0x3f));
	}
	return out;
}

std::string utf8FromUtf16 (std::u16string_view text)
{
	std::string out;
	out.reserve (text.size ());
	for (size_t i = 0; i < text.size (); ++i)
	{
		const char16_t unit = text[i];
		if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < text.size () && text[i + 1] >= 0xdc00 && text[i + 1] <= 0xdfff)
		{
			out += utf8FromCodePoint (0x10000 + ((static_cast<char32_t> (unit) - 0xd800) << 10) + (text[i + 1] - 0xdc00));
			++i;
		}
		else if (unit >= 0xd800 && unit <= 0xdfff)
			out += kReplacement;
		else
			out += utf8FromCodePoint (unit);
	}
	return out;
}

} // namespace VSTGUI
