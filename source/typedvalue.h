// SPDX-License-Identifier: GPL-3.0-or-later
// Values as people type them: a number in a parameter's units or in another
// unit of the same quantity ("8k", "8 kHz", "2500 ms", "-6 dB", "30 %"). The
// edit controller (the editor's value field, a host's text entry) and the
// tools read typed values through this one reader. Plain C++, no locale:
// "2.5" reads the same whatever the host set.
#pragma once

#include <cstddef>
#include <string>

namespace kaliro {

struct TypedValue
{
	enum class Verdict
	{
		number,     // number holds the value in the parameter's units
		notANumber, // no number, or more than one
		wrongUnit,  // a unit the parameter is not measured in
	};
	Verdict verdict = Verdict::notANumber;
	double number = 0.0;
	/** The unit as typed (for a message about it); empty for none. */
	std::string unit;
};

/** text (blanks around allowed) for a parameter in units: a decimal number,
    then optionally a unit of the same quantity, letter case aside; a unit
    outside the known ones only when it is the parameter's own. */
TypedValue readTypedValue (const std::string& text, const std::string& units);

/** The spellings a parameter in units takes, for a message: "ms or s". */
std::string acceptedUnits (const std::string& units);

/** text without spaces, tabs and carriage returns around it. */
std::string trim (const std::string& text);
/** Equal apart from ASCII letter case. */
bool sameLetters (const std::string& a, const std::string& b);

/** Reads a decimal number at the start of text ([+-]digits[.digits][e[+-]digits]):
    no hexadecimal, no "inf" or "nan", no leading spaces, no locale. Returns
    the number of characters read, 0 when there is no number there or it
    overflows. */
std::size_t scanDecimal (const char* text, std::size_t length, double& value);

} // namespace kaliro
