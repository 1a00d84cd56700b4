// SPDX-License-Identifier: GPL-3.0-or-later
// Values checked with kaliro-render's measurements of the impulse response
// (decay time, onset, brightness); the README lists them. Level brings the
// energy of each insert preset (dry plus reverberation, for noise) to within
// 1 dB below the input's, so that presets compare at the same loudness and
// the dry peaks stay below the input's; the send preset stays at 0 dB.
#include "factorypresets.h"

namespace Steinberg {
namespace Vst {

const std::vector<FactoryPreset>& factoryPresets ()
{
	// Normalized values, as the state stores them; the comments give what the
	// editor shows: Level, Mix, Predelay, Rvb Time, Diffusion, HFDamp, LPCut.
	static const std::vector<FactoryPreset> presets = {
	    {"Vocal Plate", "A short, bright plate that sits behind a lead vocal",
	     {0.781250, 0.220000, 0.643914, 0.311980, 0.800000, 0.250000, 0.891886}}, // +1.5 dB, 22 %, 35 ms, 1.5 s, 80 %, 25 %, 11000 Hz
	    {"Snare Plate", "A tight, dense plate that thickens a snare or a clap",
	     {0.802083, 0.280000, 0.251074, 0.158049, 1.000000, 0.350000, 0.833985}}, // +2.5 dB, 28 %, 4 ms, 1.1 s, 100 %, 35 %, 9000 Hz
	    {"Dark Long Plate", "A long, warm plate for slow songs and sparse arrangements",
	     {0.802083, 0.300000, 0.582975, 0.857223, 1.000000, 0.800000, 0.516993}}, // +2.5 dB, 30 %, 25 ms, 4.5 s, 100 %, 80 %, 3000 Hz
	    {"Subtle Ambience", "A little air around a dry track, felt more than heard",
	     {0.760417, 0.120000, 0.324508, 0.000000, 0.600000, 0.450000, 0.761471}}, // +0.5 dB, 12 %, 6 ms, 0.8 s, 60 %, 45 %, 7000 Hz
	    {"Big Ballad Plate", "A lush, long plate for a ballad vocal or a solo piano",
	     {0.802083, 0.320000, 0.741533, 0.688020, 1.000000, 0.400000, 0.817493}}, // +2.5 dB, 32 %, 60 ms, 3.2 s, 100 %, 40 %, 8500 Hz
	    {"Acoustic Guitar", "Body and sparkle for strummed or picked acoustic guitar",
	     {0.791667, 0.240000, 0.523480, 0.402466, 0.850000, 0.350000, 0.833985}}, // +2.0 dB, 24 %, 18 ms, 1.8 s, 85 %, 35 %, 9000 Hz
	    {"Electric Guitar", "A wide, rounder plate for clean electric guitar and leads",
	     {0.812500, 0.340000, 0.689430, 0.584969, 1.000000, 0.500000, 0.716993}}, // +3.0 dB, 34 %, 45 ms, 2.6 s, 100 %, 50 %, 6000 Hz
	    {"Piano Plate", "An even, smooth plate for piano and keys",
	     {0.791667, 0.260000, 0.542562, 0.502059, 1.000000, 0.450000, 0.800000}}, // +2.0 dB, 26 %, 20 ms, 2.2 s, 100 %, 45 %, 8000 Hz
	    {"Ambient Swell", "A very long, soft tail for pads, drones and ambient textures",
	     {0.864583, 0.550000, 0.814967, 1.000000, 1.000000, 0.600000, 0.664386}}, // +5.5 dB, 55 %, 90 ms, 6 s, 100 %, 60 %, 5000 Hz
	    {"Drum Room", "A short, dense space for a drum bus or overheads",
	     {0.770833, 0.150000, 0.125537, 0.058456, 1.000000, 0.550000, 0.740088}}, // +1.0 dB, 15 %, 2 ms, 0.9 s, 100 %, 55 %, 6500 Hz
	    {"Slap Plate", "A sparse plate after a long pre-delay, for rockabilly vocals and guitar",
	     {0.791667, 0.250000, 0.851311, 0.110747, 0.300000, 0.300000, 0.761471}}, // +2.0 dB, 25 %, 110 ms, 1 s, 30 %, 30 %, 7000 Hz
	    {"Strings and Pads", "A smooth, long bloom that carries strings and pads",
	     {0.812500, 0.350000, 0.668098, 0.773310, 1.000000, 0.550000, 0.761471}}, // +3.0 dB, 35 %, 40 ms, 3.8 s, 100 %, 55 %, 7000 Hz
	    {"Send Plate (All Wet)", "Reverb only, for a send or aux track; the dry signal stays on its own track",
	     {0.750000, 1.000000, 0.542562, 0.454757, 1.000000, 0.400000, 0.800000}}, // 0 dB, 100 %, 20 ms, 2 s, 100 %, 40 %, 8000 Hz
	    {"Spoken Word", "Just enough room for dialogue, voice-over and podcasts",
	     {0.760417, 0.100000, 0.417025, 0.000000, 0.500000, 0.600000, 0.664386}}, // +0.5 dB, 10 %, 10 ms, 0.8 s, 50 %, 60 %, 5000 Hz
	    {"Brass Plate", "A bright, ringing plate for horns and brass sections",
	     {0.791667, 0.260000, 0.582975, 0.454757, 0.900000, 0.150000, 0.940088}}, // +2.0 dB, 26 %, 25 ms, 2 s, 90 %, 15 %, 13000 Hz
	};
	return presets;
}

} // namespace Vst
} // namespace Steinberg
