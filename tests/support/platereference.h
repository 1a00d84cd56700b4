// SPDX-License-Identifier: GPL-3.0-or-later
// A plain, slow evaluation of the plate's formulas, written straight from
// their description, step by step, to check the plug-in's output sample for
// sample. It keeps its own memory and shares no code with the plug-in.
#pragma once

#include <cstdint>
#include <vector>

namespace kaliro {
namespace test {

class ReferencePlate
{
public:
	/** Stored normalized values, ids 0..6, at their defaults. */
	double stored[7] = {0.75, 0.5, 0.417025, 0.34401, 1.0, 0.4, 0.8};
	bool bypassed = false;

	/** Activation at sampleRate (smoothing 50 ms, corners 20 and 60 Hz). */
	void activate (double sampleRate);
	/** One parameter queue's last point, as process takes it. */
	void receive (unsigned id, double value);
	/** One block: the engine, or the copy of the input when bypassed. */
	void block (const double* inL, const double* inR, double* outL, double* outR, int frames);

	// Readable for the tests.
	int ringSize = 0;
	int writePos = 0;
	int32_t counter = 0;
	double inputGain = 0.0;

private:
	enum Ring
	{
		Predelay,
		Diff1In, Diff1Out, Diff2In, Diff2Out, Diff3In, Diff3Out, Diff4In, Diff4Out,
		ModInA, ModOutA, DiffInA, DiffOutA,
		ModInB, ModOutB, DiffInB, DiffOutB,
		RingCount
	};

	double at (Ring ring, int distance) const;
	void put (Ring ring, double value);
	int samples (double ms) const;
	void apply (bool reset);
	void lengthsAndFilters (bool reset);
	double modulated (Ring ring, double phase, double centreMs, double& memory) const;
	void tick (double inL, double inR, double& outL, double& outR);

	std::vector<double> rings[RingCount];
	double rate = 44100.0;
	double perMs = 44.1;

	// Targets, smoothed values, coefficients.
	double levelT = 0, mixT = 0, predelay = 0, rvbT = 0, diffT = 0, dampHz = 0, cutHz = 0;
	double levelS = 0, mixS = 0, rvbS = 0, diffS = 0;
	double smoothIn = 0, smoothFb = 0;
	double lpGain = 0, lpCoef = 0, dampGain = 0, dampCoef = 0;
	double midGain = 0, midCoef = 0, sideGain = 0, sideCoef = 0;
	double dry = 0, decayGain = 0, inDiff[4] = {}, tankDiff1 = 0, tankDiff2 = 0;
	double phaseStep = 0;

	// Lengths.
	int predelayLen = 0, diffLen[4] = {};
	int diffLenA = 0, delayLenA = 0, feedLenA = 0, diffLenB = 0, delayLenB = 0, feedLenB = 0;
	int left[7] = {}, right[7] = {};

	// Pre-delay change sequence.
	double lastPredelay = 0, fade = 0, fadeIn = 0, fadeOut = 0;
	bool pending = false, rising = false;
	int hold = 0, holdLen = 0;

	// Signal memories.
	double lpIn = 0, lpOut = 0, dampA = 0, dampB = 0;
	double memInA = 0, memOutA = 0, memInB = 0, memOutB = 0;
	double feedToA = 0, feedToB = 0;
	double midIn = 0, midOut = 0, sideIn = 0, sideOut = 0;
};

} // namespace test
} // namespace kaliro
