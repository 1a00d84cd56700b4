// SPDX-License-Identifier: GPL-3.0-or-later
// Ring access in the fast path: every read one subtraction and one
// conditional addition; the write index moves on once per run.
#pragma once

#include "plateengine.h"

#include <emmintrin.h>

namespace kaliro {
namespace dsp {

inline const double* PlateEngine::readPosition (const double* ring, int32_t distance) const
{
	int32_t index = memory.writeIndex - distance;
	if (index < 0)
		index += memory.ringLength;
	return ring + index;
}

inline void PlateEngine::advanceWriteIndex (int32_t ticks)
{
	memory.writeIndex += ticks;
	if (memory.writeIndex == memory.ringLength)
		memory.writeIndex = 0;
}

/** Two consecutive ticks' values, or one (in the low lane) at the odd end
    of a run. */
inline __m128d loadTicks (const double* values, int32_t lanes)
{
	return lanes == 2 ? _mm_loadu_pd (values) : _mm_load_sd (values);
}

inline void storeTicks (double* values, __m128d ticks, int32_t lanes)
{
	if (lanes == 2)
		_mm_storeu_pd (values, ticks);
	else
		_mm_store_sd (values, ticks);
}

inline void storeTicks (float* values, __m128d ticks, int32_t lanes)
{
	const __m128 rounded = _mm_cvtpd_ps (ticks);
	if (lanes == 2)
		_mm_storel_pi (reinterpret_cast<__m64*> (values), rounded);
	else
		_mm_store_ss (values, rounded);
}

} // namespace dsp
} // namespace kaliro
