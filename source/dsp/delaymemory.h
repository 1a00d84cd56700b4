// SPDX-License-Identifier: GPL-3.0-or-later
// The delay memory: seventeen rings of one common length that share one
// write index. Every read at a distance costs one subtraction and one
// conditional addition, no division or modulo.
#pragma once

#include <cstdint>

namespace kaliro {
namespace dsp {

/** One delay memory: ringLength samples written at the shared writeIndex
    (the engine owns the memory). */
using Ring = double*;

struct DelayMemory
{
	int32_t writeIndex = 0;
	int32_t ringLength = 0;

	/** What ring was written distance ticks ago (0 ≤ distance ≤ ringLength):
	    distance 0 is this tick's own slot. */
	double read (const double* ring, int32_t distance) const
	{
		int32_t index = writeIndex - distance;
		if (index < 0)
			index += ringLength;
		return ring[index];
	}

	void write (double* ring, double value) const { ring[writeIndex] = value; }

	/** Once per sample, after every ring has been written at the old index. */
	void advance ()
	{
		writeIndex += 1;
		if (writeIndex == ringLength)
			writeIndex = 0;
	}
};

} // namespace dsp
} // namespace kaliro
