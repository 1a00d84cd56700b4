// SPDX-License-Identifier: GPL-3.0-or-later
// How a parameter's plain value (what the controller shows, in the design's
// units) and its normalized value convert: linearly, or exponentially (equal
// steps of the normalized value multiply the plain value by equal factors).
// The VST 3 controller's parameter objects and the LV2 build's ports both
// convert through these. No clamping: values outside the range follow the
// same formula.
#pragma once

#include "dsp/design.h"

#include <cmath>

namespace kaliro {
namespace laws {

inline double linearPlain (double minimum, double maximum, double normalized)
{
	return normalized * (maximum - minimum) + minimum;
}

inline double linearNormalized (double minimum, double maximum, double plain)
{
	return (plain - minimum) / (maximum - minimum);
}

/** Needs 0 < minimum < maximum. */
inline double exponentialPlain (double minimum, double maximum, double normalized)
{
	return minimum * std::exp (normalized * std::log (maximum / minimum));
}

/** A plain value at or below zero has no finite result. */
inline double exponentialNormalized (double minimum, double maximum, double plain)
{
	return std::log (plain / minimum) / std::log (maximum / minimum);
}

/** A parameter of the design's table: its plain value for a normalized one. */
inline double plainValue (const dsp::design::ParameterDesign& parameter, double normalized)
{
	if (parameter.scale == dsp::design::Scale::exponential)
		return exponentialPlain (parameter.minimum, parameter.maximum, normalized);
	return linearPlain (parameter.minimum, parameter.maximum, normalized);
}

/** ...and its normalized value for a plain one. */
inline double normalizedValue (const dsp::design::ParameterDesign& parameter, double plain)
{
	if (parameter.scale == dsp::design::Scale::exponential)
		return exponentialNormalized (parameter.minimum, parameter.maximum, plain);
	return linearNormalized (parameter.minimum, parameter.maximum, plain);
}

} // namespace laws
} // namespace kaliro
