// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the same jobs through two bundles side by side, in one process,
// and compares their outputs sample for sample: for changes to the engine
// that must leave its output as it was (to the bit), or to measure how far
// two forms of the engine lie apart.
//   kaliro_compare_bundles BUNDLE_A BUNDLE_B [SECONDS]
// Every job: a sample rate from 100 Hz to 192 kHz, blocks of 1, 64, 512 or
// of sizes varying from 0 to 512, 32 or 64-bit samples, separate or
// in-place buffers; noise, tones, impulses, loud passages and silence in;
// every parameter automated (some queues with several points, values at
// the ends of their ranges, Bypass now and then), sparsely or in every
// block. One job family feeds a few non-finite samples. Prints each job's
// largest difference (and, in 32-bit, the most float steps between the two)
// and exits with 1 when any sample differs.
#include "paramids.h"
#include "pluginhost.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using kaliro::host::AudioBuffers;
using kaliro::host::Module;
using kaliro::host::ParameterChanges;
using kaliro::host::Plugin;

namespace {

struct Job
{
	double rate;
	int32 block; // 0: sizes varying from 0 to 512
	bool is64;
	bool inPlace;
	bool denseAutomation; // a change in every block
	bool nonFinite;       // a few NaN and infinite input samples
	double seconds;
};

std::string jobName (const Job& job)
{
	char text[160];
	std::snprintf (text, sizeof text, "%9.1f Hz %s %s%s%s%s", job.rate,
	               job.block == 0 ? "blocks varying" : ("blocks " + std::to_string (job.block)).c_str (),
	               job.is64 ? "f64" : "f32", job.inPlace ? " in-place" : "", job.denseAutomation ? " dense" : "",
	               job.nonFinite ? " non-finite" : "");
	return text;
}

/** The input: sections of noise, tones, impulses, loud noise and silence. */
class Signal
{
public:
	Signal (double rate, bool nonFinite, uint32_t seed) : sampleRate (rate), withNonFinite (nonFinite), random (seed) {}

	void next (double& left, double& right)
	{
		const double t = static_cast<double> (frame++) / sampleRate;
		const int section = static_cast<int> (t * 3.0) % 6;
		left = right = 0.0;
		switch (section)
		{
			case 0:
				left = noise (random);
				right = noise (random);
				break;
			case 1:
				left = 0.4 * std::sin (6.283185307179586 * 440.0 * t);
				right = 0.3 * std::sin (6.283185307179586 * 97.0 * t) + 0.1 * noise (random);
				break;
			case 2:
				if (frame % 4999 == 0)
					left = 0.9;
				if (frame % 7001 == 0)
					right = -0.7;
				break;
			case 3:
				left = 2.0 * noise (random);
				right = 2.0 * noise (random);
				break;
			case 4:
				break; // silence: the tail
			default:
				left = 0.25 * std::sin (6.283185307179586 * 3000.0 * t);
				right = -left;
				break;
		}
		if (withNonFinite && frame % 150001 == 40000)
			left = std::numeric_limits<double>::quiet_NaN ();
		if (withNonFinite && frame % 150001 == 90000)
			right = -std::numeric_limits<double>::infinity ();
	}

private:
	double sampleRate;
	bool withNonFinite;
	std::mt19937 random;
	std::uniform_real_distribution<double> noise {-0.5, 0.5};
	long frame = 0;
};

/** The parameter changes of one block. */
class Automation
{
public:
	Automation (double rate, bool dense, uint32_t seed) : sampleRate (rate), everyBlock (dense), random (seed) {}

	void fill (ParameterChanges& changes, int32 frames)
	{
		changes.clear ();
		const double blockSeconds = frames / sampleRate;
		elapsed += blockSeconds;
		if (everyBlock)
		{
			// One parameter per block, the next one each time, across the middle of its range.
			const auto id = static_cast<ParamID> (blockIndex % 7);
			changes.add (id, value (), frames > 1 ? frames - 1 : 0);
		}
		else if (elapsed >= nextEvent)
		{
			nextEvent = elapsed + wait (random);
			const int queues = 1 + static_cast<int> (unit (random) * 3.0);
			for (int q = 0; q < queues; ++q)
			{
				const auto id = static_cast<ParamID> (unit (random) * 7.0);
				const int points = 1 + static_cast<int> (unit (random) * 3.0);
				for (int p = 0; p < points; ++p)
				{
					const auto offset = frames > 0 ? static_cast<int32> (unit (random) * frames) : 0;
					changes.add (id, value (), offset);
				}
			}
		}
		if (!everyBlock && elapsed >= nextBypass)
		{
			bypassed = !bypassed;
			changes.add (kBypassId, bypassed ? 1.0 : 0.0);
			nextBypass = elapsed + (bypassed ? 0.1 : 1.7);
		}
		if (blockIndex % 211 == 100)
			changes.addEmptyQueue (kMixId);
		++blockIndex;
	}

private:
	double value ()
	{
		const double pick = unit (random);
		if (pick < 0.05)
			return 0.0;
		if (pick < 0.1)
			return 1.0;
		return unit (random);
	}

	double sampleRate;
	bool everyBlock;
	std::mt19937 random;
	std::uniform_real_distribution<double> unit {0.0, 1.0};
	std::exponential_distribution<double> wait {1.0 / 0.05};
	double elapsed = 0.0;
	double nextEvent = 0.0;
	double nextBypass = 1.3;
	bool bypassed = false;
	long blockIndex = 0;
};

/** How far two outputs lie apart. */
struct Difference
{
	int64_t frames = 0;
	int64_t differing = 0; // samples not the same to the bit
	double largest = 0.0;
	int64_t mostFloatSteps = 0;
	double bytes = 0.0; // of one side's output

	void add (double a, double b, bool is64)
	{
		if (std::memcmp (&a, &b, sizeof a) == 0)
			return;
		++differing;
		if (std::isnan (a) || std::isnan (b))
		{
			largest = std::numeric_limits<double>::infinity ();
			return;
		}
		largest = std::max (largest, std::fabs (a - b));
		if (!is64)
		{
			// Steps between the two floats: their bit patterns as an ordered line.
			const auto ordered = [] (float value) {
				int32_t bits = 0;
				std::memcpy (&bits, &value, sizeof bits);
				return bits < 0 ? static_cast<int64_t> (INT32_MIN) - bits : static_cast<int64_t> (bits);
			};
			mostFloatSteps = std::max<int64_t> (mostFloatSteps, std::llabs (ordered (static_cast<float> (a)) -
			                                                       ordered (static_cast<float> (b))));
		}
	}
};

std::unique_ptr<Plugin> activePlugin (const Module& module, const Job& job, int32 maxBlock)
{
	std::string error;
	auto plugin = Plugin::create (module, error);
	if (!plugin)
	{
		std::fprintf (stderr, "cannot create the plug-in: %s\n", error.c_str ());
		std::exit (2);
	}
	if (plugin->setup (job.rate, maxBlock, job.is64 ? kSample64 : kSample32) != kResultOk ||
	    plugin->activate (true) != kResultOk)
	{
		std::fprintf (stderr, "cannot activate the plug-in at %.1f Hz\n", job.rate);
		std::exit (2);
	}
	return plugin;
}

Difference compare (const Module& first, const Module& second, const Job& job, uint32_t seed)
{
	constexpr int32 kMostFrames = 512;
	auto a = activePlugin (first, job, kMostFrames);
	auto b = activePlugin (second, job, kMostFrames);
	AudioBuffers buffersA (2, kMostFrames, job.is64, job.inPlace);
	AudioBuffers buffersB (2, kMostFrames, job.is64, job.inPlace);
	ParameterChanges changes;
	Signal signal (job.rate, job.nonFinite, seed);
	Automation automation (job.rate, job.denseAutomation, seed + 1);
	std::mt19937 sizes (seed + 2);
	std::uniform_int_distribution<int32> anySize (0, kMostFrames);

	Difference difference;
	const auto total = static_cast<int64_t> (job.rate * job.seconds);
	while (difference.frames < total)
	{
		const int32 frames = job.block > 0 ? job.block : anySize (sizes);
		for (int32 i = 0; i < frames; ++i)
		{
			double left = 0.0;
			double right = 0.0;
			signal.next (left, right);
			buffersA.setInput (0, i, left);
			buffersA.setInput (1, i, right);
			buffersB.setInput (0, i, left);
			buffersB.setInput (1, i, right);
		}
		automation.fill (changes, frames);
		if (a->process (buffersA, frames, &changes) != kResultOk || b->process (buffersB, frames, &changes) != kResultOk)
		{
			std::fprintf (stderr, "process failed\n");
			std::exit (2);
		}
		for (int32 channel = 0; channel < 2; ++channel)
			for (int32 i = 0; i < frames; ++i)
				difference.add (buffersA.output (channel, i), buffersB.output (channel, i), job.is64);
		difference.frames += frames;
		difference.bytes += 2.0 * frames * (job.is64 ? 8.0 : 4.0);
	}
	return difference;
}

} // namespace

int main (int argc, char** argv)
{
	if (argc != 3 && argc != 4)
	{
		std::fprintf (stderr, "usage: %s BUNDLE_A BUNDLE_B [SECONDS]\n", argv[0]);
		return 2;
	}
	const double seconds = argc == 4 ? std::atof (argv[3]) : 4.0;
	Module first;
	Module second;
	std::string error;
	if (!first.load (argv[1], error) || !second.load (argv[2], error))
	{
		std::fprintf (stderr, "cannot load: %s\n", error.c_str ());
		return 2;
	}

	std::vector<Job> jobs;
	const double rates[] = {100.0, 1000.0, 4003.9, 8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0};
	const int32 blocks[] = {1, 64, 512, 0};
	for (const double rate : rates)
		for (const int32 block : blocks)
			for (const bool is64 : {false, true})
			{
				const bool inPlace = (block + static_cast<int> (is64)) % 2 == 1;
				jobs.push_back ({rate, block, is64, inPlace, false, false, seconds});
				if (block != 512)
					jobs.push_back ({rate, block, is64, !inPlace, true, false, seconds * 0.5});
			}
	for (const double rate : {44100.0, 96000.0})
		jobs.push_back ({rate, 0, true, false, false, true, seconds});
	// Long enough for the smoothed values to settle and the modulation to
	// pass through whole periods several times.
	jobs.push_back ({48000.0, 64, false, false, false, false, seconds * 15.0});
	jobs.push_back ({44100.0, 0, true, true, false, false, seconds * 15.0});

	Difference all;
	uint32_t seed = 1;
	for (const Job& job : jobs)
	{
		const Difference difference = compare (first, second, job, seed);
		seed += 10;
		std::printf ("%-62s %10" PRId64 " frames: %8" PRId64 " samples differ, largest %.3g", jobName (job).c_str (),
		             difference.frames, difference.differing, difference.largest);
		if (!job.is64)
			std::printf (", %" PRId64 " float steps", difference.mostFloatSteps);
		std::printf ("\n");
		std::fflush (stdout);
		all.frames += difference.frames;
		all.differing += difference.differing;
		all.largest = std::max (all.largest, difference.largest);
		all.mostFloatSteps = std::max (all.mostFloatSteps, difference.mostFloatSteps);
		all.bytes += difference.bytes;
	}
	std::printf ("all %zu jobs, %" PRId64 " frames (%.0f MB of output each side): %" PRId64
	             " samples differ, largest %.3g, at most %" PRId64 " float steps\n",
	             jobs.size (), all.frames, all.bytes * 1e-6, all.differing, all.largest, all.mostFloatSteps);
	return all.differing == 0 ? 0 : 1;
}
