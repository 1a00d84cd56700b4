// SPDX-License-Identifier: GPL-3.0-or-later
// Silence through the bundle: once the reverberation has died away the
// processor writes silence and flags it, and sound coming back finds the
// plate where the engine's per-sample form, ticking through the silence,
// has it: every sample within 1e-12 of it, through short and long gaps,
// glides, the pre-delay change sequence and bypass.
#include "platereference.h"
#include "processorfixture.h"

#include "paramids.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using kaliro::host::AudioBuffers;
using kaliro::host::ParameterChanges;
using kaliro::test::ReferencePlate;

namespace {

constexpr double kBound = 1e-12;
constexpr uint64 kBothChannels = 3;

enum class Input
{
	sound,
	faint,          // noise far below what an output carries: the network runs, yet stays inaudible
	silence,        // zeros, not flagged
	flaggedSilence, // zeros, and the host says so
};

/** What the output's silence flags must say over a segment. */
enum class Flags
{
	any,
	neverSet,
	setAtItsEnd, // the segment's last block is flagged (and all zeros)
};

struct Segment
{
	double seconds;
	Input input;
	std::vector<std::pair<ParamID, double>> changes = {}; // in the segment's first block
	Flags flags = Flags::any;
};

struct Scenario
{
	std::string name;
	std::vector<Segment> segments;
	std::vector<std::pair<ParamID, double>> atActivation = {}; // stored before activation: no glide
};

struct Format
{
	double rate;
	bool is64;
	bool inPlace;
	std::vector<int32> blockSizes; // taken in turn
};

/** Half the distance between the floats around value. */
double halfFloatStep (double value)
{
	const float nearest = static_cast<float> (value);
	return 0.5 * static_cast<double> (std::nextafter (std::fabs (nearest), INFINITY) - std::fabs (nearest));
}

const std::pair<ParamID, double> kShortReverb {kRvbTimeId, 0.0}; // 0.8 s: dies away in about 5 s

// Sound, then silence long enough for the reverberation to die away (the
// reverb time at its shortest, reached while sound plays).
std::vector<Segment> soundThenRest (std::vector<std::pair<ParamID, double>> atStart = {kShortReverb})
{
	return {{1.0, Input::sound, std::move (atStart), Flags::neverSet}, {6.5, Input::silence, {}, Flags::setAtItsEnd}};
}

std::vector<Segment> joined (std::vector<Segment> first, const std::vector<Segment>& then)
{
	first.insert (first.end (), then.begin (), then.end ());
	return first;
}

std::vector<Scenario> scenarios ()
{
	const Segment sound {0.4, Input::sound, {}, Flags::neverSet};
	return {
	    {"ShortGaps",
	     {{0.3, Input::sound, {}, Flags::neverSet},
	      {0.01, Input::silence},
	      {0.3, Input::sound},
	      {0.2, Input::flaggedSilence, {}, Flags::neverSet},
	      {0.05, Input::sound},
	      {0.5, Input::silence, {}, Flags::neverSet},
	      sound}},
	    {"LongGaps",
	     joined (soundThenRest (),
	             {sound, {7.0, Input::flaggedSilence, {}, Flags::setAtItsEnd}, sound, {0.3, Input::silence}, sound})},
	    // Silence from activation on: the pre-delay change sequence that every
	    // activation starts (fade out 150 ms, hold 250 ms, fade in 10 ms)
	    // goes on while the plate rests; sound returns in each of its stages.
	    {"ReturnWhilePredelayFadesOut", {{0.1, Input::silence, {}, Flags::setAtItsEnd}, sound}},
	    {"ReturnWhilePredelayHolds", {{0.3, Input::silence, {}, Flags::setAtItsEnd}, sound}},
	    {"ReturnWhilePredelayFadesIn", {{0.405, Input::silence}, sound}},
	    {"PredelayChangedWhileResting",
	     joined (soundThenRest (), {{0.25, Input::silence, {{kPredelayId, 0.9}}}, sound,
	                                {0.2, Input::sound, {{kPredelayId, 0.2}}}, {0.1, Input::silence}, sound})},
	    // Glides that start while the plate rests, and sound back before they end.
	    {"ParametersChangedWhileResting",
	     joined (soundThenRest (),
	             {{0.06, Input::silence,
	               {{kLevelId, 1.0}, {kMixId, 0.9}, {kRvbTimeId, 0.6}, {kDiffusionId, 0.2}, {kHFDampId, 0.9},
	                {kLPCutId, 0.3}}},
	              sound})},
	    // A glide that starts as faint input ends: the plate comes to rest
	    // a ring length later, in the middle of the glide, and sound comes
	    // back before it ends.
	    {"GapDuringAGlide",
	     {{0.5, Input::faint, {kShortReverb}},
	      {0.45, Input::silence, {{kLevelId, 0.2}, {kMixId, 1.0}, {kDiffusionId, 0.0}, {kRvbTimeId, 1.0}}},
	      sound}},
	    // Bypass stands the plate still, resting or not; a bypassed block of
	    // silence is flagged, one of sound is not.
	    {"BypassToggledWhileResting",
	     joined (soundThenRest (),
	             {{0.2, Input::sound, {{kBypassId, 1.0}}, Flags::neverSet},
	              {0.1, Input::silence, {}, Flags::setAtItsEnd},
	              {0.1, Input::silence, {{kBypassId, 0.0}}, Flags::setAtItsEnd},
	              {0.1, Input::silence, {{kBypassId, 1.0}, {kMixId, 0.7}}, Flags::setAtItsEnd},
	              {0.1, Input::sound, {{kBypassId, 0.0}}},
	              sound})},
	    // Mix 0 and Level -36 dB: silence in gives an output far below what
	    // an output carries even while the tank still rings; it is written
	    // as silence and flagged from the first block on.
	    {"InaudibleOutputWhileTheTankRings",
	     {{0.5, Input::sound, {}, Flags::neverSet},
	      {0.3, Input::silence, {}, Flags::setAtItsEnd},
	      {0.05, Input::silence, {{kMixId, 0.5}}},
	      sound},
	     {{kMixId, 0.0}, {kLevelId, 0.0}}},
	};
}

std::vector<Format> formats ()
{
	return {{44100.0, false, false, {512}}, {48000.0, true, true, {64, 333, 1, 512}},
	        {96000.0, true, false, {480, 31}}, {22050.0, false, true, {256, 1, 97, 0, 256}}};
}

void fillInput (Input kind, std::mt19937& random, double& left, double& right)
{
	std::uniform_real_distribution<double> noise (-0.5, 0.5);
	left = right = 0.0;
	if (kind == Input::sound)
	{
		left = noise (random);
		right = noise (random);
	}
	else if (kind == Input::faint)
	{
		left = 1e-17 * noise (random);
		right = 1e-17 * noise (random);
	}
}

class SilenceRender : public testing::TestWithParam<std::tuple<Scenario, Format>>
{
};

TEST_P (SilenceRender, MatchesThePerSampleEngineAndFlagsSilence)
{
	const Scenario& scenario = std::get<0> (GetParam ());
	const Format& format = std::get<1> (GetParam ());
	const int32 maxBlock = *std::max_element (format.blockSizes.begin (), format.blockSizes.end ());
	auto plugin = kaliro::test::createPlugin ();
	ReferencePlate reference;
	if (!scenario.atActivation.empty ())
	{
		// The state's values follow its 8-byte header, in identifier order.
		std::vector<unsigned char> state = plugin->componentState ();
		ASSERT_EQ (state.size (), 76u);
		for (const auto& value : scenario.atActivation)
		{
			std::memcpy (state.data () + 8 + 8 * value.first, &value.second, sizeof value.second);
			reference.receive (value.first, value.second);
		}
		ASSERT_EQ (plugin->setComponentState (state), kResultOk);
	}
	ASSERT_EQ (plugin->setup (format.rate, maxBlock, format.is64 ? kSample64 : kSample32), kResultOk);
	ASSERT_EQ (plugin->activate (true), kResultOk);
	reference.activate (format.rate);

	AudioBuffers buffers (2, maxBlock, format.is64, format.inPlace);
	std::vector<double> inL (maxBlock), inR (maxBlock), outL (maxBlock), outR (maxBlock);
	ParameterChanges changes;
	std::mt19937 random (7);
	double largest = 0.0;
	long flaggedBlocks = 0;
	size_t blockIndex = 0;
	for (size_t s = 0; s < scenario.segments.size (); ++s)
	{
		const Segment& segment = scenario.segments[s];
		const auto frames = static_cast<long> (segment.seconds * format.rate);
		bool flaggedAtEnd = false;
		bool changesSent = false;
		for (long done = 0; done < frames; ++blockIndex)
		{
			const int32 size = format.blockSizes[blockIndex % format.blockSizes.size ()];
			const auto block = static_cast<int32> (std::min<long> (size, frames - done));
			changes.clear ();
			if (!changesSent && (block > 0 || frames == 0))
			{
				for (const auto& change : segment.changes)
				{
					changes.add (change.first, change.second);
					reference.receive (change.first, change.second);
				}
				changesSent = true;
			}
			for (int32 i = 0; i < block; ++i)
			{
				double left = 0.0;
				double right = 0.0;
				fillInput (segment.input, random, left, right);
				buffers.setInput (0, i, left);
				buffers.setInput (1, i, right);
				inL[i] = buffers.input (0, i);
				inR[i] = buffers.input (1, i);
			}
			buffers.inputBus ().silenceFlags = segment.input == Input::flaggedSilence ? kBothChannels : 0;
			buffers.outputBus ().silenceFlags = 0;
			reference.block (inL.data (), inR.data (), outL.data (), outR.data (), block);
			ASSERT_EQ (plugin->process (buffers, block, &changes), kResultOk);
			if (block == 0)
				continue;

			const uint64 flags = buffers.outputBus ().silenceFlags;
			for (int32 channel = 0; channel < 2; ++channel)
			{
				const bool flagged = ((flags >> channel) & 1u) != 0;
				const double* expected = channel == 0 ? outL.data () : outR.data ();
				for (int32 i = 0; i < block; ++i)
				{
					const double value = buffers.output (channel, i);
					if (flagged)
					{
						ASSERT_EQ (value, 0.0) << "a flagged channel holds silence; segment " << s;
					}
					const double allowed = format.is64 ? kBound : kBound + halfFloatStep (expected[i]);
					const double difference = std::fabs (value - expected[i]);
					ASSERT_LE (difference, allowed) << (channel == 0 ? "left" : "right") << ", segment " << s
					                                << ", frame " << done + i;
					largest = std::max (largest, format.is64 ? difference
					                                         : std::fabs (value - static_cast<float> (expected[i])));
				}
			}
			if (segment.flags == Flags::neverSet)
			{
				ASSERT_EQ (flags, 0u) << "segment " << s << ", frame " << done;
			}
			flaggedAtEnd = flags == kBothChannels;
			flaggedBlocks += flaggedAtEnd ? 1 : 0;
			done += block;
		}
		if (segment.flags == Flags::setAtItsEnd)
		{
			EXPECT_TRUE (flaggedAtEnd) << "segment " << s;
		}
	}
	std::printf ("largest difference from the per-sample engine%s: %.3g; %ld blocks flagged silent\n",
	             format.is64 ? "" : " (after rounding to 32 bits)", largest, flaggedBlocks);
}

std::string renderName (const testing::TestParamInfo<std::tuple<Scenario, Format>>& info)
{
	const Format& format = std::get<1> (info.param);
	return std::get<0> (info.param).name + "_" + std::to_string (static_cast<int> (format.rate)) +
	       (format.is64 ? "_f64" : "_f32") + (format.inPlace ? "_inplace" : "") + "_blocks" +
	       std::to_string (format.blockSizes.front ());
}

INSTANTIATE_TEST_SUITE_P (Scenarios, SilenceRender,
                          testing::Combine (testing::ValuesIn (scenarios ()), testing::ValuesIn (formats ())),
                          renderName);

} // namespace
