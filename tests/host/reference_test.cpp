// SPDX-License-Identifier: GPL-3.0-or-later
// Long renders through the bundle, with automation of every parameter,
// against the engine's per-sample form (the formulas in the design's order,
// with the C library's sine and powers): every sample within 1e-12 on
// full-scale input, whichever form the module runs.
#include "platereference.h"
#include "processorfixture.h"

#include "paramids.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

using namespace Steinberg;
using namespace Steinberg::Vst;
using kaliro::host::AudioBuffers;
using kaliro::host::ParameterChanges;
using kaliro::test::ReferencePlate;

namespace {

struct RenderCase
{
	double rate;
	bool is64;
	bool inPlace;
	std::vector<int32> blockSizes; // taken in turn
	double seconds = 6.0;
};

/** The largest difference from the per-sample engine a sample of the module may show. */
constexpr double kBound = 1e-12;

std::string caseName (const testing::TestParamInfo<RenderCase>& info)
{
	const RenderCase& c = info.param;
	return std::to_string (static_cast<int> (c.rate)) + (c.is64 ? "_f64" : "_f32") + (c.inPlace ? "_inplace" : "") +
	       "_blocks" + std::to_string (c.blockSizes.front ()) + "_" + std::to_string (static_cast<int> (c.seconds)) + "s";
}

/** A test signal: noise bursts, decaying tones, single impulses and silence. */
class Signal
{
public:
	explicit Signal (double rate) : sampleRate (rate) {}
	void next (double& left, double& right)
	{
		const double t = static_cast<double> (frame++) / sampleRate;
		const int section = static_cast<int> (t * 2.0) % 4;
		left = right = 0.0;
		if (section == 0)
		{
			left = noise (random);
			right = noise (random);
		}
		else if (section == 1)
		{
			left = 0.4 * std::sin (6.283185307179586 * 440.0 * t);
			right = 0.3 * std::sin (6.283185307179586 * 97.0 * t);
		}
		else if (section == 2 && frame % 5003 == 0)
		{
			left = 0.9;
		}
	}

private:
	double sampleRate;
	long frame = 0;
	std::mt19937 random {2024};
	std::uniform_real_distribution<double> noise {-0.5, 0.5};
};

/** Half the distance between the floats around value. */
double halfFloatStep (double value)
{
	const float nearest = static_cast<float> (value);
	return 0.5 * static_cast<double> (std::nextafter (std::fabs (nearest), INFINITY) - std::fabs (nearest));
}

class ReferenceRender : public testing::TestWithParam<RenderCase>
{
};

TEST_P (ReferenceRender, StaysWithinTheBoundOfTheFormulas)
{
	const RenderCase& c = GetParam ();
	const int32 maxBlock = *std::max_element (c.blockSizes.begin (), c.blockSizes.end ());
	auto plugin = kaliro::test::createPlugin ();
	ASSERT_EQ (plugin->setup (c.rate, maxBlock, c.is64 ? kSample64 : kSample32), kResultOk);
	ASSERT_EQ (plugin->activate (true), kResultOk);
	ReferencePlate reference;
	reference.activate (c.rate);

	AudioBuffers buffers (2, maxBlock, c.is64, c.inPlace);
	std::vector<double> inL (maxBlock), inR (maxBlock), outL (maxBlock), outR (maxBlock);
	ParameterChanges changes;
	Signal signal (c.rate);
	std::mt19937 automation (99);
	std::uniform_real_distribution<double> unit (0.0, 1.0);

	const long total = static_cast<long> (c.rate * c.seconds);
	double largest = 0.0;
	long rendered = 0;
	double energy = 0.0;
	for (size_t blockIndex = 0; rendered < total; ++blockIndex)
	{
		const int32 frames = c.blockSizes[blockIndex % c.blockSizes.size ()];

		// Automation: now and then a few queues, some with several points, a
		// queue without points, an unknown id, a stretch of bypass.
		changes.clear ();
		if (blockIndex % 7 == 3)
		{
			const int queues = 1 + static_cast<int> (unit (automation) * 3.0);
			for (int q = 0; q < queues; ++q)
			{
				const auto id = static_cast<ParamID> (unit (automation) * 7.0);
				double value = unit (automation);
				if (id == kLPCutId)
					value *= 0.85; // keeps the corner below the Nyquist frequency of 22050 Hz
				if (unit (automation) < 0.1 && (id == kPredelayId || id == kDiffusionId))
					value = 0.0;
				changes.add (id, unit (automation), 0);
				changes.add (id, value, frames > 1 ? frames - 1 : 0);
			}
		}
		if (blockIndex % 53 == 20)
			changes.addEmptyQueue (kMixId);
		if (blockIndex % 61 == 30)
			changes.add (99, 0.5);
		if (blockIndex % 97 == 40)
			changes.add (kBypassId, 1.0);
		if (blockIndex % 97 == 44)
			changes.add (kBypassId, 0.0);

		for (int32 i = 0; i < frames; ++i)
		{
			double left = 0.0;
			double right = 0.0;
			signal.next (left, right);
			buffers.setInput (0, i, left);
			buffers.setInput (1, i, right);
			inL[i] = buffers.input (0, i); // as the plug-in receives it (32-bit: converted)
			inR[i] = buffers.input (1, i);
		}

		for (int32 q = 0; q < changes.getParameterCount (); ++q)
		{
			auto* queue = changes.getParameterData (q);
			int32 offset = 0;
			double value = 0.0;
			const int32 points = queue->getPointCount ();
			if (points > 0)
				queue->getPoint (points - 1, offset, value);
			reference.receive (points > 0 ? queue->getParameterId () : 1000u, value);
		}
		reference.block (inL.data (), inR.data (), outL.data (), outR.data (), frames);
		ASSERT_EQ (plugin->process (buffers, frames, &changes), kResultOk);

		for (int32 i = 0; i < frames; ++i)
		{
			const double expected[2] = {outL[i], outR[i]};
			for (int32 channel = 0; channel < 2; ++channel)
			{
				// A 32-bit sample is the nearest float to the engine's value,
				// which may lie on the other side of a midpoint.
				const double value = buffers.output (channel, i);
				const double allowed = c.is64 ? kBound : kBound + halfFloatStep (expected[channel]);
				const double difference = std::fabs (value - expected[channel]);
				ASSERT_LE (difference, allowed) << (channel == 0 ? "left" : "right") << ", frame " << rendered + i;
				const double fromRounded =
				    c.is64 ? difference : std::fabs (value - static_cast<float> (expected[channel]));
				largest = std::max (largest, fromRounded);
			}
			energy += outL[i] * outL[i];
		}
		rendered += frames;
	}
	EXPECT_GT (energy, 1.0);
	std::printf ("largest difference from the per-sample engine%s: %.3g\n", c.is64 ? "" : " (after rounding to 32 bits)",
	             largest);
}

INSTANTIATE_TEST_SUITE_P (
    RatesSizesBlocks, ReferenceRender,
    testing::Values (RenderCase {22050.0, false, false, {256, 1, 97, 0, 256}},
                     RenderCase {44100.0, true, false, {512}}, RenderCase {44100.0, false, true, {64, 333, 1, 512}},
                     RenderCase {48000.0, false, false, {128}}, RenderCase {48000.0, true, true, {1000, 17, 0, 4}},
                     RenderCase {96000.0, true, false, {480, 31}}, RenderCase {96000.0, false, false, {2048}},
                     RenderCase {44100.0, true, false, {512}, 60.0}, RenderCase {48000.0, false, false, {64}, 60.0}),
    caseName);

} // namespace
