// SPDX-License-Identifier: GPL-3.0-or-later
// The reverb through the bundle: tail, dry and wet paths, sample sizes and
// buffer layouts, and the state as the processor reads it.
#include "processorfixture.h"

#include "paramids.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace Steinberg;
using namespace Steinberg::Vst;
using kaliro::host::AudioBuffers;
using kaliro::host::ParameterChanges;
using kaliro::test::storedValues;

namespace {

/** A state with the given normalized values (ids 0..6, reserved), bypass field and header. */
std::vector<unsigned char> stateWith (const double (&values)[8], int32 bypass = 0, int64 header = 0)
{
	std::vector<unsigned char> bytes (76);
	std::memcpy (bytes.data (), &header, 8);
	std::memcpy (bytes.data () + 8, values, 64);
	std::memcpy (bytes.data () + 72, &bypass, 4);
	return bytes;
}

const double kDefaults[8] = {0.75, 0.5, 0.417025, 0.34401, 1.0, 0.4, 0.8, 0.0};

/** A fresh processor with a restored state, then set up and activated. */
std::unique_ptr<kaliro::host::Plugin> startWith (const double (&values)[8], double rate, int32 sampleSize)
{
	auto plugin = kaliro::test::createPlugin ();
	EXPECT_EQ (plugin->setComponentState (stateWith (values)), kResultOk);
	EXPECT_EQ (plugin->setup (rate, 1024, sampleSize), kResultOk);
	EXPECT_EQ (plugin->activate (true), kResultOk);
	return plugin;
}

void fillNoise (AudioBuffers& buffers, int32 frames, unsigned seed)
{
	std::mt19937 random (seed);
	std::uniform_real_distribution<double> noise (-0.5, 0.5);
	for (int32 c = 0; c < 2; ++c)
		for (int32 i = 0; i < frames; ++i)
			buffers.setInput (c, i, noise (random));
}

/** The energy of the wet impulse response through the bundle still to come
    after frame at, relative to all of it, in dB. */
double remainingEnergyAfter (kaliro::host::Plugin& plugin, int32 at, int32 frames)
{
	std::vector<double> energy;
	AudioBuffers buffers (2, 4096, true, false);
	for (int32 done = 0; done < frames; done += 4096)
	{
		for (int32 c = 0; c < 2; ++c)
			buffers.setInput (c, 0, done == 0 ? 1.0 : 0.0);
		plugin.process (buffers, 4096);
		for (int32 i = 0; i < 4096; ++i)
			energy.push_back (buffers.output (0, i) * buffers.output (0, i) + buffers.output (1, i) * buffers.output (1, i));
	}
	double total = 0.0;
	double after = 0.0;
	for (size_t i = 0; i < energy.size (); ++i)
	{
		total += energy[i];
		if (i >= static_cast<size_t> (at))
			after += energy[i];
	}
	return 10.0 * std::log10 (after / total);
}

TEST (Reverb, TailHoldsTheWholeReverberation)
{
	// A render that ends at the reported tail has let the energy decay curve
	// fall by 90 dB, with the pre-delay; a high damping lengthens the decay
	// far beyond the reverb time.
	struct Case
	{
		const char* what;
		double rate, rvbTime, hfDamp, predelay;
	};
	const Case cases[] = {{"defaults", 48000.0, kDefaults[kRvbTimeId], kDefaults[kHFDampId], kDefaults[kPredelayId]},
	                      {"6 s, HFDamp 100 %, 250 ms", 44100.0, 1.0, 1.0, 1.0}};
	for (const Case& c : cases)
	{
		double values[8];
		std::copy (std::begin (kDefaults), std::end (kDefaults), values);
		values[kMixId] = 1.0;
		values[kRvbTimeId] = c.rvbTime;
		values[kHFDampId] = c.hfDamp;
		values[kPredelayId] = c.predelay;
		auto plugin = startWith (values, c.rate, kSample64);
		const uint32 tail = plugin->processor ()->getTailSamples ();
		AudioBuffers silence (2, 4096, true, false);
		for (int32 done = 0; done < c.rate * 0.5; done += 4096)
			plugin->process (silence, 4096); // past the activation sequence
		const double rvbTime = 0.8 * std::pow (7.5, c.rvbTime);
		EXPECT_GE (tail, static_cast<uint32> ((rvbTime + 0.5) * c.rate)) << c.what;
		EXPECT_LE (remainingEnergyAfter (*plugin, static_cast<int32> (tail), static_cast<int32> (tail * 1.3)), -90.0)
		    << c.what << ": tail " << tail / c.rate << " s";
	}
}

TEST (Reverb, TailFollowsTheValuesAndTheRate)
{
	const auto tailOf = [] (const double (&values)[8], double rate) {
		auto plugin = startWith (values, rate, kSample32);
		return plugin->processor ()->getTailSamples ();
	};
	// The pre-delay adds to it; a NaN reports the default's tail; the rate scales it.
	double values[8];
	std::copy (std::begin (kDefaults), std::end (kDefaults), values);
	values[kPredelayId] = 0.0;
	const uint32 withoutPredelay = tailOf (values, 48000.0);
	values[kPredelayId] = 1.0;
	EXPECT_NEAR (tailOf (values, 48000.0), withoutPredelay + 12000.0, 1.0);
	values[kPredelayId] = std::nan ("");
	values[kDiffusionId] = std::nan ("");
	EXPECT_EQ (tailOf (values, 48000.0), tailOf (kDefaults, 48000.0));
	EXPECT_NEAR (tailOf (kDefaults, 96000.0), 2.0 * tailOf (kDefaults, 48000.0), 1.0);

	// Before activation: the stored values at the rate set up (44100 Hz after initialize).
	auto fresh = kaliro::test::createPlugin ();
	EXPECT_EQ (fresh->processor ()->getTailSamples (), tailOf (kDefaults, 44100.0));

	// After a change of Rvb Time it grows at once.
	auto plugin = startWith (kDefaults, 48000.0, kSample32);
	const uint32 before = plugin->processor ()->getTailSamples ();
	ParameterChanges changes;
	changes.add (kRvbTimeId, 1.0);
	AudioBuffers buffers (2, 16, false, false);
	plugin->process (buffers, 16, &changes);
	EXPECT_GT (plugin->processor ()->getTailSamples (), before + 4.4 * 48000.0);
}

TEST (Reverb, DryAndWetPaths)
{
	struct Case
	{
		const char* what;
		double mixNorm, levelNorm;
	};
	const Case cases[] = {{"mix 0", 0.0, 0.75}, {"mix 0, +12 dB", 0.0, 1.0}, {"mix 0, -36 dB", 0.0, 0.0}, {"mix 1", 1.0, 0.75}};
	for (const Case& c : cases)
	{
		double values[8];
		std::copy (std::begin (kDefaults), std::end (kDefaults), values);
		values[kMixId] = c.mixNorm;
		values[kLevelId] = c.levelNorm;
		auto plugin = startWith (values, 44100.0, kSample64);
		const double level = std::pow (10.0, 2.4 * c.levelNorm - 1.8);
		const int32 frames = 1000;
		AudioBuffers buffers (2, frames, true, false);
		fillNoise (buffers, frames, 11);
		plugin->process (buffers, frames);
		for (int32 ch = 0; ch < 2; ++ch)
			for (int32 i = 0; i < frames; ++i)
			{
				// The dry path: the input (with the constant added against
				// denormals) times the level. The wet path is silent until
				// the first echo, after the pre-delay and a tap distance.
				const double expected = c.mixNorm == 0.0 ? (buffers.input (ch, i) + 1e-18) * level : 0.0;
				ASSERT_EQ (buffers.output (ch, i), expected) << c.what << " " << ch << ":" << i;
			}
	}
}

TEST (Reverb, SampleSizesAndBufferLayoutsAgree)
{
	// One input, rendered in 64-bit separate buffers, 64-bit in-place, 32-bit
	// separate and 32-bit in-place: the 32-bit outputs are the 64-bit ones
	// converted, since only loading and storing differ.
	struct Layout
	{
		bool is64, inPlace;
	};
	const Layout layouts[] = {{true, false}, {true, true}, {false, false}, {false, true}};
	const int32 frames = 512;
	const int blocks = 200;
	std::vector<std::vector<double>> outputs;
	for (const Layout& layout : layouts)
	{
		auto plugin = startWith (kDefaults, 48000.0, layout.is64 ? kSample64 : kSample32);
		AudioBuffers buffers (2, frames, layout.is64, layout.inPlace);
		std::vector<double> rendered;
		for (int block = 0; block < blocks; ++block)
		{
			fillNoise (buffers, frames, static_cast<unsigned> (block));
			// Inputs that 32-bit floats hold exactly.
			for (int32 c = 0; c < 2; ++c)
				for (int32 i = 0; i < frames; ++i)
					buffers.setInput (c, i, static_cast<float> (buffers.input (c, i)));
			plugin->process (buffers, frames);
			for (int32 c = 0; c < 2; ++c)
				for (int32 i = 0; i < frames; ++i)
					rendered.push_back (buffers.output (c, i));
		}
		outputs.push_back (rendered);
	}
	double energy = 0.0;
	for (size_t i = 0; i < outputs[0].size (); ++i)
	{
		energy += outputs[0][i] * outputs[0][i];
		ASSERT_EQ (outputs[1][i], outputs[0][i]) << "64-bit in-place, sample " << i;
		ASSERT_EQ (outputs[2][i], static_cast<double> (static_cast<float> (outputs[0][i]))) << "32-bit, sample " << i;
		ASSERT_EQ (outputs[3][i], outputs[2][i]) << "32-bit in-place, sample " << i;
	}
	EXPECT_GT (energy, 1.0);
}

TEST (Reverb, HostileValuesByQueueAndByState)
{
	// Whatever a host or a damaged project sends, the reverb runs exactly as
	// with the value at the range's nearer end (a NaN: the default), and it
	// stays that way once a valid value comes; the state keeps what came.
	const double inf = std::numeric_limits<double>::infinity ();
	const double nan = std::numeric_limits<double>::quiet_NaN ();
	struct Case
	{
		ParamID id;
		double hostile, tamed;
	};
	const Case cases[] = {
	    {kLevelId, 2.0, 1.0},        {kLevelId, nan, kDefaults[kLevelId]},   {kLevelId, 1e300, 1.0},
	    {kMixId, -inf, 0.0},         {kMixId, nan, kDefaults[kMixId]},       {kPredelayId, 1.0005, 1.0},
	    {kPredelayId, -3.0, 0.0},    {kRvbTimeId, 2.7, 1.0},                 {kRvbTimeId, nan, kDefaults[kRvbTimeId]},
	    {kDiffusionId, 1.2, 1.0},    {kDiffusionId, 2.0, 1.0},               {kDiffusionId, inf, 1.0},
	    {kHFDampId, -0.4, 0.0},      {kHFDampId, nan, kDefaults[kHFDampId]}, {kLPCutId, 1.5, 1.0},
	};
	enum class Path { queue, state };
	for (const Path path : {Path::queue, Path::state})
		for (const Case& c : cases)
		{
			SCOPED_TRACE (testing::Message () << (path == Path::queue ? "queue" : "state") << ", id " << c.id
			                                  << ", value " << c.hostile);
			auto hostile = startWith (kDefaults, 44100.0, kSample64);
			auto tamed = startWith (kDefaults, 44100.0, kSample64);
			const auto send = [&] (kaliro::host::Plugin& plugin, double value, ParameterChanges& changes) {
				changes.clear ();
				if (path == Path::queue)
				{
					changes.add (c.id, value);
					return;
				}
				double values[8];
				std::copy (std::begin (kDefaults), std::end (kDefaults), values);
				values[c.id] = value;
				ASSERT_EQ (plugin.component ()->setState (nullptr), kResultFalse);
				kaliro::host::HostStream stream (stateWith (values).data (), 76);
				ASSERT_EQ (plugin.component ()->setState (&stream), kResultOk);
			};
			AudioBuffers hostileBuffers (2, 2048, true, false);
			AudioBuffers tamedBuffers (2, 2048, true, false);
			ParameterChanges hostileChanges;
			ParameterChanges tamedChanges;
			for (int block = 0; block < 24; ++block)
			{
				if (block == 2)
				{
					send (*hostile, c.hostile, hostileChanges);
					send (*tamed, c.tamed, tamedChanges);
				}
				if (block == 12) // back to the default: both glide alike
				{
					send (*hostile, kDefaults[c.id], hostileChanges);
					send (*tamed, kDefaults[c.id], tamedChanges);
				}
				fillNoise (hostileBuffers, 2048, static_cast<unsigned> (block));
				fillNoise (tamedBuffers, 2048, static_cast<unsigned> (block));
				hostile->process (hostileBuffers, 2048, &hostileChanges);
				tamed->process (tamedBuffers, 2048, &tamedChanges);
				hostileChanges.clear ();
				tamedChanges.clear ();
				for (int32 ch = 0; ch < 2; ++ch)
					for (int32 i = 0; i < 2048; ++i)
					{
						ASSERT_TRUE (std::isfinite (hostileBuffers.output (ch, i))) << block << ":" << i;
						ASSERT_EQ (hostileBuffers.output (ch, i), tamedBuffers.output (ch, i)) << block << ":" << i;
					}
				if (block == 2)
				{
					const double stored = storedValues (*hostile).values[c.id];
					EXPECT_EQ (std::memcmp (&stored, &c.hostile, sizeof stored), 0) << "kept as it came";
				}
			}
		}
}

TEST (Reverb, StateReaderThroughTheProcessor)
{
	auto plugin = kaliro::test::createPlugin ();
	double values[8];
	std::copy (std::begin (kDefaults), std::end (kDefaults), values);
	values[kMixId] = 0.3;
	values[7] = -12.5; // reserved
	struct Case
	{
		const char* what;
		std::vector<unsigned char> bytes;
		tresult result;
		int32 bypassWritten;
	};
	auto shorter = stateWith (values, 1);
	shorter.pop_back ();
	auto longer = stateWith (values, 1);
	longer.insert (longer.end (), {9, 9, 9, 9});
	const Case cases[] = {
	    {"bypass 1", stateWith (values, 1), kResultOk, 1},
	    {"75 bytes", shorter, kResultFalse, 1},
	    {"bypass 0", stateWith (values, 0), kResultOk, 0},
	    {"bypass 2", stateWith (values, 2), kResultOk, 1},
	    {"bypass -1", stateWith (values, -1), kResultOk, 0},
	    {"80 bytes", longer, kResultOk, 1},
	    {"any header", stateWith (values, 0, -1234567), kResultOk, 0},
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ (plugin->setComponentState (c.bytes), c.result) << c.what;
		const auto stored = storedValues (*plugin);
		EXPECT_EQ (stored.bypass, c.bypassWritten) << c.what;
		EXPECT_EQ (stored.values[kMixId], 0.3) << c.what;
		EXPECT_EQ (stored.values[7], -12.5) << c.what << ": reserved kept";
		EXPECT_EQ (plugin->componentState ().size (), 76u);
	}
	EXPECT_EQ (plugin->component ()->setState (nullptr), kResultFalse);
	EXPECT_EQ (storedValues (*plugin).values[kMixId], 0.3);
}

} // namespace
