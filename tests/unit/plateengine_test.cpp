// SPDX-License-Identifier: GPL-3.0-or-later
// The reverberator on its own: ring and delay lengths, coefficients, the
// parameter laws, the pre-delay change sequence, counters, and what it does
// with memory that runs short and non-finite values.
#include "coefficients.h"
#include "parameterapplication.h"
#include "plateengine.h"
#include "realtimeprobe.h"
#include "tank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

using kaliro::dsp::ParameterValues;
using kaliro::dsp::PlateEngine;
using kaliro::dsp::PlateState;
using kaliro::dsp::PrepareResult;
namespace design = kaliro::dsp::design;

namespace {

/** Stereo blocks through one engine, prepared and with its values applied
    with reset, as the processor does on activation. */
struct EngineRig
{
	explicit EngineRig (double rate = 44100.0, const ParameterValues& start = {}) : values (start)
	{
		EXPECT_EQ (engine.prepare (rate), PrepareResult::ready) << rate;
		engine.applyParameters (values, true);
	}

	/** Runs frames of the inputs (resized to at least frames) into outputs. */
	void run (int32_t frames)
	{
		for (auto* channel : {&inL, &inR, &outL, &outR})
			if (channel->size () < static_cast<size_t> (frames))
				channel->resize (static_cast<size_t> (frames), 0.0);
		engine.processBlock (inL.data (), inR.data (), outL.data (), outR.data (), frames);
	}

	void runSilence (int32_t frames)
	{
		std::fill (inL.begin (), inL.end (), 0.0);
		std::fill (inR.begin (), inR.end (), 0.0);
		while (frames > 0)
		{
			const int32_t block = std::min (frames, 4096);
			run (block);
			frames -= block;
		}
	}

	void fillNoise (int32_t frames, std::mt19937& random)
	{
		std::uniform_real_distribution<double> noise (-0.5, 0.5);
		inL.resize (static_cast<size_t> (frames));
		inR.resize (static_cast<size_t> (frames));
		for (int32_t i = 0; i < frames; ++i)
		{
			inL[static_cast<size_t> (i)] = noise (random);
			inR[static_cast<size_t> (i)] = noise (random);
		}
	}

	/** A parameter change, as a queue in process brings it. */
	void change (double ParameterValues::*field, double value)
	{
		values.*field = value;
		engine.applyParameters (values, false);
	}

	const PlateState& state () const { return engine.state (); }

	PlateEngine engine;
	ParameterValues values;
	std::vector<double> inL, inR, outL, outR;
};

TEST (PlateEngine, RingLengthAtCommonRates)
{
	const std::pair<double, int32_t> cases[] = {{22050.0, 5517}, {44100.0, 11036}, {48000.0, 12012},
	                                            {88200.0, 22072}, {96000.0, 24024}, {192000.0, 48048}};
	for (const auto& [rate, length] : cases)
	{
		EngineRig rig (rate);
		EXPECT_EQ (rig.state ().memory.ringLength, length) << rate;
		EXPECT_TRUE (rig.state ().input.predelayRing && rig.state ().tank.b.modOutRing) << rate;
	}
}

TEST (PlateEngine, DelayLengthsInSamples)
{
	struct Case
	{
		double rate;
		int32_t diffusers[4];
		int32_t tank[6]; // diff, delay, cross-feed of A, then of B
		int32_t left[7];
		int32_t right[7];
	};
	const Case cases[] = {
	    {48000.0,
	     {229, 173, 611, 447},
	     {4284, 6801, 5101, 2903, 7182, 6000},
	     {429, 4797, 3085, 3219, 3210, 302, 1719},
	     {569, 5850, 1981, 4311, 3405, 540, 195}},
	    {44100.0,
	     {210, 159, 562, 410},
	     {3936, 6249, 4687, 2667, 6598, 5512},
	     {394, 4407, 2835, 2958, 2949, 277, 1580},
	     {523, 5375, 1820, 3961, 3128, 496, 179}},
	};
	for (const Case& c : cases)
	{
		EngineRig rig (c.rate);
		const PlateState& p = rig.state ();
		const int32_t diffusers[] = {p.input.diffuserLen[0], p.input.diffuserLen[1], p.input.diffuserLen[2], p.input.diffuserLen[3]};
		const int32_t tank[] = {p.tank.a.diffLen, p.tank.a.delayLen, p.tank.a.crossFeedLen,
		                        p.tank.b.diffLen, p.tank.b.delayLen, p.tank.b.crossFeedLen};
		const int32_t left[] = {p.taps.leftLen[0], p.taps.leftLen[1], p.taps.leftLen[2], p.taps.leftLen[3],
		                        p.taps.leftLen[4], p.taps.leftLen[5], p.taps.leftLen[6]};
		const int32_t right[] = {p.taps.rightLen[0], p.taps.rightLen[1], p.taps.rightLen[2], p.taps.rightLen[3],
		                         p.taps.rightLen[4], p.taps.rightLen[5], p.taps.rightLen[6]};
		for (int i = 0; i < 4; ++i)
			EXPECT_EQ (diffusers[i], c.diffusers[i]) << c.rate << " diffuser " << i + 1;
		for (int i = 0; i < 6; ++i)
			EXPECT_EQ (tank[i], c.tank[i]) << c.rate << " tank length " << i;
		for (int i = 0; i < 7; ++i)
		{
			EXPECT_EQ (left[i], c.left[i]) << c.rate << " left tap " << i + 1;
			EXPECT_EQ (right[i], c.right[i]) << c.rate << " right tap " << i + 1;
		}
	}
}

TEST (PlateEngine, CoefficientsAt44100)
{
	EngineRig rig (44100.0);
	rig.runSilence (1); // the per-sample coefficients
	const PlateState& p = rig.state ();
	EXPECT_DOUBLE_EQ (p.samplesPerMs, 44.1);
	EXPECT_EQ (p.holdSamples, 11025);
	EXPECT_DOUBLE_EQ (p.fadeInStep, 1.0 / 441.0);
	EXPECT_DOUBLE_EQ (p.fadeOutStep, 1.0 / 6615.0);
	EXPECT_EQ (p.input.predelaySamples, 441);
	EXPECT_NEAR (p.smoothingFeedbackCoef, 0.99900277, 5e-9);
	EXPECT_NEAR (p.tank.decay, 0.5306, 5e-5);
	EXPECT_NEAR (p.input.diffusion[0], 0.8027, 5e-5);
	EXPECT_NEAR (p.input.diffusion[1], 0.8474, 5e-5);
	EXPECT_NEAR (p.input.diffusion[2], 0.5563, 5e-5);
	EXPECT_NEAR (p.input.diffusion[3], 0.6514, 5e-5);
	EXPECT_NEAR (p.tank.decayDiffusion1, 0.7, 1e-12);
	EXPECT_NEAR (p.tank.decayDiffusion2, 0.5, 1e-12);
	EXPECT_NEAR (p.wet.mid.coef, 0.997155, 5e-7);
	EXPECT_NEAR (p.wet.side.coef, 0.991488, 5e-7);
	EXPECT_NEAR (p.input.lowpass.coef, 0.21889, 5e-6);
	EXPECT_NEAR (p.input.lowpass.gain, 0.039055, 5e-7);
	EXPECT_NEAR (p.tank.dampingCoef, 0.35750, 5e-6);
	EXPECT_DOUBLE_EQ (p.tank.dampingGain, 1.0 - p.tank.dampingCoef);
}

TEST (PlateEngine, CoefficientsAtTheRangeEnds)
{
	using namespace kaliro::dsp;
	EXPECT_NEAR (decayFor (800.0), 0.1393, 5e-5);
	EXPECT_NEAR (decayFor (6000.0), 0.8612, 5e-5);

	const double (&diffuserMs)[4] = design::kInputDiffuserMs;
	const DiffusionGains none = diffusionGainsFor (0.0, diffuserMs);
	for (const double gain : none.input)
		EXPECT_EQ (gain, 0.0);
	EXPECT_EQ (none.decay1, 0.25);
	EXPECT_EQ (none.decay2, 0.2);
	// Long diffusion times make the gains bind at their bounds; at 1 none binds.
	const DiffusionGains bound = diffusionGainsFor (3.0, diffuserMs);
	EXPECT_EQ (bound.input[0], 0.85);
	EXPECT_EQ (bound.input[1], 0.85);
	EXPECT_EQ (bound.input[2], 0.8);
	EXPECT_EQ (bound.input[3], 0.8);
	const DiffusionGains full = diffusionGainsFor (1.0, diffuserMs);
	EXPECT_LT (full.input[1], 0.85);
	EXPECT_LT (full.input[3], 0.8);

	struct Lowpass
	{
		double hz, coef, gain;
	};
	const Lowpass lowpasses[] = {{16000.0, -0.37003, 0.068502}, {500.0, 0.93118, 0.0034408}};
	for (const Lowpass& c : lowpasses)
	{
		const FirstOrder lowpass = inputLowpassAt (c.hz, 44100.0);
		EXPECT_NEAR (lowpass.coef, c.coef, 5e-6) << c.hz;
		EXPECT_NEAR (lowpass.gain, c.gain, 5e-7) << c.hz;
	}
}

TEST (PlateEngine, CornersAboveNyquistStayStable)
{
	using namespace kaliro::dsp;
	// 16000 Hz at 22050 Hz lies above the Nyquist frequency: the low-pass
	// would grow without bound; so would the 20 and 60 Hz high-passes at
	// rates below 40 and 120 Hz, and the damping alias to a low corner.
	const std::pair<double, double> corners[] = {{16000.0, 22050.0}, {20.0, 30.0}, {60.0, 100.0}, {60.0, 1.0}};
	for (const auto& [hz, rate] : corners)
	{
		const FirstOrder lowpass = inputLowpassAt (hz, rate);
		EXPECT_GT (lowpass.coef, -1.0) << hz << " Hz at " << rate;
		EXPECT_LT (lowpass.coef, 1.0) << hz << " Hz at " << rate;
		EXPECT_NEAR (lowpass.gain, 0.1, 1e-12) << hz << " Hz at " << rate << ": it passes everything";
		const FirstOrder highpass = highpassAt (hz, rate);
		EXPECT_EQ (highpass.gain, 0.0) << hz << " Hz at " << rate << ": it passes nothing";
		EXPECT_EQ (highpass.coef, 0.0) << hz << " Hz at " << rate;
	}
	// At 22050 Hz the lightest damping (20000 Hz) is that at Nyquist, not an
	// alias at 2050 Hz.
	EXPECT_EQ (dampingAt (20000.0, 22050.0).coef, dampingAt (11025.0, 22050.0).coef);
	EXPECT_LT (dampingAt (20000.0, 22050.0).coef, dampingAt (2050.0, 22050.0).coef);
	// Below Nyquist the formula stands as it is.
	const double w = 8000.0 * 6.283185307179586 / 22050.0;
	EXPECT_EQ (inputLowpassAt (8000.0, 22050.0).coef, (1.0 - std::sin (w)) / std::cos (w));
}

TEST (PlateEngine, ParameterMapping)
{
	EngineRig rig (44100.0);
	const PlateState& p = rig.state ();
	// Defaults: 0 dB, 0.5, 10 ms, 1600 ms, 1.0, 7962 Hz, 8000 Hz.
	EXPECT_NEAR (p.levelTarget, 1.0, 1e-12);
	EXPECT_EQ (p.mix, 0.5);
	EXPECT_NEAR (p.predelayMs, 10.0, 1e-4);
	EXPECT_NEAR (p.rvbTimeTarget, 1600.0, 1e-3);
	EXPECT_NEAR (p.diffusionTarget, 1.0, 1e-12);
	EXPECT_NEAR (p.hfDampHz, 7962.0, 0.5);
	EXPECT_NEAR (p.lpCutHz, 8000.0, 1e-6);

	struct Case
	{
		const char* what;
		double ParameterValues::*field;
		double norm;
		double PlateState::*target;
		double low, high;
	};
	const Case cases[] = {
	    {"level 0", &ParameterValues::levelNorm, 0.0, &PlateState::levelTarget, 0.015845, 0.015850},
	    {"level 1", &ParameterValues::levelNorm, 1.0, &PlateState::levelTarget, 3.9810, 3.9811},
	    {"predelay 0", &ParameterValues::predelayNorm, 0.0, &PlateState::predelayMs, 0.0, 0.0},
	    {"predelay above 0", &ParameterValues::predelayNorm, 1e-12, &PlateState::predelayMs, 1.0, 1.0 + 1e-9},
	    {"predelay 1", &ParameterValues::predelayNorm, 1.0, &PlateState::predelayMs, 250.0 - 1e-9, 250.0 + 1e-9},
	    {"diffusion 0", &ParameterValues::diffusionNorm, 0.0, &PlateState::diffusionTarget, 0.0, 0.0},
	    {"diffusion above 0", &ParameterValues::diffusionNorm, 1e-12, &PlateState::diffusionTarget, 0.1, 0.1 + 1e-9},
	    {"rvb time 1", &ParameterValues::rvbTimeNorm, 1.0, &PlateState::rvbTimeTarget, 6000.0 - 1e-6, 6000.0 + 1e-6},
	    {"hf damp 1", &ParameterValues::hfDampNorm, 1.0, &PlateState::hfDampHz, 2000.0 - 1e-9, 2000.0 + 1e-9},
	    {"lp cut 0", &ParameterValues::lpCutNorm, 0.0, &PlateState::lpCutHz, 500.0, 500.0},
	};
	for (const Case& c : cases)
	{
		const ParameterValues saved = rig.values;
		rig.change (c.field, c.norm);
		EXPECT_GE (p.*c.target, c.low) << c.what;
		EXPECT_LE (p.*c.target, c.high) << c.what;
		rig.values = saved;
		rig.engine.applyParameters (saved, false);
	}
}

/** What one pre-delay change sequence did, sample by sample. */
struct Sequence
{
	int fadeOut = 0;
	int hold = 0;
	int fadeIn = 0;
	int lengthSwitch = -1; // the sample at which input.predelaySamples took its new value
	double lastGain = 0.0;
};

Sequence followSequence (EngineRig& rig)
{
	Sequence seen;
	const PlateState& p = rig.state ();
	const int32_t lengthBefore = p.input.predelaySamples;
	for (int sample = 0; sample < 100000; ++sample)
	{
		rig.run (1);
		if (seen.lengthSwitch < 0 && p.input.predelaySamples != lengthBefore)
			seen.lengthSwitch = sample;
		if (p.predelayChangePending && p.predelayGain > 0.0)
			++seen.fadeOut;
		else if (p.predelayGain == 0.0)
			++seen.hold;
		else
			++seen.fadeIn;
		seen.lastGain = p.predelayGain;
		if (!p.predelayChangePending && !p.predelayFadingIn)
			break;
	}
	return seen;
}

TEST (PlateEngine, PredelayChangeSequenceAt44100)
{
	EngineRig rig (44100.0);
	const PlateState& p = rig.state ();
	EXPECT_EQ (p.input.predelaySamples, 441) << "activation sets the length at once";
	const Sequence afterActivation = followSequence (rig);
	EXPECT_EQ (afterActivation.fadeOut, 6615);
	EXPECT_EQ (afterActivation.hold, 11025);
	EXPECT_EQ (afterActivation.fadeIn, 441);
	EXPECT_EQ (afterActivation.lastGain, 1.0);
	EXPECT_EQ (afterActivation.lengthSwitch, -1) << "the length is unchanged";

	// From Idle: the new length is in force from the last sample of the hold.
	rig.change (&ParameterValues::predelayNorm, 0.5);
	const int32_t expectedLength = static_cast<int32_t> (44.1 * std::pow (250.0, 0.5) + 0.5);
	EXPECT_EQ (p.input.predelaySamples, 441) << "not while fading out";
	const Sequence change = followSequence (rig);
	EXPECT_EQ (change.fadeOut, 6615);
	EXPECT_EQ (change.hold, 11025);
	EXPECT_EQ (change.fadeIn, 441);
	EXPECT_EQ (change.lengthSwitch, 6615 + 11025 - 1);
	EXPECT_EQ (p.input.predelaySamples, expectedLength);

	// The same value again starts nothing.
	rig.change (&ParameterValues::predelayNorm, 0.5);
	EXPECT_FALSE (p.predelayChangePending);
}

TEST (PlateEngine, PredelayChangeWhileHoldingTakesTheNewestValue)
{
	EngineRig rig (44100.0);
	followSequence (rig);
	rig.change (&ParameterValues::predelayNorm, 0.3);
	rig.runSilence (8000); // fading out, then holding
	ASSERT_EQ (rig.state ().predelayGain, 0.0);
	rig.change (&ParameterValues::predelayNorm, 0.9);
	const Sequence rest = followSequence (rig);
	EXPECT_EQ (rest.fadeOut, 0);
	EXPECT_EQ (rest.hold, 6615 + 11025 - 8000) << "the hold is not restarted";
	EXPECT_EQ (rig.state ().input.predelaySamples, static_cast<int32_t> (44.1 * std::pow (250.0, 0.9) + 0.5));
}

TEST (PlateEngine, FirstTapArrivalOfAnImpulse)
{
	ParameterValues wetOnly;
	wetOnly.mixNorm = 1.0; // exactly, applied with reset
	EngineRig rig (44100.0, wetOnly);
	rig.runSilence (20000); // past the activation sequence: the input gain is 1
	const PlateState& p = rig.state ();
	ASSERT_EQ (p.predelayGain, 1.0);

	const int32_t arrival = p.input.predelaySamples + p.taps.leftLen[4];
	rig.inL.assign (static_cast<size_t> (arrival + 1), 0.0);
	rig.inR.assign (static_cast<size_t> (arrival + 1), 0.0);
	rig.inL[0] = 1.0;
	rig.run (arrival + 1);
	for (size_t i = 0; i < static_cast<size_t> (arrival); ++i)
	{
		ASSERT_LT (std::fabs (rig.outL[i]), 1e-12) << i;
		ASSERT_LT (std::fabs (rig.outR[i]), 1e-12) << i;
	}
	// The impulse passes the low-pass, the pre-delay and the four diffusers
	// (each answering with −g times its input), enters both halves, whose
	// all-pass answers with −tank.decayDiffusion1 after the damping; the left tap 5
	// subtracts it; mid and side high-passes start from rest.
	const double diffused = p.input.lowpass.gain * p.input.diffusion[0] * p.input.diffusion[1] * p.input.diffusion[2] *
	                        p.input.diffusion[3];
	const double tap = p.tank.decayDiffusion1 * p.tank.dampingGain * diffused;
	const double expectedL = (tap * p.wet.side.gain + tap * p.wet.mid.gain) * 0.5 * p.level;
	const double expectedR = (tap * p.wet.mid.gain - tap * p.wet.side.gain) * 0.5 * p.level;
	const auto at = static_cast<size_t> (arrival);
	EXPECT_NEAR (rig.outL[at], expectedL, std::fabs (expectedL) * 1e-9);
	EXPECT_NEAR (rig.outR[at], expectedR, std::fabs (expectedR) * 1e-9);
}

TEST (PlateEngine, CountersAdvancePerBlock)
{
	EngineRig rig (44100.0);
	const PlateState& p = rig.state ();
	const int32_t length = p.memory.ringLength;
	const int32_t blocks[] = {0, 1, 64, length - 66, 1, 5000, 8192, 333};
	int64_t total = 0;
	for (const int32_t frames : blocks)
	{
		rig.run (frames);
		total += frames;
		EXPECT_EQ (p.memory.writeIndex, total % length) << frames;
		EXPECT_EQ (p.tank.lfoCounter, 2 * total) << frames;
		ASSERT_LT (p.memory.writeIndex, length);
	}
}

TEST (PlateEngine, ModulationCounterWrapsWithoutOverflow)
{
	// The counter counts modulo 2^32 and is read as signed: past 2^31 − 1
	// it goes on from −2^31 (an overflow of a signed addition would be
	// undefined).
	using kaliro::dsp::counterAfter;
	const int32_t max = std::numeric_limits<int32_t>::max ();
	const int32_t min = std::numeric_limits<int32_t>::min ();
	const std::tuple<int32_t, int32_t, int32_t> cases[] = {{0, 1, 1},  {max - 1, 1, max}, {max, 1, min}, {min, 1, min + 1},
	                                                       {-1, 1, 0}, {max - 3, 128, min + 124}};
	for (const auto& [from, steps, to] : cases)
		EXPECT_EQ (counterAfter (from, steps), to) << from << " + " << steps;
}

TEST (PlateEngine, WiderInstructionsGiveTheSameOutput)
{
	// Where the processor has AVX2 the modulation takes four sines at a
	// time; the output is that of the SSE2 code to the bit, in blocks of
	// every size and while the parameters glide.
	using kaliro::dsp::EngineForm;
	if (PlateEngine::widestForm () != EngineForm::avx2)
		GTEST_SKIP () << "the processor has no AVX2";
	for (const double rate : {8000.0, 44100.0, 96000.0})
	{
		EngineRig wide (rate);
		EngineRig baseline (rate);
		baseline.engine.limitForm (EngineForm::sse2);
		ASSERT_EQ (baseline.engine.prepare (rate), PrepareResult::ready);
		baseline.engine.applyParameters (baseline.values, true);
		std::mt19937 random (21);
		const int32_t blocks[] = {1, 2, 3, 4, 5, 7, 64, 100, 512};
		for (int i = 0; i < 200; ++i)
		{
			const int32_t frames = blocks[i % std::size (blocks)];
			if (i % 3 == 0)
			{
				ParameterValues values;
				values.rvbTimeNorm = (i % 7) / 7.0;
				values.diffusionNorm = (i % 5) / 5.0;
				wide.engine.applyParameters (values, false);
				baseline.engine.applyParameters (values, false);
			}
			wide.fillNoise (frames, random);
			baseline.inL = wide.inL;
			baseline.inR = wide.inR;
			wide.run (frames);
			baseline.run (frames);
			ASSERT_EQ (0, std::memcmp (wide.outL.data (), baseline.outL.data (), sizeof (double) * frames)) << rate << " " << i;
			ASSERT_EQ (0, std::memcmp (wide.outR.data (), baseline.outR.data (), sizeof (double) * frames)) << rate << " " << i;
		}
	}
}

TEST (PlateEngine, FastPathStaysWithinTheBoundOfThePerSampleEngine)
{
	// Where the fast path is built, each of its widths against the
	// per-sample engine: blocks of every size, every parameter changed now
	// and then (glides, pre-delay changes, diffusion 0), loud noise in.
	using kaliro::dsp::EngineForm;
	if (PlateEngine::widestForm () == EngineForm::perSample)
		GTEST_SKIP () << "no fast path on this processor";
	std::vector<EngineForm> forms = {EngineForm::sse2};
	if (PlateEngine::widestForm () == EngineForm::avx2)
		forms.push_back (EngineForm::avx2);
	double largest = 0.0;
	for (const EngineForm form : forms)
	{
		for (const double rate : {8000.0, 44100.0, 96000.0, 192000.0})
		{
			EngineRig fast (rate);
			EngineRig perSample (rate);
			fast.engine.limitForm (form);
			perSample.engine.limitForm (EngineForm::perSample);
			for (EngineRig* rig : {&fast, &perSample})
			{
				ASSERT_EQ (rig->engine.prepare (rate), PrepareResult::ready);
				rig->engine.applyParameters (rig->values, true);
			}
			ASSERT_EQ (fast.engine.form (), form);
			std::mt19937 random (34);
			std::uniform_real_distribution<double> unit (0.0, 1.0);
			const int32_t blocks[] = {1, 2, 3, 5, 64, 100, 512, 4096};
			for (int i = 0; i < 240; ++i)
			{
				const int32_t frames = blocks[i % std::size (blocks)];
				if (i % 4 == 1)
				{
					double ParameterValues::*const fields[] = {
					    &ParameterValues::levelNorm,     &ParameterValues::mixNorm,    &ParameterValues::predelayNorm,
					    &ParameterValues::rvbTimeNorm,   &ParameterValues::diffusionNorm, &ParameterValues::hfDampNorm,
					    &ParameterValues::lpCutNorm};
					const auto field = fields[static_cast<size_t> (unit (random) * 7.0)];
					const double value = unit (random) < 0.1 ? 0.0 : unit (random);
					fast.change (field, value);
					perSample.change (field, value);
				}
				fast.fillNoise (frames, random);
				perSample.inL = fast.inL;
				perSample.inR = fast.inR;
				fast.run (frames);
				perSample.run (frames);
				for (int32_t f = 0; f < frames; ++f)
				{
					const auto at = static_cast<size_t> (f);
					const double difference = std::max (std::fabs (fast.outL[at] - perSample.outL[at]),
					                                    std::fabs (fast.outR[at] - perSample.outR[at]));
					ASSERT_LE (difference, 1e-12) << rate << " Hz, block " << i << ", frame " << f;
					largest = std::max (largest, difference);
				}
			}
		}
	}
	std::printf ("largest difference between the fast path and the per-sample engine: %.3g\n", largest);
}

TEST (PlateEngine, ReactivationLeavesNoTrace)
{
	// After processing, a new activation (at the same or another rate)
	// starts from silence: the output equals that of a fresh engine.
	for (const double rate : {44100.0, 96000.0})
	{
		EngineRig used (44100.0);
		std::mt19937 random (9);
		for (int block = 0; block < 12; ++block)
		{
			used.fillNoise (4096, random);
			used.run (4096);
		}
		ASSERT_EQ (used.engine.prepare (rate), PrepareResult::ready);
		used.engine.applyParameters (used.values, true);

		EngineRig fresh (rate);
		for (int block = 0; block < 12; ++block)
		{
			used.fillNoise (4096, random);
			fresh.inL = used.inL;
			fresh.inR = used.inR;
			used.run (4096);
			fresh.run (4096);
			ASSERT_EQ (used.outL, fresh.outL) << rate << " " << block;
			ASSERT_EQ (used.outR, fresh.outR) << rate << " " << block;
		}
	}
}

TEST (PlateEngine, PreparationWithoutMemoryFails)
{
	if (!kaliro::test::allocationFailureAvailable ())
		GTEST_SKIP () << "memory cannot be made to run short here";
	PlateEngine engine;
	{
		kaliro::test::AllocationFailure shortage (17 * 12012 * sizeof (double), 0);
		EXPECT_EQ (engine.prepare (48000.0), PrepareResult::outOfMemory);
		EXPECT_EQ (shortage.refused (), 1);
	}
	EXPECT_FALSE (engine.isPrepared ());
	EXPECT_FALSE (engine.state ().input.predelayRing);
	EXPECT_FALSE (engine.state ().tank.b.diffOutRing);
	std::vector<double> silence (64, 0.0), out (64, 7.0);
	engine.processBlock (silence.data (), silence.data (), out.data (), out.data (), 64);
	EXPECT_EQ (out[0], 7.0) << "an unprepared engine does nothing";

	EXPECT_EQ (engine.prepare (48000.0), PrepareResult::ready) << "with memory it works again";
	EXPECT_TRUE (engine.state ().tank.b.diffOutRing);
}

/** Every distance the engine reads at, in samples. */
std::vector<int32_t> readDistances (const PlateState& p)
{
	// Half A's modulated reads reach farthest: the centre plus the depth, and the sample after.
	const auto modulated = static_cast<int32_t> ((p.tank.a.modCentreMs + p.tank.lfoDepthMs) * p.samplesPerMs) + 1;
	return {p.input.predelaySamples, p.input.diffuserLen[0], p.input.diffuserLen[1], p.input.diffuserLen[2], p.input.diffuserLen[3], p.tank.a.diffLen,
	        p.tank.a.delayLen,   p.tank.a.crossFeedLen, p.tank.b.diffLen, p.tank.b.delayLen, p.tank.b.crossFeedLen, p.taps.leftLen[0],
	        p.taps.leftLen[1],     p.taps.leftLen[2],  p.taps.leftLen[3],  p.taps.leftLen[4],   p.taps.leftLen[5],  p.taps.leftLen[6],
	        p.taps.rightLen[0],    p.taps.rightLen[1], p.taps.rightLen[2], p.taps.rightLen[3],  p.taps.rightLen[4], p.taps.rightLen[5],
	        p.taps.rightLen[6],    modulated};
}

TEST (PlateEngine, PreparesAtEveryUsableSampleRate)
{
	// The validator's rates, rates at which the thousandth of the ring is
	// less than two samples (at 4003.9 Hz 250 ms are 1000.975 samples,
	// rounded up to 1001), and rates far below audio.
	const double usable[] = {1.0, 3.0, 100.0, 1234.5678, 3999.0, 4003.9, 12345.678, 44100.0, 123456.78, 1234567.8};
	for (const double rate : usable)
	{
		ParameterValues longest;
		longest.predelayNorm = 1.0;
		longest.mixNorm = 1.0;
		EngineRig rig (rate, longest);
		ASSERT_TRUE (rig.engine.isPrepared ()) << rate;
		const PlateState& p = rig.state ();
		EXPECT_EQ (p.input.predelaySamples, static_cast<int32_t> (p.samplesPerMs * p.predelayMs + 0.5)) << rate << ": not cut short";
		for (const int32_t distance : readDistances (p))
		{
			EXPECT_GE (distance, 0) << rate;
			EXPECT_LT (distance, p.memory.ringLength) << rate << ": a read at the ring's length finds the newest sample";
		}
		EXPECT_GE (p.holdSamples, 1) << rate;

		std::mt19937 random (8);
		for (int block = 0; block < 8; ++block)
		{
			rig.fillNoise (1024, random);
			rig.run (1024);
			for (size_t i = 0; i < 1024; ++i)
				ASSERT_TRUE (std::isfinite (rig.outL[i]) && std::isfinite (rig.outR[i])) << rate << " " << block;
		}
	}

	const double unusable[] = {0.0,
	                           -44100.0,
	                           std::numeric_limits<double>::quiet_NaN (),
	                           std::numeric_limits<double>::infinity (),
	                           1e12,     // rings longer than a 32-bit index reaches
	                           1e-310};  // no modulation phase at all
	for (const double rate : unusable)
	{
		PlateEngine engine;
		EXPECT_EQ (engine.prepare (rate), PrepareResult::unusableSampleRate) << rate;
		EXPECT_FALSE (engine.isPrepared ()) << rate;
		EXPECT_FALSE (engine.state ().input.predelayRing) << rate;
	}
}

TEST (PlateEngine, LongestPredelayDelaysAtTheValidatorsRates)
{
	// An impulse comes out no earlier than the whole pre-delay later.
	for (const double rate : {1234.5678, 4003.9, 12345.678, 123456.78, 1234567.8})
	{
		ParameterValues longest;
		longest.predelayNorm = 1.0;
		longest.mixNorm = 1.0; // wet only
		EngineRig rig (rate, longest);
		rig.runSilence (static_cast<int32_t> (rate * 0.5)); // past the activation sequence
		ASSERT_EQ (rig.state ().predelayGain, 1.0) << rate;
		const int32_t frames = rig.state ().input.predelaySamples + 64;
		rig.inL.assign (static_cast<size_t> (frames), 0.0);
		rig.inR.assign (static_cast<size_t> (frames), 0.0);
		rig.inL[0] = 1.0;
		rig.run (frames);
		size_t first = 0;
		while (first < rig.outL.size () && std::fabs (rig.outL[first]) + std::fabs (rig.outR[first]) < 1e-9)
			++first;
		EXPECT_GE (first, static_cast<size_t> (rig.state ().input.predelaySamples)) << rate;
	}
}

TEST (PlateEngine, NonFiniteInputStaysOutOfTheNetwork)
{
	struct Case
	{
		const char* what;
		double left, right;
	};
	const double inf = std::numeric_limits<double>::infinity ();
	const Case cases[] = {{"NaN", std::nan (""), 0.3}, {"infinities", inf, -inf}, {"sum overflows", 1e308, 1e308}};
	for (const Case& c : cases)
	{
		// The same input into two engines, except one sample: bad in one,
		// and an input pair that sums to exactly 0 in the other.
		EngineRig bad (44100.0);
		EngineRig clean (44100.0);
		std::mt19937 random (3);
		const int32_t frames = 4096;
		for (int block = 0; block < 12; ++block)
		{
			bad.fillNoise (frames, random);
			clean.inL = bad.inL;
			clean.inR = bad.inR;
			const size_t at = 100;
			if (block == 5)
			{
				bad.inL[at] = c.left;
				bad.inR[at] = c.right;
				clean.inL[at] = -1e-18;
				clean.inR[at] = -1e-18;
			}
			bad.run (frames);
			clean.run (frames);
			for (size_t i = 0; i < static_cast<size_t> (frames); ++i)
			{
				if (block == 5 && i == at)
					continue;
				ASSERT_EQ (bad.outL[i], clean.outL[i]) << c.what << " " << block << ":" << i;
				ASSERT_EQ (bad.outR[i], clean.outR[i]) << c.what << " " << block << ":" << i;
			}
			if (block == 5)
			{
				EXPECT_EQ (std::isfinite (bad.outL[at]), std::isfinite (c.left)) << c.what << ": the dry path carries it";
			}
		}
	}
}

TEST (PlateEngine, OverflowInsideTheNetworkClearsIt)
{
	// Finite input so loud that the network overflows: the engine clears
	// itself at the end of the block and goes on with finite output.
	EngineRig rig (44100.0);
	std::mt19937 random (5);
	for (int block = 0; block < 40; ++block)
	{
		rig.fillNoise (512, random);
		rig.run (512);
	}
	std::fill (rig.inL.begin (), rig.inL.end (), 1.7e308);
	std::fill (rig.inR.begin (), rig.inR.end (), -1e-300);
	rig.run (512);
	EXPECT_EQ (rig.state ().memory.writeIndex, 0) << "cleared";
	EXPECT_EQ (rig.state ().tank.lfoCounter, 0) << "cleared";
	for (int block = 0; block < 200; ++block)
	{
		rig.fillNoise (512, random);
		rig.run (512);
		for (size_t i = 0; i < 512; ++i)
		{
			ASSERT_TRUE (std::isfinite (rig.outL[i])) << block << ":" << i;
			ASSERT_TRUE (std::isfinite (rig.outR[i])) << block << ":" << i;
		}
	}
}

TEST (PlateEngine, HostileValuesTakeTheRangeEndOrTheDefault)
{
	// Stored values may be anything; each law takes its value within [0, 1]
	// and a NaN as the default, so the engine runs exactly as with those.
	const double inf = std::numeric_limits<double>::infinity ();
	const double nan = std::numeric_limits<double>::quiet_NaN ();
	const ParameterValues defaults;
	struct Case
	{
		double hostile;
		double taken; // < 0: the parameter's default
	};
	const Case cases[] = {{1.0005, 1.0}, {1.2, 1.0}, {2.0, 1.0},  {1e300, 1.0}, {inf, 1.0},
	                      {-0.5, 0.0},   {-inf, 0.0}, {nan, -1.0}, {-nan, -1.0}};
	double ParameterValues::*const fields[] = {&ParameterValues::levelNorm,     &ParameterValues::mixNorm,
	                                           &ParameterValues::predelayNorm,  &ParameterValues::rvbTimeNorm,
	                                           &ParameterValues::diffusionNorm, &ParameterValues::hfDampNorm,
	                                           &ParameterValues::lpCutNorm};
	for (double ParameterValues::*const field : fields)
		for (const Case& c : cases)
		{
			// One engine gets the hostile value by a change, then by a reset;
			// the other the value the law takes.
			EngineRig hostile (48000.0);
			EngineRig tamed (48000.0);
			const double taken = c.taken < 0.0 ? defaults.*field : c.taken;
			std::mt19937 random (12);
			for (int step = 0; step < 3; ++step)
			{
				if (step == 1)
				{
					hostile.change (field, c.hostile);
					tamed.change (field, taken);
				}
				if (step == 2)
				{
					hostile.engine.applyParameters (hostile.values, true);
					tamed.engine.applyParameters (tamed.values, true);
				}
				for (int block = 0; block < 6; ++block)
				{
					hostile.fillNoise (2048, random);
					tamed.inL = hostile.inL;
					tamed.inR = hostile.inR;
					hostile.run (2048);
					tamed.run (2048);
					ASSERT_EQ (hostile.outL, tamed.outL) << c.hostile << " field " << (fields[0] == field) << " step " << step;
					ASSERT_EQ (hostile.outR, tamed.outR) << c.hostile << " step " << step;
				}
			}
			const PlateState& p = hostile.state ();
			for (const double smoothed : {p.level, p.mix, p.rvbTime, p.diffusion})
				EXPECT_TRUE (std::isfinite (smoothed)) << c.hostile;
		}
}

/** When the energy decay curve of the wet impulse response has fallen by
    90 dB, in seconds from the impulse, and the fall reached at after. */
struct Decay
{
	double seconds;
	double decibelsAt;
};

Decay measureDecay (double rate, ParameterValues values, double after, double renderSeconds)
{
	values.mixNorm = 1.0; // the reverberation alone: the dry impulse would only shorten it
	EngineRig rig (rate, values);
	rig.runSilence (static_cast<int32_t> (rate * 0.5)); // past the activation sequence
	const auto frames = static_cast<int32_t> (rate * renderSeconds);
	std::vector<double> energy;
	energy.reserve (static_cast<size_t> (frames));
	rig.inL.assign (4096, 0.0);
	rig.inR.assign (4096, 0.0);
	rig.inL[0] = rig.inR[0] = 1.0;
	for (int32_t done = 0; done < frames; done += 4096)
	{
		rig.run (4096);
		rig.inL[0] = rig.inR[0] = 0.0;
		for (size_t i = 0; i < 4096; ++i)
			energy.push_back (rig.outL[i] * rig.outL[i] + rig.outR[i] * rig.outR[i]);
	}
	// Schroeder's integral, from the end.
	std::vector<double> remaining (energy.size () + 1, 0.0);
	for (size_t i = energy.size (); i-- > 0;)
		remaining[i] = remaining[i + 1] + energy[i];
	size_t fallen = 0;
	while (fallen < energy.size () && remaining[fallen] > remaining[0] * 1e-9)
		++fallen;
	const auto at = std::min (static_cast<size_t> (after * rate), energy.size ());
	return {static_cast<double> (fallen) / rate, 10.0 * std::log10 (remaining[at] / remaining[0])};
}

TEST (PlateEngine, TailCoversTheDecayOnTheGrid)
{
	// The reported tail ends after the energy decay curve has fallen by
	// 90 dB, pre-delay included, and not far beyond. Rvb Time × HFDamp ×
	// Diffusion × rates, with the lowest LPCut (the slowest decays),
	// between and on the points of the tail's own fit; a few corners in
	// sanitizer builds.
	struct Case
	{
		double rate, rvbTime, hfDamp, diffusion, lpCut, predelay;
	};
	std::vector<Case> cases;
	if (kaliro::test::sanitizerBuild ())
		cases = {{48000.0, 1.0, 1.0, 1.0, 0.0, 0.0}, {44100.0, 0.0, 0.0, 0.0, 0.0, 1.0}, {96000.0, 0.5, 0.4, 0.7, 1.0, 0.5}};
	else
		for (const double rate : {44100.0, 48000.0, 96000.0})
			for (const double rvbTime : {0.0, 0.5, 0.9, 1.0})
				for (const double hfDamp : {0.0, 0.4, 0.8, 1.0})
					for (const double diffusion : {0.0, 0.7, 0.925, 1.0})
						cases.push_back ({rate, rvbTime, hfDamp, diffusion, 0.0, 0.0});
	cases.push_back ({48000.0, 0.8, 0.9, 0.95, 1.0, 1.0}); // bright, the longest pre-delay
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << c.rate << " Hz, Rvb Time " << c.rvbTime << ", HFDamp " << c.hfDamp
		                                  << ", Diffusion " << c.diffusion << ", LPCut " << c.lpCut << ", Predelay " << c.predelay);
		ParameterValues values;
		values.rvbTimeNorm = c.rvbTime;
		values.hfDampNorm = c.hfDamp;
		values.diffusionNorm = c.diffusion;
		values.lpCutNorm = c.lpCut;
		values.predelayNorm = c.predelay;
		const double tail = PlateEngine::tailSamples (values, c.rate) / c.rate;
		const double predelay = kaliro::dsp::predelayMsFor (c.predelay) * 0.001;
		const double rvbTime = kaliro::dsp::rvbTimeMsFor (c.rvbTime) * 0.001;
		EXPECT_GE (tail, rvbTime + 0.5) << "never shorter than the reverb time and half a second";
		const Decay decay = measureDecay (c.rate, values, tail, tail * 1.3 + 1.0);
		EXPECT_LE (decay.decibelsAt, -90.0) << "reported " << tail << " s, fell by 90 dB at " << decay.seconds << " s";
		EXPECT_LE (tail - predelay, 2.0 * (decay.seconds - predelay)) << "reported " << tail << " s, fell by 90 dB at "
		                                                             << decay.seconds << " s";
	}
}

TEST (PlateEngine, TailOfHostileValues)
{
	// Values outside [0, 1] and NaN report the tail of the values the laws take.
	const double nan = std::numeric_limits<double>::quiet_NaN ();
	ParameterValues hostile;
	hostile.rvbTimeNorm = 7.0;
	hostile.hfDampNorm = -2.0;
	hostile.diffusionNorm = nan;
	hostile.predelayNorm = 1e300;
	ParameterValues taken;
	taken.rvbTimeNorm = 1.0;
	taken.hfDampNorm = 0.0;
	taken.predelayNorm = 1.0;
	EXPECT_EQ (PlateEngine::tailSamples (hostile, 48000.0), PlateEngine::tailSamples (taken, 48000.0));
	EXPECT_TRUE (std::isfinite (PlateEngine::tailSamples (hostile, 48000.0)));
}

TEST (PlateEngine, NoSubnormalAfterALoudBurstAndLongSilence)
{
	// The constant added to every input sample keeps the recursions above
	// the subnormal range however long the silence: a subnormal number
	// costs many times a normal one in every multiplication it meets.
	EngineRig rig (44100.0);
	std::mt19937 random (13);
	rig.runSilence (20000); // the input fades in after activation
	for (int block = 0; block < 20; ++block)
	{
		rig.fillNoise (4410, random);
		for (auto* channel : {&rig.inL, &rig.inR})
			for (double& sample : *channel)
				sample *= 2.0; // full scale
		rig.run (4410);
	}
	rig.runSilence (60 * 44100);

	const PlateState& p = rig.state ();
	const auto subnormal = [] (double value) { return std::fpclassify (value) == FP_SUBNORMAL; };
	const std::pair<const char*, const double*> rings[] = {
	    {"predelay", p.input.predelayRing},        {"diffuser in 1", p.input.diffuserInRing[0]},
	    {"diffuser out 1", p.input.diffuserOutRing[0]}, {"diffuser in 2", p.input.diffuserInRing[1]},
	    {"diffuser out 2", p.input.diffuserOutRing[1]}, {"diffuser in 3", p.input.diffuserInRing[2]},
	    {"diffuser out 3", p.input.diffuserOutRing[2]}, {"diffuser in 4", p.input.diffuserInRing[3]},
	    {"diffuser out 4", p.input.diffuserOutRing[3]}, {"tank mod in A", p.tank.a.modInRing},
	    {"tank mod out A", p.tank.a.modOutRing},  {"tank diff in A", p.tank.a.diffInRing},
	    {"tank diff out A", p.tank.a.diffOutRing}, {"tank mod in B", p.tank.b.modInRing},
	    {"tank mod out B", p.tank.b.modOutRing},  {"tank diff in B", p.tank.b.diffInRing},
	    {"tank diff out B", p.tank.b.diffOutRing}};
	for (const auto& [name, ring] : rings)
	{
		const auto count = std::count_if (ring, ring + p.memory.ringLength, subnormal);
		EXPECT_EQ (count, 0) << name;
	}
	const std::pair<const char*, double> memories[] = {
	    {"input low-pass in", p.input.lowpass.prevIn}, {"input low-pass out", p.input.lowpass.prevOut},
	    {"damping A", p.tank.a.dampingState},              {"damping B", p.tank.b.dampingState},
	    {"cross-feed to A", p.tank.a.crossFeedIn},         {"cross-feed to B", p.tank.b.crossFeedIn},
	    {"interpolator in A", p.tank.a.interpIn},          {"interpolator out A", p.tank.a.interpOut},
	    {"interpolator in B", p.tank.b.interpIn},          {"interpolator out B", p.tank.b.interpOut},
	    {"mid in", p.wet.mid.prevIn},                     {"mid out", p.wet.mid.prevOut},
	    {"side in", p.wet.side.prevIn},                   {"side out", p.wet.side.prevOut}};
	for (const auto& [name, memory] : memories)
		EXPECT_FALSE (subnormal (memory)) << name << " " << memory;
	EXPECT_FALSE (subnormal (rig.outL.back ()) || subnormal (rig.outR.back ()));
}

} // namespace
