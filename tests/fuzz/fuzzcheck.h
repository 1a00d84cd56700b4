// SPDX-License-Identifier: GPL-3.0-or-later
// A fuzz target's check: a failed one stops the run, and libFuzzer keeps the
// input that did it.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace kaliro {
namespace test {

inline void require (bool condition, const char* what)
{
	if (!condition)
	{
		std::fprintf (stderr, "fuzz check failed: %s\n", what);
		std::abort ();
	}
}

} // namespace test
} // namespace kaliro
