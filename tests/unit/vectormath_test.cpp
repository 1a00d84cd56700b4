// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's own sine and powers against the C library's, over every
// argument the engine can give them and at the ends of their ranges.
#include "coefficients.h"
#include "x86/fastkernel.h"

#include <gtest/gtest.h>

#include <emmintrin.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

using namespace kaliro::dsp;
namespace design = kaliro::dsp::design;

namespace {

// The fast path's maths one value at a time, as its callers take them: the
// C library outside the ranges.
double sine (double x)
{
	const __m128d pair = _mm_set1_pd (x);
	return withinSineRange<PairLanes> (pair) ? _mm_cvtsd_f64 (sineOfLanes<PairLanes> (pair)) : std::sin (x);
}

double tenTo (double y)
{
	if (!(std::fabs (y) <= kTenPowerLimit))
		return std::pow (10.0, y);
	return _mm_cvtsd_f64 (tenToTheLanes<PairLanes> (_mm_set1_pd (y)));
}

/** 10^y of each of count values (count even), two at a time. */
void tenToEach (const double* y, double* result, int count)
{
	for (int i = 0; i < count; i += 2)
	{
		int32_t outside[2];
		const int32_t outsideCount = tenToEachInLanes<PairLanes> (y + i, result + i, 2, outside);
		for (int32_t j = 0; j < outsideCount; ++j)
			result[i + outside[j]] = std::pow (10.0, y[i + outside[j]]);
	}
}

/** x^p of both lanes, each x positive, finite and normal, with
    |p × ln x| ≤ kExponentLimit. */
__m128d powerOfPair (__m128d x, double p)
{
	__m128d logHigh;
	__m128d logLow;
	logarithmOfPair (x, logHigh, logLow);
	return powerFromLogarithm (logHigh, logLow, p);
}

constexpr double kRelative = 1e-15;

// The Windows build's C library reduces a sine's argument by a π of 66 bits
// (the x87 instruction's), so that its sine is off by about 1.3e-21 × |x|,
// and its powers of ten lose relative accuracy with the size of the
// exponent: there ours is compared with it within those errors too.
#ifdef _WIN32
constexpr double kLibrarySineError = 2e-21;   // × |x|
constexpr double kLibraryPowerError = 2.6e-16; // × |y|, relative
#else
constexpr double kLibrarySineError = 0.0;
constexpr double kLibraryPowerError = 0.0;
#endif

void expectClose (double value, double expected, const char* what, double argument, double allowance = 0.0)
{
	if (!std::isfinite (expected))
	{
		EXPECT_TRUE (std::isnan (expected) ? std::isnan (value) : value == expected) << what << " " << argument;
		return;
	}
	EXPECT_LE (std::fabs (value - expected), kRelative * std::fabs (expected) + allowance) << what << " " << argument;
}

void expectSine (double x)
{
	expectClose (sine (x), std::sin (x), "sin", x, std::isfinite (x) ? kLibrarySineError * std::fabs (x) : 0.0);
}

void expectTenTo (double y)
{
	const double expected = std::pow (10.0, y);
	expectClose (tenTo (y), expected, "10^", y,
	             std::isfinite (y) && std::isfinite (expected) ? kLibraryPowerError * std::fabs (y) * expected : 0.0);
}

TEST (VectorMath, SineOverEveryModulationPhase)
{
	// The phases are the counter (every 32-bit value) times the step of a
	// 0.4 Hz sine, for half A and, a quarter period on, half B.
	const double rates[] = {8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0};
	std::mt19937 random (15);
	std::uniform_int_distribution<int32_t> counters (std::numeric_limits<int32_t>::min (),
	                                                 std::numeric_limits<int32_t>::max ());
	for (const double rate : rates)
	{
		const double step = 6.283185307179586 / rate * 0.4;
		std::vector<int32_t> cases = {0, 1, -1, 2, std::numeric_limits<int32_t>::max (),
		                              std::numeric_limits<int32_t>::min (), std::numeric_limits<int32_t>::max () - 1};
		for (int i = 0; i < 200000; ++i)
			cases.push_back (counters (random));
		for (const int32_t counter : cases)
		{
			const double phase = static_cast<double> (counter) * step;
			expectSine (phase);
			expectSine (phase + design::kHalfBPhaseLead);
		}
	}
}

TEST (VectorMath, SineAtTheEndsOfItsRange)
{
	// Near multiples of π/2, where the reduction cancels most bits, at the
	// limit of the exact reduction and beyond it (the C library's).
	const double cases[] = {0.0,
	                        -0.0,
	                        1e-300,
	                        1.5707963267948966,
	                        3.141592653589793,
	                        6.283185307179586,
	                        355.0,
	                        103993.0,
	                        kSineReductionLimit,
	                        -kSineReductionLimit,
	                        std::nextafter (kSineReductionLimit, 1e9),
	                        1e9,
	                        -5.4e9,
	                        std::numeric_limits<double>::infinity (),
	                        std::numeric_limits<double>::quiet_NaN ()};
	for (const double x : cases)
		expectSine (x);
	// Every lane of a pair is reduced on its own.
	const __m128d pair = sineOfLanes<PairLanes> (_mm_set_pd (-823549.0, 0.5));
	expectClose (_mm_cvtsd_f64 (pair), std::sin (0.5), "sin lane 0", 0.5, kLibrarySineError * 0.5);
	expectClose (_mm_cvtsd_f64 (_mm_unpackhi_pd (pair, pair)), std::sin (-823549.0), "sin lane 1", -823549.0,
	             kLibrarySineError * 823549.0);
}

// The modulated reads of both halves for 64 ticks from a counter, as the
// engine takes them ahead: every read marked settled must be the one the C
// library's sine gives, to the bit (within that library's error on
// Windows); the others are taken with it.
void expectModulatedDistances (double rate, int32_t counter, bool quads, int64_t& reads, int64_t& unsettled)
{
	const double step = 6.283185307179586 / rate * 0.4;
	const double depth = design::kModulationDepthMs;
	const double centreA = design::kTankHalfA.modulationCentreMs;
	const double centreB = design::kTankHalfB.modulationCentreMs;
	const ModulationShape shape {counter, step, depth, centreA, centreB, rate * 0.001};
	alignas (32) int32_t whole[128];
	alignas (32) double eta[128];
	uint8_t settled[64];
	if (quads)
		modulatedDistancesInQuads (shape, 64, whole, eta, settled);
	else
		modulatedDistances<PairLanes> (shape, 64, whole, eta, settled);
	const int width = quads ? 4 : 2;
	for (int32_t tick = 0; tick < 64; ++tick)
		for (int half = 0; half < 2; ++half)
		{
			++reads;
			if (((settled[tick / width] >> (half * width + tick % width)) & 1) == 0)
			{
				++unsettled;
				continue;
			}
			const auto at = static_cast<int32_t> (static_cast<uint32_t> (counter) + 2u * static_cast<uint32_t> (tick));
			const double phase = static_cast<double> (at) * step;
			const double distance = half == 0 ? (std::sin (phase) * depth + centreA) * (rate * 0.001)
			                                  : (std::sin (phase + design::kHalfBPhaseLead) * depth + centreB) * (rate * 0.001);
			if (kLibrarySineError > 0.0)
			{
				// Ours is nearer the true sine than that library's, as far
				// as its error.
				const double ours = static_cast<double> (whole[2 * tick + half]) + (1.0 - eta[2 * tick + half]);
				const double allowance = kLibrarySineError * std::fabs (phase) * 0.3 * (rate * 0.001) + 1e-12;
				ASSERT_NEAR (ours, distance, allowance) << rate << " " << counter << " " << tick << " " << half;
				continue;
			}
			const auto wholeSamples = static_cast<int32_t> (distance);
			ASSERT_EQ (whole[2 * tick + half], wholeSamples) << rate << " " << counter << " " << tick << " " << half;
			ASSERT_EQ (eta[2 * tick + half], (static_cast<double> (wholeSamples) - distance) + 1.0)
			    << rate << " " << counter << " " << tick << " " << half;
		}
}

TEST (VectorMath, ModulatedDistancesAreTheCLibrarys)
{
	// Runs from counters all over their range and at its ends, near the
	// phases of zero (where the sines of a run are not taken from its first
	// phase), at rates whose runs span little and much of a period.
	const int32_t most = std::numeric_limits<int32_t>::max ();
	const int32_t least = std::numeric_limits<int32_t>::min ();
	std::vector<int32_t> counters = {0, 128, -128, -256, 2, -2, most - 127, most - 128, least, least + 128};
	std::mt19937 random (18);
	std::uniform_int_distribution<int32_t> anywhere (least, most - 127);
	for (int i = 0; i < 1500; ++i)
		counters.push_back (anywhere (random));
	for (const bool quads : {false, true})
	{
		if (quads && !processorHasAvx2 ())
			continue;
		for (const double rate : {8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0})
		{
			int64_t reads = 0;
			int64_t unsettled = 0;
			for (const int32_t counter : counters)
			{
				expectModulatedDistances (rate, counter, quads, reads, unsettled);
				if (HasFatalFailure ())
					return;
			}
			// The C library's sine is the exception, not the rule.
			EXPECT_LT (unsettled, reads / 10) << rate << (quads ? " quads" : " pairs");
		}
	}
}

TEST (VectorMath, PowersOfTenOfTheDiffusionCoefficients)
{
	// The exponents the diffusion gains take, diffusion from its smallest
	// values to 1, and the ends of the range and beyond (the C library's).
	const double (&diffuserMs)[4] = design::kInputDiffuserMs;
	std::mt19937 random (16);
	std::uniform_real_distribution<double> diffusion (0.0, 1.0);
	for (int i = 0; i < 100000; ++i)
	{
		const double amount = i < 1000 ? std::ldexp (1.0, -i % 60) : diffusion (random);
		for (const double ms : diffuserMs)
		{
			const double y = -3.0 * ms * ((1.0 / 150.0) / amount);
			expectTenTo (y);
		}
		expectTenTo (amount * design::kModulatedAllpassGain.log10Base);
	}
	const double ends[] = {0.0, -0.0, 1e-300, kTenPowerLimit, -kTenPowerLimit, std::nextafter (-kTenPowerLimit, -1e9),
	                       -320.0, -400.0, 308.0, 400.0, -std::numeric_limits<double>::infinity (),
	                       std::numeric_limits<double>::quiet_NaN ()};
	for (const double y : ends)
		expectTenTo (y);

	double values[4] = {-1.5, 2.0, -1000.0, 0.25};
	double powers[4];
	tenToEach (values, powers, 4);
	for (int i = 0; i < 4; ++i)
		expectClose (powers[i], std::pow (10.0, values[i]), "10^ each", values[i],
		             kLibraryPowerError * std::fabs (values[i]) * std::pow (10.0, values[i]));
}

TEST (VectorMath, PowerOfTheReverbTime)
{
	// Reverb times in ms as the smoothing reaches them, and all of the
	// numbers the pairs take, up to their ends.
	std::mt19937 random (17);
	std::uniform_real_distribution<double> time (800.0, 6000.0);
	std::uniform_real_distribution<double> magnitude (-690.0, 690.0);
	std::vector<double> cases = {800.0, 6000.0, 1.0, 1e-300, 1e300, 2.2250738585072014e-308 * 4.5e7};
	for (int i = 0; i < 200000; ++i)
		cases.push_back (i % 2 == 0 ? time (random) : std::exp (magnitude (random)));
	for (size_t i = 0; i + 1 < cases.size (); i += 2)
	{
		alignas (16) double powers[2];
		const double exponent = design::kDecay.exponent;
		_mm_store_pd (powers, powerOfPair (_mm_set_pd (cases[i + 1], cases[i]), exponent));
		expectClose (powers[0], std::pow (cases[i], exponent), "x^p", cases[i]);
		expectClose (powers[1], std::pow (cases[i + 1], exponent), "x^p", cases[i + 1]);
	}
}

TEST (VectorMath, DecayOfEachReverbTime)
{
	// Pairs, a single one left over, and times outside the pairs' range.
	using kaliro::dsp::decayFor;
	const double times[] = {800.0, 6000.0, 1600.0, 1e-310, std::numeric_limits<double>::infinity (), 2345.678, 0.0};
	double decays[7];
	kaliro::dsp::decayForEach (times, decays, 7);
	for (int i = 0; i < 7; ++i)
		expectClose (decays[i], decayFor (times[i]), "decay", times[i]);
}

} // namespace
