// SPDX-License-Identifier: GPL-3.0-or-later
// One benchmark case without Google Benchmark, for counting instructions
// under callgrind and for timing where Google Benchmark is not built (the
// Windows build under Wine):
//   kaliro_process_frames RATE BLOCK F64 AUTOMATE BLOCKS [RUNS]
// processes BLOCKS blocks of the case (arguments as in kaliro_bench); with
// RUNS it times that many runs of BLOCKS blocks each and prints nanoseconds
// per stereo frame (median, least and most) and the real-time factor.
// Instructions per frame: the difference of two counts under callgrind over
// the difference of their frames.
#include "processcase.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main (int argc, char** argv)
{
	if (argc != 6 && argc != 7)
	{
		std::fprintf (stderr, "usage: %s RATE BLOCK F64 AUTOMATE BLOCKS [RUNS]\n", argv[0]);
		return 2;
	}
	const double rate = std::atof (argv[1]);
	const auto block = static_cast<Steinberg::int32> (std::atoi (argv[2]));
	const long long blocks = std::atoll (argv[5]);
	const int runs = argc == 7 ? std::atoi (argv[6]) : 0;
	if (rate <= 0.0 || block <= 0 || blocks <= 0 || runs < 0)
	{
		std::fprintf (stderr, "%s: arguments out of range\n", argv[0]);
		return 2;
	}
	kaliro::bench::ProcessCase process (rate, block, std::atoi (argv[3]) != 0, std::atoll (argv[4]));
	const double frames = static_cast<double> (blocks) * block;
	if (runs == 0)
	{
		for (long long i = 0; i < blocks; ++i)
			process.processBlock ();
		std::printf ("%.0f frames after the warm-up\n", frames);
		return 0;
	}

	std::vector<double> perFrame;
	for (int run = 0; run < runs; ++run)
	{
		const auto start = std::chrono::steady_clock::now ();
		for (long long i = 0; i < blocks; ++i)
			process.processBlock ();
		const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now () - start;
		perFrame.push_back (elapsed.count () / frames);
	}
	std::sort (perFrame.begin (), perFrame.end ());
	const double median = perFrame[perFrame.size () / 2];
	std::printf ("rate %s block %s f64 %s automate %s: ns per frame median %.1f (least %.1f, most %.1f over %d runs), "
	             "real time x%.0f\n",
	             argv[1], argv[2], argv[3], argv[4], median, perFrame.front (), perFrame.back (), runs,
	             1e9 / (median * rate));
	return 0;
}
