// SPDX-License-Identifier: GPL-3.0-or-later
#include "typedvalue.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>
#include <vector>

namespace kaliro {

namespace {

/** Units a value may be written in, and what they measure. A value in
    another unit of its parameter's quantity is converted by the scales. */
struct Unit
{
	const char* spelling;
	const char* quantity;
	double scale;
};

constexpr Unit kUnits[] = {
    {"ms", "time", 0.001},      {"s", "time", 1.0},
    {"Hz", "frequency", 1.0},   {"kHz", "frequency", 1000.0}, {"k", "frequency", 1000.0},
    {"dB", "level", 1.0},       {"%", "share", 1.0},
};

const Unit* findUnit (const std::string& spelling)
{
	for (const Unit& unit : kUnits)
		if (sameLetters (spelling, unit.spelling))
			return &unit;
	return nullptr;
}

bool isDigit (char c) { return c >= '0' && c <= '9'; }

} // namespace

std::string trim (const std::string& text)
{
	const auto first = text.find_first_not_of (" \t\r");
	if (first == std::string::npos)
		return {};
	return text.substr (first, text.find_last_not_of (" \t\r") - first + 1);
}

bool sameLetters (const std::string& a, const std::string& b)
{
	auto lower = [] (unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
	return a.size () == b.size () &&
	       std::equal (a.begin (), a.end (), b.begin (), [&] (unsigned char x, unsigned char y) {
		       return lower (x) == lower (y);
	       });
}

std::size_t scanDecimal (const char* text, std::size_t length, double& value)
{
	std::size_t at = 0;
	if (at < length && (text[at] == '+' || text[at] == '-'))
		++at;
	std::size_t digits = 0;
	while (at < length && isDigit (text[at]))
		++at, ++digits;
	if (at < length && text[at] == '.')
	{
		++at;
		while (at < length && isDigit (text[at]))
			++at, ++digits;
	}
	if (digits == 0)
		return 0;
	bool negativeExponent = false;
	if (at < length && (text[at] == 'e' || text[at] == 'E'))
	{
		std::size_t exponent = at + 1;
		negativeExponent = exponent < length && text[exponent] == '-';
		if (exponent < length && (text[exponent] == '+' || text[exponent] == '-'))
			++exponent;
		if (exponent < length && isDigit (text[exponent]))
		{
			at = exponent;
			while (at < length && isDigit (text[at]))
				++at;
		}
		else
			negativeExponent = false;
	}
	// from_chars takes no '+' and reads exactly what was matched.
	const char* first = text[0] == '+' ? text + 1 : text;
	double number = 0.0;
	const auto [end, error] = std::from_chars (first, text + at, number);
	if (error == std::errc::result_out_of_range && negativeExponent)
		number = text[0] == '-' ? -0.0 : 0.0; // too small to hold: zero, as the C library reads it
	else if (error != std::errc () || end != text + at || !std::isfinite (number))
		return 0; // too large to hold
	value = number;
	return at;
}

TypedValue readTypedValue (const std::string& text, const std::string& units)
{
	TypedValue typed;
	const std::string trimmed = trim (text);
	double number = 0.0;
	const std::size_t length = scanDecimal (trimmed.data (), trimmed.size (), number);
	const std::string unitText = trim (trimmed.substr (length));
	if (length == 0 || unitText.find_first_of ("0123456789") != std::string::npos)
		return typed;
	typed.unit = unitText;
	if (!unitText.empty ())
	{
		const Unit* unit = findUnit (unitText);
		const Unit* own = findUnit (units);
		const bool sameQuantity = unit && own && std::string (unit->quantity) == own->quantity;
		if (!sameQuantity && !sameLetters (unitText, units))
		{
			typed.verdict = TypedValue::Verdict::wrongUnit;
			return typed;
		}
		if (sameQuantity)
			number = number * unit->scale / own->scale;
	}
	typed.verdict = TypedValue::Verdict::number;
	typed.number = number;
	return typed;
}

std::string acceptedUnits (const std::string& units)
{
	const Unit* own = findUnit (units);
	if (!own)
		return units;
	std::vector<std::string> spellings;
	for (const Unit& unit : kUnits)
		if (std::string (unit.quantity) == own->quantity)
			spellings.push_back (unit.spelling);
	std::string list;
	for (std::size_t i = 0; i < spellings.size (); ++i)
		list += (i == 0 ? "" : i + 1 == spellings.size () ? " or " : ", ") + spellings[i];
	return list;
}

} // namespace kaliro
