// SPDX-License-Identifier: GPL-3.0-or-later
// What the processor offers the fast path.
#include "fastpath.h"

#include <cpuid.h>

namespace kaliro {
namespace dsp {

bool processorHasAvx2 ()
{
	unsigned eax = 0;
	unsigned ebx = 0;
	unsigned ecx = 0;
	unsigned edx = 0;
	if (!__get_cpuid (1, &eax, &ebx, &ecx, &edx))
		return false;
	const unsigned osSavesRegisters = 1u << 27;
	const unsigned avx = 1u << 28;
	if ((ecx & (osSavesRegisters | avx)) != (osSavesRegisters | avx))
		return false;
	// The system must save the vector registers' upper halves on a switch.
	unsigned low = 0;
	unsigned high = 0;
	__asm__ ("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
	static_cast<void> (high);
	if ((low & 6u) != 6u)
		return false;
	if (!__get_cpuid_count (7, 0, &eax, &ebx, &ecx, &edx))
		return false;
	return (ebx & (1u << 5)) != 0;
}

} // namespace dsp
} // namespace kaliro
