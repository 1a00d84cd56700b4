// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>

namespace kaliro {
namespace dsp {

/** The seven reverb parameters as normalized values, at their defaults
    (0 dB, 50 %, 10 ms, 1.6 s, 100 %, 40 %, 8000 Hz). */
struct ParameterValues
{
	double levelNorm = 0.75;
	double mixNorm = 0.5;
	double predelayNorm = 0.417025;
	double rvbTimeNorm = 0.34401;
	double diffusionNorm = 1.0;
	double hfDampNorm = 0.4;
	double lpCutNorm = 0.8;
};

/** All seven at one value. */
inline ParameterValues everyValue (double value)
{
	return {value, value, value, value, value, value, value};
}

/** A normalized value as the laws take it: within [0, 1], and a NaN taken
    as the parameter's default (stored values may be anything a host or a
    damaged project brings). */
inline double normalizedOrDefault (double value, double defaultValue)
{
	if (std::isnan (value))
		return defaultValue;
	return value < 0.0 ? 0.0 : value > 1.0 ? 1.0 : value;
}

} // namespace dsp
} // namespace kaliro
