// SPDX-License-Identifier: GPL-3.0-or-later
// Processes a number of blocks of one benchmark case and nothing else, for
// counting instructions per frame under callgrind:
//   valgrind --tool=callgrind kaliro_process_frames RATE BLOCK F64 AUTOMATE BLOCKS
// (the case's arguments as in kaliro_bench); per frame is the difference of
// two counts over the difference of their frames.
#include "processcase.h"

#include <cstdio>
#include <cstdlib>

int main (int argc, char** argv)
{
	if (argc != 6)
	{
		std::fprintf (stderr, "usage: %s RATE BLOCK F64 AUTOMATE BLOCKS\n", argv[0]);
		return 2;
	}
	const auto block = static_cast<Steinberg::int32> (std::atoi (argv[2]));
	kaliro::bench::ProcessCase process (std::atof (argv[1]), block, std::atoi (argv[3]) != 0, std::atoll (argv[4]));
	const long long blocks = std::atoll (argv[5]);
	for (long long i = 0; i < blocks; ++i)
		process.processBlock ();
	std::printf ("%lld frames after the warm-up\n", blocks * block);
	return 0;
}
