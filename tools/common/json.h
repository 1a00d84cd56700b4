// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the JSON that --json prints: objects, arrays, strings (escaped),
// numbers and literals, indented two spaces a level.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kaliro {
namespace tools {

class JsonWriter
{
public:
	JsonWriter& beginObject ();
	JsonWriter& endObject ();
	JsonWriter& beginArray ();
	JsonWriter& endArray ();
	/** The key of the next member of the current object. */
	JsonWriter& key (const std::string& name);

	JsonWriter& value (const std::string& text);
	JsonWriter& value (const char* text);
	JsonWriter& value (double number); // a non-finite number is written as null
	JsonWriter& value (std::int64_t number);
	JsonWriter& value (int number);
	JsonWriter& value (bool truth);
	JsonWriter& null ();
	/** A number, or null when there is none. */
	JsonWriter& value (const std::optional<double>& number);
	/** A member holding a file name. Names are bytes and need not be UTF-8:
	    one that is not is written with U+FFFD for each stray byte, and its
	    bytes follow, exactly, in hexadecimal under key + "Bytes". */
	JsonWriter& fileName (const std::string& key, const std::string& name);

	/** The document so far, with a final line break once it is complete. */
	std::string text () const;

private:
	void beforeValue ();
	void close (char bracket);

	std::string out;
	std::vector<bool> firstInLevel;
	bool afterKey = false;
};

/** text as a JSON string literal, quotes included; always valid UTF-8
    (a byte that is not part of valid UTF-8 becomes U+FFFD). */
std::string jsonString (const std::string& text);

} // namespace tools
} // namespace kaliro
