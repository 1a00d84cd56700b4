// SPDX-License-Identifier: GPL-3.0-or-later
// Ring access in the per-sample path: every read one subtraction and one
// conditional addition, the write index one increment and one comparison.
#pragma once

#include "plateengine.h"

namespace kaliro {
namespace dsp {

inline double PlateEngine::readRing (const double* ring, int32_t distance) const
{
	return *readPosition (ring, distance);
}

inline const double* PlateEngine::readPosition (const double* ring, int32_t distance) const
{
	int32_t index = writeIndex - distance;
	if (index < 0)
		index += ringLength;
	return ring + index;
}

inline void PlateEngine::advanceWriteIndex ()
{
	++writeIndex;
	if (writeIndex == ringLength)
		writeIndex = 0;
}

} // namespace dsp
} // namespace kaliro
