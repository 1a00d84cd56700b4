// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "design.h"

#include <cmath>

namespace kaliro {
namespace dsp {

/** The seven reverb parameters as normalized values, at the processor's
    defaults. */
struct ParameterValues
{
	double levelNorm = design::kParameters[design::kLevel].defaultNormalized;
	double mixNorm = design::kParameters[design::kMix].defaultNormalized;
	double predelayNorm = design::kParameters[design::kPredelay].defaultNormalized;
	double rvbTimeNorm = design::kParameters[design::kRvbTime].defaultNormalized;
	double diffusionNorm = design::kParameters[design::kDiffusion].defaultNormalized;
	double hfDampNorm = design::kParameters[design::kHFDamp].defaultNormalized;
	double lpCutNorm = design::kParameters[design::kLPCut].defaultNormalized;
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
