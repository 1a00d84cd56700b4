// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports.h"

#include "parameterlaws.h"

#include <algorithm>
#include <cmath>

namespace kaliro {
namespace lv2 {

// A host value outside the row's range is clamped to the nearer end before the law; a NaN returns
// before the law.
double normalizedFromPort (uint32_t parameter, float value)
{
	const auto& row = dsp::design::kParameters[parameter];
	if (std::isnan (value))
		return value;
	return laws::normalizedValue (row, std::clamp (static_cast<double> (value), row.minimum, row.maximum));
}

// Only an exactly equal default gives the table's plain default, the number the Turtle file writes
// as lv2:default.
float portValueFor (uint32_t parameter, double normalized)
{
	const auto& row = dsp::design::kParameters[parameter];
	if (normalized == row.defaultNormalized)
		return static_cast<float> (row.defaultPlain);
	return static_cast<float> (laws::plainValue (row, normalized));
}

} // namespace lv2
} // namespace kaliro
