// SPDX-License-Identifier: GPL-3.0-or-later
#include "automation.h"

#include "error.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>

namespace kaliro {
namespace render {

namespace {

std::string trim (const std::string& text)
{
	const auto first = text.find_first_not_of (" \t\r");
	if (first == std::string::npos)
		return {};
	return text.substr (first, text.find_last_not_of (" \t\r") - first + 1);
}

/** The shortest text that reads back as value. */
std::string numberText (double value)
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

//--- Text form ------------------------------------------------------------------

std::vector<AutomationEntry> parseLines (const std::string& text, const std::string& source)
{
	std::vector<AutomationEntry> entries;
	std::istringstream stream (text);
	std::string line;
	for (int number = 1; std::getline (stream, line); ++number)
	{
		const std::string content = trim (line.substr (0, line.find ('#')));
		if (content.empty ())
			continue;
		const std::string where = source + ":" + std::to_string (number) + ": ";
		const auto first = content.find (',');
		const auto second = first == std::string::npos ? first : content.find (',', first + 1);
		if (second == std::string::npos || content.find (',', second + 1) != std::string::npos)
			throw Error (where + "expected PARAMETER, TIME, VALUE");
		AutomationEntry entry;
		entry.parameter = trim (content.substr (0, first));
		const std::string time = trim (content.substr (first + 1, second - first - 1));
		entry.value = trim (content.substr (second + 1));
		entry.line = number;
		if (!parseNumber (time, entry.seconds))
			throw Error (where + "time \"" + time + "\" is not a number");
		if (entry.parameter.empty () || entry.value.empty ())
			throw Error (where + "expected PARAMETER, TIME, VALUE");
		entries.push_back (entry);
	}
	return entries;
}

//--- JSON form ------------------------------------------------------------------

struct JsonValue
{
	enum class Type { Null, Boolean, Number, String, Array, Object } type = Type::Null;
	double number = 0.0;
	std::string string; // also the text of true and false
	std::vector<JsonValue> items;
	std::vector<std::pair<std::string, JsonValue>> members;
	int line = 1;
};

class JsonReader
{
public:
	JsonReader (const std::string& json, const std::string& sourceName) : text (json), source (sourceName) {}

	JsonValue document ()
	{
		JsonValue value = parseValue ();
		skipSpace ();
		if (at < text.size ())
			fail ("unexpected text after the end");
		return value;
	}

	[[noreturn]] void fail (const std::string& what) const
	{
		throw Error (source + ":" + std::to_string (line) + ": " + what);
	}

private:
	void skipSpace ()
	{
		while (at < text.size () && std::string (" \t\r\n").find (text[at]) != std::string::npos)
			if (text[at++] == '\n')
				++line;
	}

	bool consume (char c)
	{
		skipSpace ();
		if (at < text.size () && text[at] == c)
		{
			++at;
			return true;
		}
		return false;
	}

	void expect (char c)
	{
		if (!consume (c))
			fail (std::string ("expected '") + c + "'");
	}

	JsonValue parseValue ()
	{
		skipSpace ();
		JsonValue value;
		value.line = line;
		if (at >= text.size ())
			fail ("unexpected end");
		const char c = text[at];
		if (c == '[')
		{
			++at;
			value.type = JsonValue::Type::Array;
			if (!consume (']'))
			{
				do
					value.items.push_back (parseValue ());
				while (consume (','));
				expect (']');
			}
		}
		else if (c == '{')
		{
			++at;
			value.type = JsonValue::Type::Object;
			if (!consume ('}'))
			{
				do
				{
					skipSpace ();
					std::string key = parseString ();
					expect (':');
					value.members.emplace_back (std::move (key), parseValue ());
				} while (consume (','));
				expect ('}');
			}
		}
		else if (c == '"')
		{
			value.type = JsonValue::Type::String;
			value.string = parseString ();
		}
		else if (text.compare (at, 4, "true") == 0 || text.compare (at, 5, "false") == 0)
		{
			value.type = JsonValue::Type::Boolean;
			value.string = c == 't' ? "true" : "false";
			at += value.string.size ();
		}
		else if (text.compare (at, 4, "null") == 0)
			at += 4;
		else
		{
			const char* start = text.c_str () + at;
			char* end = nullptr;
			value.number = std::strtod (start, &end);
			if (end == start || !std::isfinite (value.number))
				fail ("expected a value");
			value.type = JsonValue::Type::Number;
			at += static_cast<size_t> (end - start);
		}
		return value;
	}

	std::string parseString ()
	{
		if (at >= text.size () || text[at] != '"')
			fail ("expected a string");
		++at;
		std::string result;
		while (at < text.size () && text[at] != '"')
		{
			char c = text[at++];
			if (c == '\n')
				fail ("line break inside a string");
			if (c == '\\' && at < text.size ())
			{
				const char escaped = text[at++];
				const std::string from = "\"\\/bfnrt", to = "\"\\/\b\f\n\r\t";
				const auto which = from.find (escaped);
				if (which == std::string::npos)
					fail ("unsupported escape in a string");
				c = to[which];
			}
			result += c;
		}
		if (at >= text.size ())
			fail ("unterminated string");
		++at;
		return result;
	}

	const std::string& text;
	std::string source;
	size_t at = 0;
	int line = 1;
};

std::vector<AutomationEntry> parseJson (const std::string& text, const std::string& source)
{
	JsonReader reader (text, source);
	const JsonValue document = reader.document ();
	auto fail = [&] (int line, const std::string& what) {
		throw Error (source + ":" + std::to_string (line) + ": " + what);
	};
	if (document.type != JsonValue::Type::Array)
		fail (document.line, "expected an array of points");

	std::vector<AutomationEntry> entries;
	for (const JsonValue& item : document.items)
	{
		if (item.type != JsonValue::Type::Object)
			fail (item.line, "expected a point {\"parameter\": ..., \"time\": ..., \"value\": ...}");
		AutomationEntry entry;
		entry.line = item.line;
		bool hasParameter = false, hasTime = false, hasValue = false;
		for (const auto& [key, value] : item.members)
		{
			if (key == "parameter" && value.type == JsonValue::Type::String)
			{
				entry.parameter = value.string;
				hasParameter = true;
			}
			else if (key == "time" && value.type == JsonValue::Type::Number)
			{
				entry.seconds = value.number;
				hasTime = true;
			}
			else if (key == "value" && value.type == JsonValue::Type::Number)
			{
				entry.value = numberText (value.number);
				hasValue = true;
			}
			else if (key == "value" && value.type == JsonValue::Type::String)
			{
				entry.value = value.string;
				hasValue = true;
			}
			else if (key == "parameter" || key == "time" || key == "value")
				fail (value.line, "\"" + key + "\" has the wrong type");
			else
				fail (value.line, "unknown key \"" + key + "\" (parameter, time, value)");
		}
		if (!hasParameter || !hasTime || !hasValue)
			fail (item.line, "a point needs \"parameter\", \"time\" and \"value\"");
		entries.push_back (entry);
	}
	return entries;
}

} // namespace

std::vector<AutomationEntry> parseAutomation (const std::string& text, const std::string& source)
{
	const auto first = text.find_first_not_of (" \t\r\n");
	auto entries = first != std::string::npos && (text[first] == '[' || text[first] == '{')
	                   ? parseJson (text, source)
	                   : parseLines (text, source);
	for (const auto& entry : entries)
		if (entry.seconds < 0.0)
			throw Error (source + ":" + std::to_string (entry.line) + ": time " + numberText (entry.seconds) +
			             " is before the start");
	return entries;
}

std::vector<AutomationEntry> readAutomationFile (const std::string& path)
{
	struct stat status {};
	if (stat (path.c_str (), &status) != 0)
		throw Error (path + ": " + std::strerror (errno));
	std::ifstream file (path, std::ios::binary);
	if (S_ISDIR (status.st_mode) || !file)
		throw Error ("cannot read the automation file " + path);
	const std::string content {std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char> ()};
	if (file.bad ())
		throw Error ("cannot read the automation file " + path);
	return parseAutomation (content, path);
}

AutomationSchedule::AutomationSchedule (std::vector<AutomationPoint> schedule) : points (std::move (schedule))
{
	std::stable_sort (points.begin (), points.end (),
	                  [] (const AutomationPoint& a, const AutomationPoint& b) { return a.frame < b.frame; });
}

void AutomationSchedule::fill (std::int64_t start, std::int32_t frames, host::ParameterChanges& changes)
{
	changes.clear ();
	for (; next < points.size () && points[next].frame < start + frames; ++next)
	{
		const auto offset = static_cast<std::int32_t> (std::max<std::int64_t> (points[next].frame - start, 0));
		changes.add (points[next].value.id, points[next].value.normalized, offset);
	}
}

} // namespace render
} // namespace kaliro
