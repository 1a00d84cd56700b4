// SPDX-License-Identifier: GPL-3.0-or-later
#include "kvparameters.h"

#include "parameterlaws.h"
#include "typedvalue.h"

#include "vstgui/lib/utf8text.h"

#include "pluginterfaces/base/ustring.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace Steinberg {
namespace Vst {

namespace {

/** Limits, title, units, flags and id; continuous, in the root unit, no
    short title. What is left is the default, which takes the class's law. */
void describe (RangeParameter& parameter, const TChar* title, ParamID tag, const TChar* units,
               ParamValue minimum, ParamValue maximum, int32 flags)
{
	parameter.setMin (minimum);
	parameter.setMax (maximum);
	ParameterInfo& info = parameter.getInfo ();
	if (title)
		UString (info.title, str16BufferSize (String128)).assign (title);
	if (units)
		UString (info.units, str16BufferSize (String128)).assign (units);
	info.flags = flags;
	info.id = tag;
	info.stepCount = 0;
	info.unitId = kRootUnitId;
}

/** The value a text is made for: a NaN, which no control can show, is taken
    as the default. */
ParamValue shownValue (const Parameter& parameter, ParamValue normalized)
{
	return std::isnan (normalized) ? parameter.getInfo ().defaultNormalizedValue : normalized;
}

/** plain with precision decimals ("%.*lf"), empty when it cannot be printed.
    The SDK's printing writes past the text buffer when the number does not
    fit (e.g. a host asking for the text of a huge normalized value), so
    such a number counts as unprintable. */
void printPlain (ParamValue plain, int32 precision, String128 string)
{
	if (!string)
		return;
	const int length = std::snprintf (nullptr, 0, "%.*lf", precision, plain);
	UString text (string, str16BufferSize (String128));
	if (length < 0 || length >= text.getSize () || !text.printFloat (plain, precision))
		string[0] = 0;
}

/** string as UTF-8; false for no text and text that is not valid UTF-16. */
bool utf8Text (const TChar* string, std::string& text)
{
	if (!string)
		return false;
	std::u16string units;
	for (const TChar* unit = string; *unit; ++unit)
	{
		const auto code = static_cast<uint32> (*unit);
		if (code >= 0xD800 && code <= 0xDBFF)
		{
			const auto next = static_cast<uint32> (unit[1]);
			if (next < 0xDC00 || next > 0xDFFF)
				return false; // a lead surrogate without its trail
			units += static_cast<char16_t> (code);
			++unit;
		}
		else if (code >= 0xDC00 && code <= 0xDFFF)
			return false; // a trail surrogate without its lead
		units += static_cast<char16_t> (*unit);
	}
	text = VSTGUI::utf8FromUtf16 (units);
	return true;
}

/** A typed value ("8k", "2500 ms", "-6 dB", a plain number in the
    parameter's units), clamped to [minimum, maximum] as the SDK's range
    reading does. A text that is no number, or whose unit does not fit the
    parameter, is refused. */
bool readTypedValue (const RangeParameter& parameter, const TChar* string, ParamValue& normalized)
{
	std::string text;
	if (!utf8Text (string, text))
		return false;
	const std::string units = VSTGUI::utf8FromUtf16 (reinterpret_cast<const char16_t*> (parameter.getInfo ().units));
	const kaliro::TypedValue typed = kaliro::readTypedValue (text, units);
	if (typed.verdict != kaliro::TypedValue::Verdict::number)
		return false;
	normalized = parameter.toNormalized (std::clamp (typed.number, parameter.getMin (), parameter.getMax ()));
	return true;
}

} // namespace

bool isTypedNumber (const TChar* string)
{
	// A number is ASCII: the text up to its first other character decides.
	std::string text;
	if (!utf8Text (string, text))
		return false;
	const auto ascii = std::find_if (text.begin (), text.end (), [] (char c) { return (c & 0x80) != 0; });
	double value = 0.0;
	return std::sscanf (std::string (text.begin (), ascii).c_str (), "%lf", &value) == 1;
}

//--- KVRangeParameter ---------------------------------------------------------

KVRangeParameter::KVRangeParameter (const TChar* title, ParamID tag, const TChar* units,
                                    ParamValue minimum, ParamValue maximum,
                                    ParamValue defaultPlain, int32 flags)
{
	describe (*this, title, tag, units, minimum, maximum, flags);
	info.defaultNormalizedValue = valueNormalized = toNormalized (defaultPlain);
}

KVRangeParameter::~KVRangeParameter () = default;

void KVRangeParameter::toString (ParamValue normalized, String128 string) const
{
	ParamValue plain = toPlain (shownValue (*this, normalized));
	if (std::fabs (plain) < 0.00005)
		plain = 0.0; // no "-0.00"
	printPlain (plain, getPrecision (), string);
}

bool KVRangeParameter::fromString (const TChar* string, ParamValue& normalized) const
{
	return readTypedValue (*this, string, normalized);
}

ParamValue KVRangeParameter::toPlain (ParamValue normalized) const
{
	return kaliro::laws::linearPlain (getMin (), getMax (), normalized);
}

ParamValue KVRangeParameter::toNormalized (ParamValue plainValue) const
{
	return kaliro::laws::linearNormalized (getMin (), getMax (), plainValue);
}

//--- KVExpRangeParameter ------------------------------------------------------

KVExpRangeParameter::KVExpRangeParameter (const TChar* title, ParamID tag, const TChar* units,
                                          ParamValue minimum, ParamValue maximum,
                                          ParamValue defaultPlain, int32 flags)
{
	describe (*this, title, tag, units, minimum, maximum, flags);
	info.defaultNormalizedValue = valueNormalized = toNormalized (defaultPlain);
}

KVExpRangeParameter::~KVExpRangeParameter () = default;

void KVExpRangeParameter::toString (ParamValue normalized, String128 string) const
{
	printPlain (toPlain (shownValue (*this, normalized)), getPrecision (), string);
}

bool KVExpRangeParameter::fromString (const TChar* string, ParamValue& normalized) const
{
	return readTypedValue (*this, string, normalized);
}

ParamValue KVExpRangeParameter::toPlain (ParamValue normalized) const
{
	return kaliro::laws::exponentialPlain (getMin (), getMax (), normalized);
}

ParamValue KVExpRangeParameter::toNormalized (ParamValue plainValue) const
{
	return kaliro::laws::exponentialNormalized (getMin (), getMax (), plainValue);
}

} // namespace Vst
} // namespace Steinberg
