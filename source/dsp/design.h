// SPDX-License-Identifier: GPL-3.0-or-later
// The plate's design in one table: the delay and tap times, the modulation,
// the diffusion and its bounds, the filters' constants, the timing of the
// parameters' glides and of a pre-delay change, and the parameters' ranges,
// defaults, units and laws. Plain data, read by the engine (which sizes and
// tunes itself from it), by the controller (which registers the parameters
// from it) and by a test that holds it against the design's own figures.
// Times are in milliseconds; the engine turns them into samples on
// activation, as trunc(ms × samples per ms + 0.5).
#pragma once

#include <cstdint>

namespace kaliro {
namespace dsp {
namespace design {

/** 2π, as the design writes it. */
constexpr double kTwoPi = 6.283185307179586;

//--- Delay memory -------------------------------------------------------------
/** Every ring spans this much, plus a thousandth of it (room for the
    longest pre-delay rounded up). */
constexpr double kRingSpanMs = 250.0;
constexpr double kRingSpanExtra = 0.001;

//--- Input section ------------------------------------------------------------
/** The input low-pass's gain at 0 Hz. */
constexpr double kInputLowpassGain = 0.1;
/** The four input diffusers in series: their delays, and the most each
    all-pass gain may be. */
constexpr double kInputDiffuserMs[4] = {4.771, 3.595, 12.735, 9.307};
constexpr double kInputDiffusionBound[4] = {0.85, 0.85, 0.8, 0.8};
/** An input diffuser's echoes fall by three decades (60 dB) in this many ms
    times the diffusion amount: its gain is 10^(−3 × delay / (150 × diffusion)). */
constexpr double kDiffusionEchoDecades = -3.0;
constexpr double kDiffusionEchoMs = 150.0;

//--- Tank ---------------------------------------------------------------------
/** One tank half: its modulated all-pass (the centre of its modulated
    distance; its output ring doubles as the half's delay line), the tank
    diffuser's delay, the long delay from the modulated all-pass's output to
    the tank diffuser's input, and the cross-feed's delay from the same
    output to the other half's input. */
struct TankHalfTimes
{
	double modulationCentreMs;
	double diffuserMs;
	double delayMs;
	double crossFeedMs;
};
constexpr TankHalfTimes kTankHalfA {30.51, 89.244, 141.696, 106.28};
constexpr TankHalfTimes kTankHalfB {22.58, 60.482, 149.625, 124.996};

/** The modulated distances swing this far around their centres, by a sine
    whose phase steps by 2π × 0.4 Hz / sample rate per count of the tick
    counter; the counter moves by two counts per sample, so the sine runs
    at 0.8 Hz. Half B's phase runs a quarter period ahead of half A's. */
constexpr double kModulationDepthMs = 0.3;
constexpr double kModulationHzPerCount = 0.4;
constexpr double kHalfBPhaseLead = 1.570796326794897;

/** The all-pass gains inside the tank, from the diffusion amount d: the
    modulated all-passes 0.25 × 2.8^d, the tank diffusers 0.2 × 2.5^d, each
    taken as 10^(d × log10 of its base). */
struct DiffusionPower
{
	double atZero;
	double log10Base;
};
constexpr DiffusionPower kModulatedAllpassGain {0.25, 0.4471580313422192}; // log10 2.8
constexpr DiffusionPower kTankDiffuserGain {0.2, 0.3979400086720376};      // log10 2.5

/** The cross-feed gain from the reverb time t in ms:
    (slope × u − offset) / (u + pole) with u = t^exponent. */
struct DecayFit
{
	double exponent;
	double slope;
	double offset;
	double pole;
};
constexpr DecayFit kDecay {0.91666557, 1.0073923, 392.625881435907, 37.553229};

//--- Output taps and the wet pair ---------------------------------------------
/** The rings the output taps read. */
enum class TapRing : uint8_t
{
	diffuserInA,   // half A's long delay, the tank diffuser's input
	diffuserOutA,  // half A's tank diffuser output
	modulatedOutA, // half A's modulated all-pass output
	diffuserInB,
	diffuserOutB,
	modulatedOutB,
};

/** One output tap: a ring read at a distance, added or subtracted. */
struct Tap
{
	TapRing ring;
	double ms;
	int sign;
};

/** Each side sums its taps from left to right, starting with tap 2 plus tap 1. */
constexpr Tap kLeftTaps[7] = {
    {TapRing::diffuserInA, 8.938, +1},   {TapRing::diffuserInA, 99.938, +1},  {TapRing::diffuserOutA, 64.279, -1},
    {TapRing::diffuserOutA, 67.068, +1}, {TapRing::modulatedOutB, 66.866, -1}, {TapRing::diffuserInB, 6.283, -1},
    {TapRing::diffuserOutB, 35.819, -1},
};
constexpr Tap kRightTaps[7] = {
    {TapRing::diffuserInB, 11.861, +1},  {TapRing::diffuserInB, 121.871, +1},  {TapRing::diffuserOutB, 41.262, -1},
    {TapRing::diffuserOutB, 89.816, +1}, {TapRing::modulatedOutA, 70.932, -1}, {TapRing::diffuserInA, 11.256, -1},
    {TapRing::diffuserOutA, 4.066, -1},
};

/** The wet pair's sum (mid) and difference (side) are high-passed at these
    corners: low frequencies leave the stereo difference more than the
    common part. */
constexpr double kMidHighpassHz = 20.0;
constexpr double kSideHighpassHz = 60.0;

/** Added to every input sample, dry path included: it keeps the recursions
    out of subnormal numbers however long the silence. */
constexpr double kInputOffset = 1e-18;

//--- Parameter application ----------------------------------------------------
/** The glides: a one-pole smoother per value that takes about this long from
    10 % to 90 % of a step; its feedback is exp(−2200 / smoothing ms / rate),
    2200 being ln 9 ≈ 2.2 time constants per smoothing time, per second. */
constexpr double kSmoothingMs = 50.0;
constexpr double kSmoothingTimeConstants = 2200.0;

/** A pre-delay change fades the reverberation's input out, holds it silent
    (the new length taken at the end of the hold) and fades it back in. */
constexpr double kPredelayFadeOutMs = 150.0;
constexpr double kPredelayHoldMs = 250.0;
constexpr double kPredelayFadeInMs = 10.0;
/** The pre-delay last seen after activation: no mapped pre-delay equals it,
    so the first application always starts a change. */
constexpr double kNoPredelaySeen = -987654321.0;

//--- Parameters ---------------------------------------------------------------
/** How the controller shows a parameter between its limits. */
enum class Scale
{
	linear,
	exponential, // equal steps multiply the value by equal factors
	toggle,      // off and on
};

/** How the engine takes a normalized value x: x itself, or
    scale × 10^(x × decadesPerUnit + decadesAtZero), and exactly 0 for x = 0
    where zeroAtZero says so. */
struct EngineLaw
{
	bool power;
	double scale;
	double decadesPerUnit;
	double decadesAtZero;
	bool zeroAtZero;
};

/** One parameter: what the controller shows (title, units, scale, plain
    limits and default, decimals), where the processor starts (a normalized
    value) and how the engine maps it (into engineUnits). The two sides do
    not need to agree: each keeps its own law. */
struct ParameterDesign
{
	const char* title;
	const char* units;
	Scale scale;
	double minimum;
	double maximum;
	double defaultPlain;
	int32_t decimals;
	double defaultNormalized;
	EngineLaw law;
	const char* engineUnits;
};

/** The parameters in identifier order (a parameter's index is its id). */
enum ParameterIndex
{
	kLevel,
	kMix,
	kPredelay,
	kRvbTime,
	kDiffusion,
	kHFDamp,
	kLPCut,
	kBypass,
	kParameterCount
};

constexpr ParameterDesign kParameters[kParameterCount] = {
    // Level: 10^(2.4x − 1.8), that is 48x − 36 dB.
    {"Level", "dB", Scale::linear, -36.0, 12.0, 0.0, 2, 0.75, {true, 1.0, 2.4, -1.8, false}, "gain"},
    {"Mix", "%", Scale::linear, 0.0, 100.0, 50.0, 0, 0.5, {false, 1.0, 0.0, 0.0, false}, "wet share"},
    // Predelay: 250^x, as 10^(x × log10 250); 0 at 0.
    {"Predelay", "ms", Scale::exponential, 1.0, 250.0, 10.0, 1, 0.417025, {true, 1.0, 2.3979400086720375, 0.0, true},
     "ms"},
    // Rvb Time: 800 × 7.5^x, as 800 × 10^(x × log10 7.5).
    {"Rvb Time", "s", Scale::exponential, 0.8, 6.0, 1.6, 2, 0.34401, {true, 800.0, 0.8750612633917001, 0.0, false},
     "ms"},
    // Diffusion: 0.1 × 10^x; 0 at 0.
    {"Diffusion", "%", Scale::linear, 0.0, 100.0, 100.0, 0, 1.0, {true, 0.1, 1.0, 0.0, true}, "amount"},
    // HFDamp: the damping's corner, 20000 × 10^(−x).
    {"HFDamp", "%", Scale::linear, 0.0, 100.0, 40.0, 0, 0.4, {true, 20000.0, -1.0, 0.0, false}, "Hz"},
    // LPCut: 500 × 32^x, as 500 × 10^(x × log10 32).
    {"LPCut", "Hz", Scale::exponential, 500.0, 16000.0, 8000.0, 0, 0.8, {true, 500.0, 1.505149978319906, 0.0, false},
     "Hz"},
    {"Bypass", "", Scale::toggle, 0.0, 1.0, 0.0, 0, 0.0, {false, 1.0, 0.0, 0.0, false}, ""},
};

} // namespace design
} // namespace dsp
} // namespace kaliro
