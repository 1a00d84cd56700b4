// SPDX-License-Identifier: GPL-3.0-or-later
#include "parameters.h"

#include "error.h"
#include "json.h"
#include "texttools.h"

#include "text.h" // the host's UTF-16 conversions

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kaliro {
namespace tools {

using namespace Steinberg;
using namespace Steinberg::Vst;
using host::toString128;
using host::toUtf8;

namespace {

/** Texts a switch takes, off first. */
constexpr const char* kSwitchTexts[][2] = {{"off", "on"}, {"no", "yes"}, {"false", "true"}, {"0", "1"}};

std::string formatNumber (double value)
{
	char buffer[64];
	std::snprintf (buffer, sizeof (buffer), "%g", value);
	return buffer;
}

} // namespace

Assignment parseAssignment (const std::string& text)
{
	const auto equals = text.find ('=');
	if (equals == std::string::npos)
		throw UsageError (quoted (text) + " is not TITLE=VALUE");
	return {trim (text.substr (0, equals)), trim (text.substr (equals + 1))};
}

Parameters::Parameters (IEditController* editController) : controller (editController)
{
	if (!controller)
		throw Error ("the plug-in offers no edit controller, so its parameters have no titles");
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
		parameter.canAutomate = (info.flags & Vst::ParameterInfo::kCanAutomate) != 0;
		infos.push_back (parameter);
	}
}

const ParameterInfo& Parameters::find (const std::string& title) const
{
	for (const auto& info : infos)
		if (sameLetters (info.title, trim (title)))
			return info;
	std::string known;
	std::vector<std::string> titles;
	for (const auto& info : infos)
	{
		known += (known.empty () ? "" : ", ") + info.title;
		titles.push_back (info.title);
	}
	const std::string near = closestName (title, titles);
	throw Error ("unknown parameter " + quoted (title) + (near.empty () ? "" : "; did you mean " + quoted (near) + "?") +
	             " (the plug-in has " + known + ")");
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
	if (controller->getParamStringByValue (id, normalized, value) != kResultOk)
		return formatNumber (normalized);
	return toUtf8 (value);
}

double Parameters::plain (ParamID id, double normalized) const
{
	return controller->normalizedParamToPlain (id, normalized);
}

std::string Parameters::display (ParamID id, double normalized) const
{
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

double Parameters::switchValue (const ParameterInfo& parameter, const std::string& text) const
{
	for (const auto& pair : kSwitchTexts)
		for (int state = 0; state < 2; ++state)
			if (sameLetters (text, pair[state]))
				return state;
	throw Error ("value " + quoted (text) + " for " + parameter.title +
	             " is not one of on, off, yes, no, true, false, 1 and 0");
}

double Parameters::fromText (const ParameterInfo& parameter, const std::string& text, std::string& warning) const
{
	const std::string trimmed = trim (text);
	if (parameter.stepCount == 1)
		return switchValue (parameter, trimmed);
	// A stepped parameter's own texts, as a host offers them in a menu.
	for (int32 step = 0; step <= parameter.stepCount && parameter.stepCount > 1; ++step)
	{
		const double normalized = static_cast<double> (step) / parameter.stepCount;
		if (sameLetters (this->text (parameter.id, normalized), trimmed))
			return normalized;
	}

	const TypedValue typed = readTypedValue (trimmed, parameter.units);
	if (typed.verdict == TypedValue::Verdict::notANumber)
		throw Error ("value " + quoted (text) + " for " + parameter.title + " is not a number");
	if (typed.verdict == TypedValue::Verdict::wrongUnit)
		throw Error ("unknown unit " + quoted (typed.unit) + " for " + parameter.title +
		             (parameter.units.empty () ? ", which has no unit"
		                                       : ", which is in " + parameter.units + " (" +
		                                             acceptedUnits (parameter.units) + ")"));
	const double number = typed.number;

	String128 text16 {};
	toString128 (shortestText (number), text16);
	double normalized = 0.0;
	if (controller->getParamValueByString (parameter.id, text16, normalized) != kResultOk)
		throw Error ("the plug-in does not take " + quoted (text) + " for " + parameter.title);
	// Hosts never send a value outside 0..1, whatever a conversion gives.
	normalized = std::clamp (normalized, 0.0, 1.0);

	// The ends of the range as the controller computes them may miss the
	// printed limits by a rounding error: 250 is inside 1 to 250.
	const double low = std::min (plain (parameter.id, 0.0), plain (parameter.id, 1.0));
	const double high = std::max (plain (parameter.id, 0.0), plain (parameter.id, 1.0));
	const double tolerance = 1e-9 * std::max ({1.0, std::abs (low), std::abs (high)});
	if (number < low - tolerance || number > high + tolerance)
		warning = parameter.title + " " + trimmed + " is outside " + display (parameter.id, 0.0) + " to " +
		          display (parameter.id, 1.0) + "; it becomes " + display (parameter.id, normalized);
	// People used to 0..1 values write 0.3 for 30 %.
	else if (typed.unit.empty () && parameter.units == "%" && number > 0.0 && number < 1.0)
	{
		const std::string meant = shortestText (number * 100.0);
		warning = parameter.title + "=" + trimmed + " is " + trimmed + " %; for " + meant + " % write " + meant;
	}
	return normalized;
}

double Parameters::fromNormalizedText (const ParameterInfo& parameter, const std::string& text,
                                       std::string& warning) const
{
	double normalized = 0.0;
	if (!parseDecimal (text, normalized))
		throw Error ("normalized value " + quoted (text) + " for " + parameter.title + " is not a number");
	if (normalized < 0.0 || normalized > 1.0)
	{
		const double clamped = std::clamp (normalized, 0.0, 1.0);
		warning = parameter.title + " normalized " + trim (text) + " is outside 0 to 1; it becomes " +
		          formatNumber (clamped);
		normalized = clamped;
	}
	return normalized;
}

std::vector<ParameterRow> Parameters::rows () const
{
	std::vector<ParameterRow> rows;
	for (const auto& info : infos)
	{
		ParameterRow row;
		row.info = info;
		row.currentNormalized = current (info.id);
		row.minimum = plain (info.id, 0.0);
		row.maximum = plain (info.id, 1.0);
		row.defaultPlain = plain (info.id, info.defaultNormalized);
		row.currentPlain = plain (info.id, row.currentNormalized);
		row.minimumText = text (info.id, 0.0);
		row.maximumText = text (info.id, 1.0);
		row.defaultText = text (info.id, info.defaultNormalized);
		row.currentText = text (info.id, row.currentNormalized);
		rows.push_back (row);
	}
	return rows;
}

std::string parameterTable (const std::vector<ParameterRow>& rows, std::size_t indent)
{
	std::vector<std::vector<std::string>> cells = {{"id", "parameter", "range", "default", "current", "unit"}};
	for (const auto& row : rows)
		cells.push_back ({std::to_string (row.info.id), row.info.title, row.minimumText + " to " + row.maximumText,
		                  row.defaultText, row.currentText,
		                  row.info.units.empty () ? (row.info.isBypass ? "(bypass)" : "-") : row.info.units});
	std::vector<std::size_t> widths (cells[0].size (), 0);
	for (const auto& line : cells)
		for (std::size_t column = 0; column < line.size (); ++column)
			widths[column] = std::max (widths[column], line[column].size ());
	std::string table;
	for (const auto& line : cells)
	{
		std::string text (indent, ' ');
		for (std::size_t column = 0; column < line.size (); ++column)
			text += line[column] +
			        (column + 1 < line.size () ? std::string (widths[column] - line[column].size () + 2, ' ') : "");
		table += text + "\n";
	}
	return table;
}

void writeParameters (JsonWriter& json, const std::vector<ParameterRow>& rows)
{
	json.beginArray ();
	for (const auto& row : rows)
	{
		json.beginObject ();
		json.key ("id").value (static_cast<std::int64_t> (row.info.id));
		json.key ("title").value (row.info.title);
		json.key ("units").value (row.info.units);
		json.key ("stepCount").value (static_cast<int> (row.info.stepCount));
		json.key ("minimum").value (row.minimum);
		json.key ("maximum").value (row.maximum);
		json.key ("default").value (row.defaultPlain);
		json.key ("current").value (row.currentPlain);
		json.key ("minimumText").value (row.minimumText);
		json.key ("maximumText").value (row.maximumText);
		json.key ("defaultText").value (row.defaultText);
		json.key ("currentText").value (row.currentText);
		json.key ("defaultNormalized").value (row.info.defaultNormalized);
		json.key ("currentNormalized").value (row.currentNormalized);
		json.key ("automatable").value (row.info.canAutomate);
		json.key ("bypass").value (row.info.isBypass);
		json.endObject ();
	}
	json.endArray ();
}

} // namespace tools
} // namespace kaliro
