// SPDX-License-Identifier: GPL-3.0-or-later
#include "texttools.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kaliro {
namespace tools {

namespace {

/** Length of the UTF-8 sequence at text[at], 0 when it is not valid. */
std::size_t utf8Length (const std::string& text, std::size_t at)
{
	const auto lead = static_cast<unsigned char> (text[at]);
	std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
	                                   : lead >= 0xF0 && lead < 0xF5   ? 4
	                                                                   : 0;
	if (length == 0 || at + length > text.size ())
		return 0;
	for (std::size_t k = 1; k < length; ++k)
		if ((static_cast<unsigned char> (text[at + k]) & 0xC0) != 0x80)
			return 0;
	// No overlong forms, no surrogates, nothing past U+10FFFF.
	const auto second = static_cast<unsigned char> (length > 1 ? text[at + 1] : 0);
	if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90) ||
	    (lead == 0xF4 && second > 0x8F))
		return 0;
	return length;
}

} // namespace

std::string lowercase (std::string text)
{
	std::transform (text.begin (), text.end (), text.begin (),
	                [] (unsigned char c) { return static_cast<char> (std::tolower (c)); });
	return text;
}

std::string quoted (const std::string& text, std::size_t maxChars)
{
	std::string result = "\"";
	std::size_t characters = 0;
	for (std::size_t at = 0; at < text.size ();)
	{
		if (characters == maxChars)
			return result + "...\"";
		const std::size_t length = utf8Length (text, at);
		const auto c = static_cast<unsigned char> (text[at]);
		if (length == 0 || c < 0x20 || c == 0x7F)
		{
			char escaped[8];
			std::snprintf (escaped, sizeof (escaped), "\\x%02X", c);
			result += escaped;
			at += 1;
		}
		else
		{
			result.append (text, at, length);
			at += length;
		}
		++characters;
	}
	return result + "\"";
}

bool isUtf8 (const std::string& text)
{
	for (std::size_t at = 0; at < text.size ();)
	{
		const std::size_t length = utf8Length (text, at);
		if (length == 0)
			return false;
		at += length;
	}
	return true;
}

std::string toValidUtf8 (const std::string& text)
{
	std::string result;
	for (std::size_t at = 0; at < text.size ();)
	{
		const std::size_t length = utf8Length (text, at);
		if (length == 0)
		{
			result += "\xEF\xBF\xBD";
			++at;
		}
		else
		{
			result.append (text, at, length);
			at += length;
		}
	}
	return result;
}

bool parseDecimal (const std::string& text, double& value)
{
	const std::string trimmed = trim (text);
	return !trimmed.empty () && scanDecimal (trimmed.data (), trimmed.size (), value) == trimmed.size ();
}

std::string shortestText (double value)
{
	char buffer[64];
	for (int digits = 15; digits <= 17; ++digits)
	{
		std::snprintf (buffer, sizeof (buffer), "%.*g", digits, value);
		if (std::strtod (buffer, nullptr) == value)
			break;
	}
	return buffer;
}

namespace {

/** Levenshtein's distance: the fewest letters put in, taken out or changed. */
std::size_t editDistance (const std::string& a, const std::string& b)
{
	std::vector<std::size_t> row (b.size () + 1);
	for (std::size_t j = 0; j <= b.size (); ++j)
		row[j] = j;
	for (std::size_t i = 1; i <= a.size (); ++i)
	{
		std::size_t diagonal = row[0];
		row[0] = i;
		for (std::size_t j = 1; j <= b.size (); ++j)
		{
			const std::size_t above = row[j];
			row[j] = std::min ({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
			diagonal = above;
		}
	}
	return row[b.size ()];
}

} // namespace

std::string closestName (const std::string& word, const std::vector<std::string>& candidates)
{
	const std::string typed = lowercase (trim (word));
	if (typed.empty ())
		return {};
	std::vector<const std::string*> beginning;
	for (const auto& candidate : candidates)
		if (typed.size () >= 2 && lowercase (candidate).rfind (typed, 0) == 0)
			beginning.push_back (&candidate);
	if (beginning.size () == 1)
		return *beginning.front ();
	const std::string* best = nullptr;
	std::size_t bestDistance = std::max<std::size_t> (1, typed.size () / 3) + 1;
	for (const auto& candidate : candidates)
	{
		const std::size_t distance = editDistance (typed, lowercase (candidate));
		if (distance < bestDistance)
		{
			best = &candidate;
			bestDistance = distance;
		}
	}
	return best ? *best : std::string ();
}

} // namespace tools
} // namespace kaliro
