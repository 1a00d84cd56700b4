// SPDX-License-Identifier: GPL-3.0-or-later
#include "parameters.h"

#include "error.h"
#include "text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kaliro {
namespace render {

using namespace Steinberg;
using namespace Steinberg::Vst;
using host::toString128;
using host::toUtf8;

namespace {

// Removes spaces and tabs at both ends only. A text made only of those becomes empty, so callers
// can test for emptiness after trimming.
std::string trim (const std::string& text)
{
	const auto first = text.find_first_not_of (" \t");
	if (first == std::string::npos)
		return {};
	return text.substr (first, text.find_last_not_of (" \t") - first + 1);
}

// Texts of different lengths never match. Each byte goes through unsigned char before tolower, so
// bytes above 127 never reach it as negative values.
bool sameLetters (const std::string& a, const std::string& b)
{
	return a.size () == b.size () &&
	       std::equal (a.begin (), a.end (), b.begin (), [] (unsigned char x, unsigned char y) {
		       return std::tolower (x) == std::tolower (y);
	       });
}

/** text without a trailing unit name ("20 ms" -> "20" for units "ms"). */
std::string withoutUnits (const std::string& text, const std::string& units)
{
	// A text no longer than the units is kept whole. So "ms" alone stays "ms" and later fails as a
	// number instead of becoming empty. Empty units also keep the text as it is.
	if (units.empty () || text.size () <= units.size ())
		return text;
	const std::string tail = text.substr (text.size () - units.size ());
	// The space before the unit is trimmed away: "20 ms" with units "MS" gives "20". With "20 s"
	// and units "ms", the tail " s" does not match, so the text is kept whole.
	return sameLetters (tail, units) ? trim (text.substr (0, text.size () - units.size ())) : text;
}

std::string formatNumber (double value)
{
	char buffer[64];
	// %g gives at most six significant digits, so one third prints as "0.333333".
	std::snprintf (buffer, sizeof (buffer), "%g", value);
	return buffer;
}

} // namespace

bool parseNumber (const std::string& text, double& value)
{
	const std::string trimmed = trim (text);
	if (trimmed.empty ())
		return false;
	char* end = nullptr;
	// strtod stops at the first character it cannot read. The whole trimmed text must be used and
	// the result finite, so "2.5x", "inf" and "nan" all fail.
	value = std::strtod (trimmed.c_str (), &end);
	return end == trimmed.c_str () + trimmed.size () && std::isfinite (value);
}

Assignment parseAssignment (const std::string& text)
{
	const auto equals = text.find ('=');
	if (equals == std::string::npos)
		throw UsageError ("\"" + text + "\" is not TITLE=VALUE");
	// Only the first '=' splits. "A=B=C" gives title "A" and value "B=C", and either part may be
	// empty after trimming.
	return {trim (text.substr (0, equals)), trim (text.substr (equals + 1))};
}

Parameters::Parameters (IEditController* editController) : controller (editController)
{
	if (!controller)
		throw Error ("the plug-in offers no edit controller, so its parameters have no titles");
	// Parameters whose info the controller will not give are skipped. Positions in infos therefore
	// need not match the controller's indices.
	for (int32 i = 0; i < controller->getParameterCount (); ++i)
	{
		Vst::ParameterInfo info {};
		if (controller->getParameterInfo (i, info) != kResultOk)
			continue;
		ParameterInfo parameter;
		parameter.id = info.id;
		parameter.title = toUtf8 (info.title);
		parameter.units = toUtf8 (info.units);
		parameter.stepCount = info.stepCount;
		parameter.defaultNormalized = info.defaultNormalizedValue;
		parameter.isBypass = (info.flags & Vst::ParameterInfo::kIsBypass) != 0;
		infos.push_back (parameter);
	}
}

const ParameterInfo& Parameters::find (const std::string& title) const
{
	// The first matching title wins when titles repeat. The failure message quotes the title
	// untrimmed.
	for (const auto& info : infos)
		if (sameLetters (info.title, trim (title)))
			return info;
	std::string known;
	for (const auto& info : infos)
		known += (known.empty () ? "" : ", ") + info.title;
	throw Error ("unknown parameter \"" + title + "\" (the plug-in has " + known + ")");
}

const ParameterInfo* Parameters::bypass () const
{
	for (const auto& info : infos)
		if (info.isBypass)
			return &info;
	return nullptr;
}

std::string Parameters::text (ParamID id, double normalized) const
{
	String128 value {};
	// Without a text from the controller, the normalized value itself is shown, so 0.5 shows as
	// "0.5".
	if (controller->getParamStringByValue (id, normalized, value) != kResultOk)
		return formatNumber (normalized);
	return toUtf8 (value);
}

std::string Parameters::display (ParamID id, double normalized) const
{
	// The units come from the first entry with that id that has any. An id absent from infos gets
	// the bare text.
	for (const auto& info : infos)
		if (info.id == id && !info.units.empty ())
			return text (id, normalized) + " " + info.units;
	return text (id, normalized);
}

double Parameters::current (ParamID id) const { return controller->getParamNormalized (id); }

void Parameters::setCurrent (const ParameterValue& value) const
{
	controller->setParamNormalized (value.id, value.normalized);
}

double Parameters::fromText (const ParameterInfo& parameter, const std::string& text,
                             std::string& warning) const
{
	const std::string trimmed = trim (text);
	// A switch's texts, as a host offers them in a menu.
	for (int32 step = 0; step <= parameter.stepCount && parameter.stepCount > 0; ++step)
	{
		const double normalized = static_cast<double> (step) / parameter.stepCount;
		if (sameLetters (this->text (parameter.id, normalized), trimmed))
			return normalized;
	}

	const std::string number = withoutUnits (trimmed, parameter.units);
	double plain = 0.0;
	if (!parseNumber (number, plain))
		throw Error ("value \"" + text + "\" for " + parameter.title + " is not a number");

	// The controller gets the number without its units: "20", not "20 ms".
	String128 text16 {};
	toString128 (trim (number), text16);
	double normalized = 0.0;
	if (controller->getParamValueByString (parameter.id, text16, normalized) != kResultOk)
		throw Error ("the plug-in does not take \"" + text + "\" for " + parameter.title);
	// Hosts never send a value outside 0..1, whatever a conversion gives.
	normalized = std::clamp (normalized, 0.0, 1.0);

	// The plain number is checked against the plain values at 0 and 1, ordered by min and max
	// because a range may run downwards. Warning is set only when the number is outside. For a
	// range of 0 to 10, "12 s" warns and names the value it becomes.
	const double low = controller->normalizedParamToPlain (parameter.id, 0.0);
	const double high = controller->normalizedParamToPlain (parameter.id, 1.0);
	if (plain < std::min (low, high) || plain > std::max (low, high))
		warning = parameter.title + " " + trimmed + " is outside " + display (parameter.id, 0.0) + " to " +
		          display (parameter.id, 1.0) + "; it becomes " + display (parameter.id, normalized);
	return normalized;
}

double Parameters::fromNormalizedText (const ParameterInfo& parameter, const std::string& text,
                                       std::string& warning) const
{
	double normalized = 0.0;
	if (!parseNumber (text, normalized))
		throw Error ("normalized value \"" + text + "\" for " + parameter.title + " is not a number");
	// "1.5" becomes 1, with a warning quoting the trimmed text.
	if (normalized < 0.0 || normalized > 1.0)
	{
		const double clamped = std::clamp (normalized, 0.0, 1.0);
		warning = parameter.title + " normalized " + trim (text) + " is outside 0 to 1; it becomes " +
		          formatNumber (clamped);
		normalized = clamped;
	}
	return normalized;
}

} // namespace render
} // namespace kaliro
