// SPDX-License-Identifier: GPL-3.0-or-later
// Ring access in the per-sample path: every read one subtraction and one
// conditional addition, the write index one increment and one comparison.
#pragma once

#include "plugprocessor.h"

namespace Steinberg {
namespace Vst {

inline double PlugProcessor::readRing (const Ring& ring, int32 distance) const
{
	int32 index = writeIndex - distance;
	if (index < 0)
		index += ringLength;
	return ring[index];
}

inline void PlugProcessor::advanceWriteIndex ()
{
	++writeIndex;
	if (writeIndex == ringLength)
		writeIndex = 0;
}

} // namespace Vst
} // namespace Steinberg
