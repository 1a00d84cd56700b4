// SPDX-License-Identifier: GPL-3.0-or-later
// The design's table against the design's own figures, written out here
// once: every delay, tap, modulation, diffusion and filter constant, and
// the parameters' ranges, defaults, units and laws. Everything else reads
// the table.
#include "design.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace design = kaliro::dsp::design;

namespace {

TEST (Design, DelayAndTapTimes)
{
	EXPECT_EQ (design::kRingSpanMs, 250.0);
	EXPECT_EQ (design::kRingSpanExtra, 0.001);

	const double diffusers[4] = {4.771, 3.595, 12.735, 9.307};
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ (design::kInputDiffuserMs[i], diffusers[i]) << "input diffuser " << i + 1;

	struct Half
	{
		const design::TankHalfTimes& times;
		double centre, diffuser, delay, crossFeed;
	};
	const Half halves[] = {{design::kTankHalfA, 30.51, 89.244, 141.696, 106.28},
	                       {design::kTankHalfB, 22.58, 60.482, 149.625, 124.996}};
	for (const Half& half : halves)
	{
		EXPECT_EQ (half.times.modulationCentreMs, half.centre);
		EXPECT_EQ (half.times.diffuserMs, half.diffuser);
		EXPECT_EQ (half.times.delayMs, half.delay);
		EXPECT_EQ (half.times.crossFeedMs, half.crossFeed);
	}

	using design::TapRing;
	const design::Tap left[7] = {{TapRing::diffuserInA, 8.938, +1},    {TapRing::diffuserInA, 99.938, +1},
	                             {TapRing::diffuserOutA, 64.279, -1},  {TapRing::diffuserOutA, 67.068, +1},
	                             {TapRing::modulatedOutB, 66.866, -1}, {TapRing::diffuserInB, 6.283, -1},
	                             {TapRing::diffuserOutB, 35.819, -1}};
	const design::Tap right[7] = {{TapRing::diffuserInB, 11.861, +1},   {TapRing::diffuserInB, 121.871, +1},
	                              {TapRing::diffuserOutB, 41.262, -1},  {TapRing::diffuserOutB, 89.816, +1},
	                              {TapRing::modulatedOutA, 70.932, -1}, {TapRing::diffuserInA, 11.256, -1},
	                              {TapRing::diffuserOutA, 4.066, -1}};
	for (int k = 0; k < 7; ++k)
	{
		EXPECT_EQ (design::kLeftTaps[k].ring, left[k].ring) << "left tap " << k + 1;
		EXPECT_EQ (design::kLeftTaps[k].ms, left[k].ms) << "left tap " << k + 1;
		EXPECT_EQ (design::kLeftTaps[k].sign, left[k].sign) << "left tap " << k + 1;
		EXPECT_EQ (design::kRightTaps[k].ring, right[k].ring) << "right tap " << k + 1;
		EXPECT_EQ (design::kRightTaps[k].ms, right[k].ms) << "right tap " << k + 1;
		EXPECT_EQ (design::kRightTaps[k].sign, right[k].sign) << "right tap " << k + 1;
	}
}

TEST (Design, ModulationDiffusionAndFilters)
{
	EXPECT_EQ (design::kTwoPi, 6.283185307179586);
	EXPECT_EQ (design::kModulationDepthMs, 0.3);
	EXPECT_EQ (design::kModulationHzPerCount, 0.4);
	EXPECT_EQ (design::kHalfBPhaseLead, 1.570796326794897);

	EXPECT_EQ (design::kInputLowpassGain, 0.1);
	const double bounds[4] = {0.85, 0.85, 0.8, 0.8};
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ (design::kInputDiffusionBound[i], bounds[i]) << "input diffuser " << i + 1;
	EXPECT_EQ (design::kDiffusionEchoDecades, -3.0);
	EXPECT_EQ (design::kDiffusionEchoMs, 150.0);
	EXPECT_EQ (design::kModulatedAllpassGain.atZero, 0.25);
	EXPECT_EQ (design::kModulatedAllpassGain.log10Base, 0.4471580313422192);
	EXPECT_EQ (design::kTankDiffuserGain.atZero, 0.2);
	EXPECT_EQ (design::kTankDiffuserGain.log10Base, 0.3979400086720376);
	// The logarithms are those of 2.8 and 2.5.
	EXPECT_NEAR (design::kModulatedAllpassGain.log10Base, std::log10 (2.8), 1e-16);
	EXPECT_NEAR (design::kTankDiffuserGain.log10Base, std::log10 (2.5), 1e-16);

	EXPECT_EQ (design::kDecay.exponent, 0.91666557);
	EXPECT_EQ (design::kDecay.slope, 1.0073923);
	EXPECT_EQ (design::kDecay.offset, 392.625881435907);
	EXPECT_EQ (design::kDecay.pole, 37.553229);

	EXPECT_EQ (design::kMidHighpassHz, 20.0);
	EXPECT_EQ (design::kSideHighpassHz, 60.0);
	EXPECT_EQ (design::kInputOffset, 1e-18);

	EXPECT_EQ (design::kSmoothingMs, 50.0);
	EXPECT_EQ (design::kSmoothingTimeConstants, 2200.0);
	EXPECT_EQ (design::kPredelayFadeOutMs, 150.0);
	EXPECT_EQ (design::kPredelayHoldMs, 250.0);
	EXPECT_EQ (design::kPredelayFadeInMs, 10.0);
	EXPECT_EQ (design::kNoPredelaySeen, -987654321.0);
}

TEST (Design, Parameters)
{
	using design::Scale;
	struct Row
	{
		const char* title;
		const char* units;
		Scale scale;
		double minimum, maximum, defaultPlain;
		int decimals;
		double defaultNormalized;
	};
	const Row rows[design::kParameterCount] = {
	    {"Level", "dB", Scale::linear, -36.0, 12.0, 0.0, 2, 0.75},
	    {"Mix", "%", Scale::linear, 0.0, 100.0, 50.0, 0, 0.5},
	    {"Predelay", "ms", Scale::exponential, 1.0, 250.0, 10.0, 1, 0.417025},
	    {"Rvb Time", "s", Scale::exponential, 0.8, 6.0, 1.6, 2, 0.34401},
	    {"Diffusion", "%", Scale::linear, 0.0, 100.0, 100.0, 0, 1.0},
	    {"HFDamp", "%", Scale::linear, 0.0, 100.0, 40.0, 0, 0.4},
	    {"LPCut", "Hz", Scale::exponential, 500.0, 16000.0, 8000.0, 0, 0.8},
	    {"Bypass", "", Scale::toggle, 0.0, 1.0, 0.0, 0, 0.0},
	};
	for (int id = 0; id < design::kParameterCount; ++id)
	{
		const design::ParameterDesign& p = design::kParameters[id];
		const Row& expected = rows[id];
		SCOPED_TRACE (expected.title);
		EXPECT_STREQ (p.title, expected.title);
		EXPECT_STREQ (p.units, expected.units);
		EXPECT_EQ (p.scale, expected.scale);
		EXPECT_EQ (p.minimum, expected.minimum);
		EXPECT_EQ (p.maximum, expected.maximum);
		EXPECT_EQ (p.defaultPlain, expected.defaultPlain);
		EXPECT_EQ (p.decimals, expected.decimals);
		EXPECT_EQ (p.defaultNormalized, expected.defaultNormalized);
	}

	// The engine's laws: 10^(2.4x − 1.8); x; 250^x (0 at 0); 800 × 7.5^x;
	// 0.1 × 10^x (0 at 0); 20000 × 10^(−x); 500 × 32^x, the powers taken as
	// powers of ten of x times the base's logarithm.
	struct Law
	{
		design::EngineLaw law;
		double logOfBase; // what decadesPerUnit stands for
	};
	const Law laws[] = {
	    {{true, 1.0, 2.4, -1.8, false}, 2.4},
	    {{false, 1.0, 0.0, 0.0, false}, 0.0},
	    {{true, 1.0, 2.3979400086720375, 0.0, true}, std::log10 (250.0)},
	    {{true, 800.0, 0.8750612633917001, 0.0, false}, std::log10 (7.5)},
	    {{true, 0.1, 1.0, 0.0, true}, 1.0},
	    {{true, 20000.0, -1.0, 0.0, false}, -1.0},
	    {{true, 500.0, 1.505149978319906, 0.0, false}, std::log10 (32.0)},
	};
	for (int id = 0; id < design::kBypass; ++id)
	{
		const design::EngineLaw& law = design::kParameters[id].law;
		const design::EngineLaw& expected = laws[id].law;
		SCOPED_TRACE (design::kParameters[id].title);
		EXPECT_EQ (law.power, expected.power);
		EXPECT_EQ (law.scale, expected.scale);
		EXPECT_EQ (law.decadesPerUnit, expected.decadesPerUnit);
		EXPECT_EQ (law.decadesAtZero, expected.decadesAtZero);
		EXPECT_EQ (law.zeroAtZero, expected.zeroAtZero);
		EXPECT_NEAR (law.decadesPerUnit, laws[id].logOfBase, 1e-15);
	}
}

} // namespace
