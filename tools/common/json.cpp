// SPDX-License-Identifier: GPL-3.0-or-later
#include "json.h"

#include "texttools.h"

#include <cmath>
#include <cstdio>

namespace kaliro {
namespace tools {

std::string jsonString (const std::string& text)
{
	std::string result = "\"";
	for (const char c : toValidUtf8 (text))
	{
		switch (c)
		{
			case '"': result += "\\\""; break;
			case '\\': result += "\\\\"; break;
			case '\n': result += "\\n"; break;
			case '\r': result += "\\r"; break;
			case '\t': result += "\\t"; break;
			default:
				if (static_cast<unsigned char> (c) < 0x20 || c == 0x7F)
				{
					char escaped[8];
					std::snprintf (escaped, sizeof (escaped), "\\u%04x", static_cast<unsigned char> (c));
					result += escaped;
				}
				else
					result += c;
		}
	}
	return result + "\"";
}

void JsonWriter::beforeValue ()
{
	if (afterKey)
	{
		afterKey = false;
		return;
	}
	if (!firstInLevel.empty ())
	{
		if (!firstInLevel.back ())
			out += ',';
		firstInLevel.back () = false;
		out += '\n' + std::string (2 * firstInLevel.size (), ' ');
	}
}

void JsonWriter::close (char bracket)
{
	const bool empty = firstInLevel.back ();
	firstInLevel.pop_back ();
	if (!empty)
		out += '\n' + std::string (2 * firstInLevel.size (), ' ');
	out += bracket;
}

JsonWriter& JsonWriter::beginObject ()
{
	beforeValue ();
	out += '{';
	firstInLevel.push_back (true);
	return *this;
}

JsonWriter& JsonWriter::endObject ()
{
	close ('}');
	return *this;
}

JsonWriter& JsonWriter::beginArray ()
{
	beforeValue ();
	out += '[';
	firstInLevel.push_back (true);
	return *this;
}

JsonWriter& JsonWriter::endArray ()
{
	close (']');
	return *this;
}

JsonWriter& JsonWriter::key (const std::string& name)
{
	beforeValue ();
	out += jsonString (name) + ": ";
	afterKey = true;
	return *this;
}

JsonWriter& JsonWriter::value (const std::string& text)
{
	beforeValue ();
	out += jsonString (text);
	return *this;
}

JsonWriter& JsonWriter::value (const char* text) { return value (std::string (text)); }

JsonWriter& JsonWriter::value (double number)
{
	if (!std::isfinite (number))
		return null ();
	beforeValue ();
	// Twelve digits: values read back as they print, without the last
	// bits of a conversion (250, not 249.99999999999997).
	char buffer[32];
	std::snprintf (buffer, sizeof (buffer), "%.12g", number);
	out += buffer;
	return *this;
}

JsonWriter& JsonWriter::value (std::int64_t number)
{
	beforeValue ();
	out += std::to_string (number);
	return *this;
}

JsonWriter& JsonWriter::value (int number) { return value (static_cast<std::int64_t> (number)); }

JsonWriter& JsonWriter::value (bool truth)
{
	beforeValue ();
	out += truth ? "true" : "false";
	return *this;
}

JsonWriter& JsonWriter::null ()
{
	beforeValue ();
	out += "null";
	return *this;
}

JsonWriter& JsonWriter::value (const std::optional<double>& number) { return number ? value (*number) : null (); }

JsonWriter& JsonWriter::fileName (const std::string& key, const std::string& name)
{
	this->key (key).value (name);
	if (isUtf8 (name))
		return *this;
	std::string hex;
	for (const char c : name)
	{
		char digits[3];
		std::snprintf (digits, sizeof (digits), "%02x", static_cast<unsigned char> (c));
		hex += digits;
	}
	return this->key (key + "Bytes").value (hex);
}

std::string JsonWriter::text () const { return firstInLevel.empty () ? out + '\n' : out; }

} // namespace tools
} // namespace kaliro
