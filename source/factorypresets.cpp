// SPDX-License-Identifier: GPL-3.0-or-later
// Each preset earns its place: every two differ clearly in decay time,
// onset or brightness of their impulse responses. Level matches each insert
// preset to its input on programme material (a sustained pad, speech,
// drums, plucked notes): never more than 1 LU louder, on average within
// 1 LU, its peaks never more than 1 dB above the input's. A sustained pad
// of few partials sets the limit: there dry and wet add in phase, so the
// presets keep Level low and Mix modest. "Default" holds the processor's
// initial values and the send preset has no dry signal: both stay at 0 dB.
// tests/presets checks all of it and writes the README's tables.
#include "factorypresets.h"

#include "dsp/design.h"

namespace Steinberg {
namespace Vst {

namespace {

/** Where the processor starts: the design's normalized defaults. */
PresetValues designDefaults ()
{
	PresetValues values {};
	for (int32 id = 0; id < kPresetParameterCount; ++id)
		values[static_cast<size_t> (id)] = kaliro::dsp::design::kParameters[id].defaultNormalized;
	return values;
}

} // namespace

const std::vector<FactoryPreset>& factoryPresets ()
{
	// Normalized values, as the state stores them; the comments give what the
	// editor shows: Level, Mix, Predelay, Rvb Time, Diffusion, HFDamp, LPCut.
	static const std::vector<FactoryPreset> presets = {
	    {"Default", "Where the plug-in starts: a medium plate, half wet", designDefaults ()}, // 0 dB, 50 %, 10 ms, 1.6 s, 100 %, 40 %, 8000 Hz
	    {"Vocal Plate", "A bright plate behind a little pre-delay, for a lead vocal",
	     {0.791667, 0.220000, 0.668098, 0.311980, 0.800000, 0.250000, 0.891886}}, // +2 dB, 22 %, 40 ms, 1.5 s, 80 %, 25 %, 11000 Hz
	    {"Snare Plate", "A tight, dense plate that thickens a snare or a clap",
	     {0.796875, 0.280000, 0.251074, 0.158049, 1.000000, 0.350000, 0.833985}}, // +2.25 dB, 28 %, 4 ms, 1.1 s, 100 %, 35 %, 9000 Hz
	    {"Dark Long Plate", "A long, dark plate for slow songs and sparse arrangements",
	     {0.770833, 0.140000, 0.582975, 0.857223, 1.000000, 0.800000, 0.516993}}, // +1 dB, 14 %, 25 ms, 4.5 s, 100 %, 80 %, 3000 Hz
	    {"Subtle Ambience", "A little air around a dry track, felt more than heard",
	     {0.770833, 0.120000, 0.324508, 0.000000, 0.600000, 0.450000, 0.761471}}, // +1 dB, 12 %, 6 ms, 0.8 s, 60 %, 45 %, 7000 Hz
	    {"Big Ballad Plate", "A long plate after a generous pre-delay, for a ballad vocal or a solo piano",
	     {0.791667, 0.220000, 0.741533, 0.688020, 1.000000, 0.400000, 0.817493}}, // +2 dB, 22 %, 60 ms, 3.2 s, 100 %, 40 %, 8500 Hz
	    {"Acoustic Guitar", "A bright, medium plate for strummed or picked acoustic guitar",
	     {0.791667, 0.240000, 0.542562, 0.429300, 0.850000, 0.200000, 0.940088}}, // +2 dB, 24 %, 20 ms, 1.9 s, 85 %, 20 %, 13000 Hz
	    {"Electric Guitar", "A darker, rounder plate for clean electric guitar and leads",
	     {0.776042, 0.180000, 0.689430, 0.584969, 1.000000, 0.550000, 0.664386}}, // +1.25 dB, 18 %, 45 ms, 2.6 s, 100 %, 55 %, 5000 Hz
	    {"Piano Plate", "An even, smooth, mellow plate for piano and keys",
	     {0.781250, 0.220000, 0.490459, 0.502059, 1.000000, 0.500000, 0.761471}}, // +1.5 dB, 22 %, 15 ms, 2.2 s, 100 %, 50 %, 7000 Hz
	    {"Ambient Swell", "A very long, soft tail after a long pre-delay, for pads, drones and ambient textures",
	     {0.770833, 0.180000, 0.814967, 1.000000, 1.000000, 0.600000, 0.664386}}, // +1 dB, 18 %, 90 ms, 6 s, 100 %, 60 %, 5000 Hz
	    {"Drum Room", "A short, dense, darker plate for a drum bus or overheads",
	     {0.776042, 0.150000, 0.125537, 0.058456, 1.000000, 0.550000, 0.740088}}, // +1.25 dB, 15 %, 2 ms, 0.9 s, 100 %, 55 %, 6500 Hz
	    {"Percussion Plate", "A very short, bright plate for percussion, hi-hats and fast drum parts",
	     {0.796875, 0.250000, 0.125537, 0.000000, 0.600000, 0.050000, 1.000000}}, // +2.25 dB, 25 %, 2 ms, 0.8 s, 60 %, 5 %, 16000 Hz
	    {"Slap Plate", "A sparse plate after a long pre-delay, for rockabilly vocals and guitar",
	     {0.802083, 0.250000, 0.851311, 0.110747, 0.300000, 0.300000, 0.761471}}, // +2.5 dB, 25 %, 110 ms, 1 s, 30 %, 30 %, 7000 Hz
	    {"Strings and Pads", "A smooth, long bloom that carries strings and pads",
	     {0.776042, 0.200000, 0.668098, 0.846070, 1.000000, 0.600000, 0.716993}}, // +1.25 dB, 20 %, 40 ms, 4.4 s, 100 %, 60 %, 6000 Hz
	    {"Send Plate (All Wet)", "Reverb only, for a send or aux track; the dry signal stays on its own track",
	     {0.750000, 1.000000, 0.708512, 0.454757, 1.000000, 0.400000, 0.800000}}, // 0 dB, 100 %, 50 ms, 2 s, 100 %, 40 %, 8000 Hz
	    {"Spoken Word", "A short, dark touch of plate that keeps dialogue, voice-over and podcasts clear",
	     {0.770833, 0.100000, 0.615996, 0.000000, 0.500000, 0.700000, 0.600000}}, // +1 dB, 10 %, 30 ms, 0.8 s, 50 %, 70 %, 4000 Hz
	    {"Brass Plate", "A bright, ringing plate for horns and brass sections",
	     {0.791667, 0.220000, 0.582975, 0.584969, 0.900000, 0.100000, 0.961471}}, // +2 dB, 22 %, 25 ms, 2.6 s, 90 %, 10 %, 14000 Hz
	};
	return presets;
}

} // namespace Vst
} // namespace Steinberg
