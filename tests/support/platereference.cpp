// SPDX-License-Identifier: GPL-3.0-or-later
#include "platereference.h"

#include <algorithm>
#include <cmath>

namespace kaliro {
namespace test {

namespace {
const double kTwoPi = 6.283185307179586;

int32_t plusOne (int32_t value) { return static_cast<int32_t> (static_cast<uint32_t> (value) + 1u); }

void highpass (double hz, double rate, double& coef, double& gain)
{
	const double w = hz * kTwoPi / rate;
	const double a = (1.0 - std::sin (w)) / std::cos (w);
	coef = a;
	gain = (1.0 + a) * 0.5;
}
} // namespace

double ReferencePlate::at (Ring ring, int distance) const
{
	int index = writePos - distance;
	if (index < 0)
		index += ringSize;
	return rings[ring][static_cast<size_t> (index)];
}

void ReferencePlate::put (Ring ring, double value) { rings[ring][static_cast<size_t> (writePos)] = value; }

int ReferencePlate::samples (double ms) const { return static_cast<int> (ms * perMs + 0.5); }

void ReferencePlate::activate (double sampleRate)
{
	rate = sampleRate;
	writePos = 0;
	perMs = rate * 0.001;
	const double radians = kTwoPi / rate;
	const int span = static_cast<int> (perMs * 250.0);
	ringSize = span + static_cast<int> (static_cast<double> (span) * 0.001);
	for (auto& ring : rings)
		ring.assign (static_cast<size_t> (ringSize), 0.0);

	lpIn = lpOut = dampA = dampB = 0.0;
	memInA = memOutA = memInB = memOutB = 0.0;
	midIn = midOut = sideIn = sideOut = 0.0;
	counter = 0;
	phaseStep = radians * 0.4;

	const double diffuserMs[4] = {4.771, 3.595, 12.735, 9.307};
	for (int k = 0; k < 4; ++k)
		diffLen[k] = samples (diffuserMs[k]);
	diffLenA = samples (89.244);
	delayLenA = samples (141.696);
	feedLenA = samples (106.28);
	diffLenB = samples (60.482);
	delayLenB = samples (149.625);
	feedLenB = samples (124.996);
	const double leftMs[7] = {8.938, 99.938, 64.279, 67.068, 66.866, 6.283, 35.819};
	const double rightMs[7] = {11.861, 121.871, 41.262, 89.816, 70.932, 11.256, 4.066};
	for (int k = 0; k < 7; ++k)
	{
		left[k] = samples (leftMs[k]);
		right[k] = samples (rightMs[k]);
	}
	feedToA = feedToB = 0.0;

	lastPredelay = -987654321.0;
	fade = 1.0;
	pending = false;
	rising = false;
	fadeIn = 0.1 / perMs;
	fadeOut = (1.0 / 150.0) / perMs;
	holdLen = static_cast<int> (250.0 * perMs + 0.5);
	hold = holdLen;

	const double k = std::exp ((-2200.0 / 50.0) * (1.0 / rate));
	smoothFb = k;
	smoothIn = 1.0 - k;
	highpass (20.0, rate, midCoef, midGain);
	highpass (60.0, rate, sideCoef, sideGain);
	apply (true);
}

void ReferencePlate::receive (unsigned id, double value)
{
	if (id < 7)
		stored[id] = value;
	else if (id == 7)
		bypassed = value > 0.5;
	apply (false);
}

void ReferencePlate::apply (bool reset)
{
	levelT = std::pow (10.0, 2.4 * stored[0] - 1.8);
	mixT = stored[1];
	predelay = stored[2] == 0.0 ? 0.0 : std::pow (10.0, stored[2] * 2.3979400086720375);
	rvbT = 800.0 * std::pow (10.0, stored[3] * 0.8750612633917001);
	diffT = stored[4] == 0.0 ? 0.0 : 0.1 * std::pow (10.0, stored[4]);
	dampHz = 20000.0 * std::pow (10.0, -stored[5]);
	cutHz = 500.0 * std::pow (10.0, stored[6] * 1.505149978319906);
	if (predelay != lastPredelay)
	{
		lastPredelay = predelay;
		pending = true;
	}
	if (reset)
	{
		inputGain = fade;
		mixS = mixT;
		diffS = diffT;
		rvbS = rvbT;
		levelS = levelT;
	}
	lengthsAndFilters (reset);
}

void ReferencePlate::lengthsAndFilters (bool reset)
{
	if (!pending || reset)
		predelayLen = static_cast<int> (perMs * predelay + 0.5);
	const double w = cutHz * kTwoPi / rate;
	const double a = (1.0 - std::sin (w)) / std::cos (w);
	lpCoef = a;
	lpGain = (1.0 - a) * 0.5 * 0.1;
	// The damping corner is never taken beyond the Nyquist frequency.
	const double q = std::cos (std::min (dampHz, rate * 0.5) * kTwoPi / rate);
	const double b = 2.0 - q;
	const double p = b - std::sqrt (b * b - 1.0);
	dampCoef = p;
	dampGain = 1.0 - p;
}

double ReferencePlate::modulated (Ring ring, double phase, double centreMs, double& memory) const
{
	const double distance = (std::sin (phase) * 0.3 + centreMs) * perMs;
	const int whole = static_cast<int> (distance);
	const double eta = (static_cast<double> (whole) - distance) + 1.0;
	const double out = (at (ring, whole) - memory) * eta + at (ring, whole + 1);
	memory = out;
	return out;
}

void ReferencePlate::tick (double inL, double inR, double& outL, double& outR)
{
	// Input section.
	const double gain = inputGain;
	const double s = (inL + inR) * gain;
	const double y = (s + lpIn) * lpGain + lpCoef * lpOut;
	lpIn = s;
	lpOut = y;
	put (Predelay, y * gain);
	double x = at (Predelay, predelayLen);

	const Ring inputs[4] = {Diff1In, Diff2In, Diff3In, Diff4In};
	const Ring outputs[4] = {Diff1Out, Diff2Out, Diff3Out, Diff4Out};
	double fromIn[4];
	double fromOut[4];
	for (int k = 0; k < 4; ++k)
	{
		fromIn[k] = at (inputs[k], diffLen[k]);
		fromOut[k] = at (outputs[k], diffLen[k]);
	}
	double stageIn[4];
	double stageOut[4];
	for (int k = 0; k < 4; ++k)
	{
		stageIn[k] = x;
		stageOut[k] = (fromOut[k] - x) * inDiff[k] + fromIn[k];
		x = stageOut[k];
	}
	for (int k = 0; k < 4; ++k)
	{
		put (inputs[k], stageIn[k]);
		put (outputs[k], stageOut[k]);
	}
	const double d = x;

	// Tank.
	const double xA = d + feedToA;
	const double phase = static_cast<double> (counter) * phaseStep;
	const double aA = modulated (ModInA, phase, 30.51, memInA);
	const double bA = modulated (ModOutA, phase, 30.51, memOutA);
	const double yA = ((bA - xA) * tankDiff1 + aA) * dampGain + dampCoef * dampA;
	dampA = yA;
	const double tA = at (ModOutA, delayLenA);
	const double cA = at (DiffInA, diffLenA);
	const double eA = at (DiffOutA, diffLenA);
	const double uA = (eA - tA) * tankDiff2 + cA;

	const double phaseB = phase + 1.570796326794897;
	const double xB = d + feedToB;
	const double aB = modulated (ModInB, phaseB, 22.58, memInB);
	const double bB = modulated (ModOutB, phaseB, 22.58, memOutB);
	const double yB = ((bB - xB) * tankDiff1 + aB) * dampGain + dampCoef * dampB;
	dampB = yB;
	const double tB = at (ModOutB, delayLenB);
	const double cB = at (DiffInB, diffLenB);
	const double eB = at (DiffOutB, diffLenB);
	const double uB = (eB - tB) * tankDiff2 + cB;

	put (ModInA, xA);
	put (ModOutA, yA);
	put (DiffInA, tA);
	put (DiffOutA, uA);
	put (ModInB, xB);
	put (ModOutB, yB);
	put (DiffInB, tB);
	put (DiffOutB, uB);
	counter = plusOne (counter);
	feedToB = at (ModOutA, feedLenA) * decayGain;
	feedToA = at (ModOutB, feedLenB) * decayGain;

	const double l[7] = {at (DiffInA, left[0]), at (DiffInA, left[1]), at (DiffOutA, left[2]),
	                     at (DiffOutA, left[3]), at (ModOutB, left[4]), at (DiffInB, left[5]),
	                     at (DiffOutB, left[6])};
	const double r[7] = {at (DiffInB, right[0]), at (DiffInB, right[1]), at (DiffOutB, right[2]),
	                     at (DiffOutB, right[3]), at (ModOutA, right[4]), at (DiffInA, right[5]),
	                     at (DiffOutA, right[6])};
	double tapL = l[1] + l[0];
	tapL = tapL - l[2];
	tapL = tapL + l[3];
	tapL = tapL - l[4];
	tapL = tapL - l[5];
	tapL = tapL - l[6];
	double tapR = r[1] + r[0];
	tapR = tapR - r[2];
	tapR = tapR + r[3];
	tapR = tapR - r[4];
	tapR = tapR - r[5];
	tapR = tapR - r[6];

	// Mid and side high-passes.
	const double sum = tapR + tapL;
	const double diff = tapL - tapR;
	const double mid = (sum - midIn) * midGain + midCoef * midOut;
	midIn = sum;
	midOut = mid;
	const double side = (diff - sideIn) * sideGain + sideCoef * sideOut;
	sideIn = diff;
	sideOut = side;
	const double wetL = (side + mid) * 0.5;
	const double wetR = (mid - side) * 0.5;

	outL = wetL * mixS + inL * dry;
	outR = wetR * mixS + inR * dry;
}

void ReferencePlate::block (const double* inL, const double* inR, double* outL, double* outR, int frames)
{
	if (bypassed)
	{
		for (int i = 0; i < frames; ++i)
		{
			outL[i] = inL[i];
			outR[i] = inR[i];
		}
		return;
	}
	const double diffuserMs[4] = {4.771, 3.595, 12.735, 9.307};
	const double bound[4] = {0.85, 0.85, 0.8, 0.8};
	for (int i = 0; i < frames; ++i)
	{
		const double l = inL[i];
		const double r = inR[i];

		mixS = smoothIn * mixT + smoothFb * mixS;
		diffS = smoothIn * diffT + smoothFb * diffS;
		rvbS = smoothIn * rvbT + smoothFb * rvbS;
		levelS = smoothIn * levelT + smoothFb * levelS;

		const double dryL = l + 1e-18;
		const double dryR = r + 1e-18;

		dry = 1.0 - mixS;
		const double u = std::pow (rvbS, 0.91666557);
		decayGain = (1.0073923 * u - 392.625881435907) / (u + 37.553229);
		for (int k = 0; k < 4; ++k)
		{
			inDiff[k] = std::pow (10.0, -3.0 * diffuserMs[k] * ((1.0 / 150.0) / diffS));
			if (!(inDiff[k] <= bound[k]))
				inDiff[k] = bound[k];
		}
		tankDiff1 = 0.25 * std::pow (10.0, diffS * 0.4471580313422192);
		tankDiff2 = 0.2 * std::pow (10.0, diffS * 0.3979400086720376);

		if (pending)
		{
			rising = false;
			fade = fade - fadeOut;
			if (!(fade > 0.0))
			{
				fade = 0.0;
				hold = hold - 1;
				if (hold == 0)
				{
					hold = holdLen;
					pending = false;
					rising = true;
					lengthsAndFilters (false);
				}
			}
		}
		else if (rising)
		{
			fade = fade + fadeIn;
			if (fade > 1.0)
			{
				fade = 1.0;
				rising = false;
			}
		}
		inputGain = fade;

		double mixedL = 0.0;
		double mixedR = 0.0;
		tick (dryL, dryR, mixedL, mixedR);
		outL[i] = mixedL * levelS;
		outR[i] = mixedR * levelS;

		writePos = writePos + 1;
		if (writePos == ringSize)
			writePos = 0;
		counter = plusOne (counter);
	}
}

} // namespace test
} // namespace kaliro
