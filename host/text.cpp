// SPDX-License-Identifier: GPL-3.0-or-later
#include "text.h"

namespace kaliro {
namespace host {

using Steinberg::char16;

std::string toUtf8 (const Steinberg::Vst::TChar* text)
{
	std::string result;
	for (int i = 0; text && i < 128 && text[i]; ++i)
	{
		const auto c = static_cast<unsigned> (text[i]);
		if (c < 0x80)
		{
			result += static_cast<char> (c);
		}
		else if (c < 0x800)
		{
			result += static_cast<char> (0xC0 | (c >> 6));
			result += static_cast<char> (0x80 | (c & 0x3F));
		}
		else
		{
			result += static_cast<char> (0xE0 | (c >> 12));
			result += static_cast<char> (0x80 | ((c >> 6) & 0x3F));
			result += static_cast<char> (0x80 | (c & 0x3F));
		}
	}
	return result;
}

void toString128 (const std::string& text, Steinberg::Vst::String128 out)
{
	size_t length = 0;
	for (size_t i = 0; i < text.size () && length < 127;)
	{
		const auto lead = static_cast<unsigned char> (text[i]);
		unsigned code = lead;
		size_t extra = 0;
		if (lead >= 0xE0 && lead < 0xF0)
		{
			code = lead & 0x0F;
			extra = 2;
		}
		else if (lead >= 0xC0 && lead < 0xE0)
		{
			code = lead & 0x1F;
			extra = 1;
		}
		if (extra > 0 && i + extra >= text.size ())
			break; // a cut sequence
		for (size_t k = 1; k <= extra; ++k)
			code = (code << 6) | (static_cast<unsigned char> (text[i + k]) & 0x3F);
		out[length++] = static_cast<char16> (code);
		i += extra + 1;
	}
	out[length] = 0;
}

} // namespace host
} // namespace kaliro
