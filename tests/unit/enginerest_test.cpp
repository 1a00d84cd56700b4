// SPDX-License-Identifier: GPL-3.0-or-later
// The engine at rest: when it may rest (everything it holds inaudible), and
// that resting through silence leaves it where ticking through it would.
#include "plateengine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using kaliro::dsp::EngineForm;
using kaliro::dsp::ParameterValues;
using kaliro::dsp::PlateEngine;
using kaliro::dsp::PlateState;
using kaliro::dsp::PrepareResult;

namespace {

// At this rate, 60 * 48000 / kBlock is 5625 blocks (60 s), 10 * 48000 / kBlock is 937 and 8 *
// 48000 / kBlock is 750.
constexpr double kRate = 48000.0;
constexpr int32_t kBlock = 512;

// One block of stereo input and output; the output buffers hold only the most recent block
// processed.
struct Block
{
	std::vector<double> inL = std::vector<double> (kBlock, 0.0);
	std::vector<double> inR = std::vector<double> (kBlock, 0.0);
	std::vector<double> outL = std::vector<double> (kBlock, 0.0);
	std::vector<double> outR = std::vector<double> (kBlock, 0.0);

	// Fills both input channels from the test's seeded generator, so every run feeds the engine
	// the same noise.
	void noise (std::mt19937& random)
	{
		std::uniform_real_distribution<double> uniform (-0.5, 0.5);
		for (int32_t i = 0; i < kBlock; ++i)
		{
			inL[static_cast<size_t> (i)] = uniform (random);
			inR[static_cast<size_t> (i)] = uniform (random);
		}
	}
	void silence ()
	{
		std::fill (inL.begin (), inL.end (), 0.0);
		std::fill (inR.begin (), inR.end (), 0.0);
	}
	void through (PlateEngine& engine)
	{
		engine.processBlock (inL.data (), inR.data (), outL.data (), outR.data (), kBlock);
	}
	// Peak absolute sample over both output channels of the last block.
	double loudest () const
	{
		double peak = 0.0;
		for (size_t i = 0; i < outL.size (); ++i)
			peak = std::max ({peak, std::fabs (outL[i]), std::fabs (outR[i])});
		return peak;
	}
};

// A failed ASSERT here returns only from this helper; the calling test goes on. Checking form ()
// makes a form the engine would not take fail the test, rather than testing another form in its
// place.
void prepare (PlateEngine& engine, const ParameterValues& values, EngineForm form)
{
	engine.limitForm (form);
	ASSERT_EQ (engine.prepare (kRate), PrepareResult::ready);
	ASSERT_EQ (engine.form (), form);
	engine.applyParameters (values, true);
}

/** Each form of the engine this processor runs. */
class EngineRest : public testing::TestWithParam<EngineForm>
{
protected:
	void SetUp () override
	{
		// Relies on the forms being ordered perSample, sse2, avx2 in the enum.
		if (GetParam () > PlateEngine::widestForm ())
			GTEST_SKIP () << "the processor lacks this form";
	}
};

TEST_P (EngineRest, RestsOnlyOnceEverythingItHoldsIsInaudible)
{
	PlateEngine engine;
	prepare (engine, {}, GetParam ());
	EXPECT_TRUE (engine.hasDecayed ()) << "activation clears the network";
	std::mt19937 random (3);
	Block block;
	// Forty blocks of noise, about 0.43 s, after each of which the engine must not report that it
	// may rest.
	for (int i = 0; i < 40; ++i)
	{
		block.noise (random);
		block.through (engine);
		EXPECT_FALSE (engine.hasDecayed ());
	}
	block.silence ();
	int silentBlocks = 0;
	double loudestSilentBlock = 0.0;
	// The 5625-block cap bounds the wait at 60 s of silence, so an engine that never rests ends
	// the loop and fails the ASSERT below.
	while (!engine.hasDecayed () && silentBlocks < 60 * 48000 / kBlock)
	{
		block.through (engine);
		++silentBlocks;
		// Holds the peak of the last silent block before resting, not the largest; being above
		// zero shows the engine still sounded right up to the moment it rested.
		loudestSilentBlock = block.loudest ();
	}
	ASSERT_TRUE (engine.hasDecayed ());
	// For example, 600 blocks give 600 * 512 / 48000 = 6.4 s. The window around about 8 s (five
	// times 1.6) allows for the engine's own decay.
	const double seconds = silentBlocks * kBlock / kRate;
	// The default reverb time, 1.6 s, is 60 dB: 300 dB take about five of it.
	EXPECT_GT (seconds, 4.0);
	EXPECT_LT (seconds, 12.0);
	EXPECT_GT (loudestSilentBlock, 0.0);

	// What the network would still give, ticking on: nothing an output carries.
	double after = 0.0;
	// Ticks on through about 10 s more; the rest state must hold for every block and the output
	// must stay below 1e-14.
	for (int i = 0; i < 10 * 48000 / kBlock; ++i)
	{
		block.through (engine);
		after = std::max (after, block.loudest ());
		EXPECT_TRUE (engine.hasDecayed ());
	}
	EXPECT_LT (after, 1e-14);
	std::printf ("rests %.2f s into the silence; ticking on, the output stays below %.3g\n", seconds, after);

	// Sound wakes it.
	block.noise (random);
	block.through (engine);
	EXPECT_FALSE (engine.hasDecayed ());
}

TEST_P (EngineRest, ResumesWhereThePerSampleTicksWouldHaveLeftIt)
{
	// The per-sample engine ticks through everything; the form under test
	// rests wherever it may.
	PlateEngine ticking;
	PlateEngine resting;
	ParameterValues values;
	values.rvbTimeNorm = 0.0;
	prepare (ticking, values, EngineForm::perSample);
	prepare (resting, values, GetParam ());
	std::mt19937 random (5);
	Block tickingBlock;
	Block restingBlock;
	int restedBlocks = 0;
	double largest = 0.0;
	// Feeds both engines the same input. The resting engine skips a block through restThrough when
	// the block is silent and it may rest; its output is then taken as zeros. largest keeps the
	// worst per-sample difference seen.
	const auto run = [&] (bool sound) {
		if (sound)
			tickingBlock.noise (random);
		else
			tickingBlock.silence ();
		restingBlock.inL = tickingBlock.inL;
		restingBlock.inR = tickingBlock.inR;
		tickingBlock.through (ticking);
		// Only silent blocks may rest; a block with sound always goes through processBlock, which
		// wakes the engine.
		if (!sound && resting.hasDecayed ())
		{
			resting.restThrough (kBlock);
			std::fill (restingBlock.outL.begin (), restingBlock.outL.end (), 0.0);
			std::fill (restingBlock.outR.begin (), restingBlock.outR.end (), 0.0);
			++restedBlocks;
		}
		else
			restingBlock.through (resting);
		for (size_t i = 0; i < kBlock; ++i)
			largest = std::max ({largest, std::fabs (tickingBlock.outL[i] - restingBlock.outL[i]),
			                     std::fabs (tickingBlock.outR[i] - restingBlock.outR[i])});
	};
	// Sets one field through a pointer to member on the shared values and applies the same values,
	// with false, to both engines.
	const auto change = [&] (double ParameterValues::*field, double value) {
		values.*field = value;
		ticking.applyParameters (values, false);
		resting.applyParameters (values, false);
	};
	// Compares counters, glide values and pre-delay state exactly, so resting must advance them
	// bit for bit as ticking does; when labels the phase in any failure.
	const auto sameTime = [&] (const char* when) {
		const PlateState& a = ticking.state ();
		const PlateState& b = resting.state ();
		EXPECT_EQ (a.memory.writeIndex, b.memory.writeIndex) << when;
		EXPECT_EQ (a.tank.lfoCounter, b.tank.lfoCounter) << when;
		EXPECT_EQ (a.mix, b.mix) << when;
		EXPECT_EQ (a.level, b.level) << when;
		EXPECT_EQ (a.rvbTime, b.rvbTime) << when;
		EXPECT_EQ (a.diffusion, b.diffusion) << when;
		EXPECT_EQ (a.predelayFade, b.predelayFade) << when;
		EXPECT_EQ (a.predelayGain, b.predelayGain) << when;
		EXPECT_EQ (a.predelayChangePending, b.predelayChangePending) << when;
		EXPECT_EQ (a.predelayFadingIn, b.predelayFadingIn) << when;
		EXPECT_EQ (a.holdCounter, b.holdCounter) << when;
		EXPECT_EQ (a.input.predelaySamples, b.input.predelaySamples) << when;
		EXPECT_EQ (a.input.lowpass.coef, b.input.lowpass.coef) << when;
		EXPECT_EQ (a.tank.dampingCoef, b.tank.dampingCoef) << when;
	};

	// Silence from activation on, through the pre-delay change sequence.
	for (int i = 0; i < 20; ++i)
		run (false);
	sameTime ("in the pre-delay hold after activation");
	for (int i = 0; i < 50; ++i)
		run (true);
	// 750 silent blocks, 8 s, long enough for the resting engine to reach its rest state.
	for (int i = 0; i < 8 * 48000 / kBlock; ++i)
		run (false);
	ASSERT_TRUE (resting.hasDecayed ());
	// Glides and a pre-delay change that start while resting.
	change (&ParameterValues::levelNorm, 1.0);
	change (&ParameterValues::mixNorm, 0.9);
	change (&ParameterValues::rvbTimeNorm, 0.7);
	change (&ParameterValues::diffusionNorm, 0.2);
	change (&ParameterValues::lpCutNorm, 0.3);
	change (&ParameterValues::predelayNorm, 0.8);
	// Ten silent blocks during which the resting engine rests while the glides and the pre-delay
	// fade-out run.
	for (int i = 0; i < 10; ++i)
		run (false);
	sameTime ("in glides and a pre-delay fade-out");
	for (int i = 0; i < 30; ++i)
		run (true);
	sameTime ("after sound returned");
	// Of the 780 silent blocks run, more than 250 must have been skipped, so the test exercises
	// resting and not only ticking.
	EXPECT_GT (restedBlocks, 250);
	EXPECT_LE (largest, 1e-12);
	std::printf ("rested %d blocks; largest difference from ticking through: %.3g\n", restedBlocks, largest);
}

std::string formName (const testing::TestParamInfo<EngineForm>& info)
{
	const char* const names[] = {"perSample", "sse2", "avx2"};
	// Indexes the names by the enum's value, so their order must match perSample, sse2, avx2; the
	// result names each instantiated test.
	return names[static_cast<int> (info.param)];
}

INSTANTIATE_TEST_SUITE_P (Forms, EngineRest,
                          testing::Values (EngineForm::perSample, EngineForm::sse2, EngineForm::avx2), formName);

} // namespace
