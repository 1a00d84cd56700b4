// SPDX-License-Identifier: GPL-3.0-or-later
#include "programmematerial.h"

#include "render/audiofile.h"
#include "render/loudness.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>

extern char** environ;

namespace kaliro {
namespace test {

namespace {

constexpr double kRate = kMaterialSampleRate;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kSeconds = 7.0;

std::size_t frameAt (double seconds) { return static_cast<std::size_t> (std::lround (seconds * kRate)); }

/** Noise in [-1, 1) from a fixed seed (xorshift64*): the same everywhere,
    unlike the standard library's distributions. */
class Noise
{
public:
	explicit Noise (std::uint64_t seed) : state (seed) {}
	double next ()
	{
		state ^= state >> 12;
		state ^= state << 25;
		state ^= state >> 27;
		const std::uint64_t bits = (state * 2685821657736338717ull) >> 11;
		return static_cast<double> (bits) / 4503599627370496.0 - 1.0; // 2^52
	}

private:
	std::uint64_t state;
};

/** One-pole low-pass and its complementary high-pass. */
struct OnePole
{
	double coefficient = 0.0, state = 0.0;
	explicit OnePole (double cornerHz) : coefficient (std::exp (-kTwoPi * cornerHz / kRate)) {}
	double lowpass (double x) { return state = (1.0 - coefficient) * x + coefficient * state; }
	double highpass (double x) { return x - lowpass (x); }
};

double noteHz (int midiNote) { return 440.0 * std::pow (2.0, (midiNote - 69) / 12.0); }

Material silence (const std::string& name, double seconds)
{
	return {name, std::vector<double> (frameAt (seconds)), std::vector<double> (frameAt (seconds)), {}};
}

/** Two sustained chords (G major in a low, open voicing, then C major) of
    plain, organ-like tones, a fundamental and a weak octave, with a slow
    attack and release; the same on both sides, as a mono track sends it.
    Few, steady partials are where a long tail builds up most: each meets
    the tank's response at its own frequency, with no neighbours to average
    it out, and dry and wet can add in phase. */
Material chordPad ()
{
	Material pad = silence ("pad", kSeconds);
	struct Chord
	{
		int notes[3];
		double start, end;
	};
	const Chord chords[] = {{{43, 50, 59}, 0.0, 3.7}, {{48, 55, 64}, 3.4, kSeconds}};
	for (const Chord& chord : chords)
	{
		const std::size_t first = frameAt (chord.start), last = frameAt (chord.end);
		for (int n = 0; n < 3; ++n)
			for (int harmonic = 1; harmonic <= 2; ++harmonic)
			{
				const double step = kTwoPi * noteHz (chord.notes[n]) * harmonic / kRate;
				const double amplitude = harmonic == 1 ? 1.0 : 0.25;
				for (std::size_t i = first; i < last; ++i)
				{
					const double t = static_cast<double> (i - first) / kRate;
					const double left = static_cast<double> (last - i) / kRate;
					const double envelope = std::min ({1.0, t / 0.6, left / 0.8});
					pad.left[i] += envelope * amplitude * std::sin (step * static_cast<double> (i - first) + 0.9 * n);
				}
			}
	}
	pad.right = pad.left;
	return pad;
}

/** Kick, snare and closed hi-hat at 120 beats a minute, hat a little to
    the right. Each hit rings until it has fallen by about 70 dB: a cut
    would be a click. */
Material drumPattern ()
{
	Material drums = silence ("drums", kSeconds);
	Noise noise (0x5eed5eedULL);
	const double step = 0.125; // sixteenth notes at 120 bpm
	const std::size_t steps = static_cast<std::size_t> (kSeconds / step);
	auto add = [&] (std::size_t start, double seconds, double pan, auto&& voice) {
		const std::size_t end = std::min (drums.left.size (), start + frameAt (seconds));
		for (std::size_t i = start; i < end; ++i)
		{
			const double value = voice (static_cast<double> (i - start) / kRate);
			drums.left[i] += value * (1.0 - pan);
			drums.right[i] += value * (1.0 + pan);
		}
	};
	for (std::size_t s = 0; s + 1 < steps; ++s)
	{
		const std::size_t start = frameAt (static_cast<double> (s) * step);
		const std::size_t inBar = s % 16;
		if (inBar == 0 || inBar == 8 || inBar == 10)
		{
			double phase = 0.0;
			add (start, 1.8, 0.0, [&] (double t) {
				phase += kTwoPi * (48.0 + 110.0 * std::exp (-t / 0.035)) / kRate;
				return std::exp (-t / 0.22) * std::sin (phase);
			});
		}
		if (inBar == 4 || inBar == 12)
		{
			OnePole body (900.0);
			double phase = 0.0;
			add (start, 0.9, 0.0, [&] (double t) {
				phase += kTwoPi * 185.0 / kRate;
				return 0.7 * std::exp (-t / 0.11) * body.highpass (noise.next ()) +
				       0.5 * std::exp (-t / 0.05) * std::sin (phase);
			});
		}
		if (inBar % 2 == 0)
		{
			OnePole shine1 (7000.0), shine2 (7000.0);
			add (start, 0.25, 0.35,
			     [&] (double t) { return 0.3 * std::exp (-t / 0.025) * shine2.highpass (shine1.highpass (noise.next ())); });
		}
	}
	return drums;
}

/** A plucked-string line (Karplus-Strong) in A minor pentatonic, with
    rests, each note panned a little to one side. */
Material pluckedNotes ()
{
	Material plucks = silence ("plucks", kSeconds);
	Noise noise (0x9106c4ULL);
	struct Note
	{
		double time;
		int note;
	};
	const Note notes[] = {{0.0, 57},  {0.3, 60},  {0.6, 64},  {0.9, 69},  {1.5, 67},  {1.8, 64},  {2.4, 62},
	                      {2.7, 60},  {3.0, 57},  {3.9, 64},  {4.05, 67}, {4.2, 69},  {4.5, 72},  {5.1, 69},
	                      {5.4, 67},  {5.7, 64},  {6.0, 57}};
	int index = 0;
	for (const Note& note : notes)
	{
		const std::size_t length = static_cast<std::size_t> (std::lround (kRate / noteHz (note.note)));
		std::vector<double> string (length);
		OnePole soften (3000.0);
		for (double& sample : string)
			sample = soften.lowpass (noise.next ());
		const double pan = (index++ % 2 == 0 ? -0.3 : 0.3);
		const std::size_t start = frameAt (note.time);
		const std::size_t end = plucks.left.size ();
		std::size_t position = 0;
		double previous = string[length - 1];
		for (std::size_t i = start; i < end; ++i)
		{
			const double value = string[position];
			// The averaging loss filter: higher partials die first.
			string[position] = 0.996 * 0.5 * (value + previous);
			previous = value;
			position = (position + 1) % length;
			plucks.left[i] += value * (1.0 - pan);
			plucks.right[i] += value * (1.0 + pan);
		}
	}
	return plucks;
}

/** Runs a program found on the PATH, its output into logFile; throws when
    it cannot run or fails. */
void run (const std::vector<std::string>& arguments, const std::string& logFile)
{
	std::vector<std::string> copies = arguments;
	std::vector<char*> argv;
	for (auto& argument : copies)
		argv.push_back (argument.data ());
	argv.push_back (nullptr);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init (&actions);
	posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
	posix_spawn_file_actions_addopen (&actions, 1, logFile.c_str (), O_WRONLY | O_CREAT | O_APPEND, 0644);
	posix_spawn_file_actions_adddup2 (&actions, 1, 2);
	pid_t pid = -1;
	const int error = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data (), environ);
	posix_spawn_file_actions_destroy (&actions);
	int status = 0;
	if (error != 0 || waitpid (pid, &status, 0) != pid || !WIFEXITED (status) || WEXITSTATUS (status) != 0)
		throw std::runtime_error (arguments[0] + " failed (is it installed? scripts/deps.sh installs it); see " +
		                          logFile);
}

/** A voice reading a few sentences, with the pauses of speech. */
Material speech (const std::string& scratchFolder)
{
	const std::string spoken = scratchFolder + "/speech-espeak.wav";
	const std::string resampled = scratchFolder + "/speech-48k.wav";
	const std::string log = scratchFolder + "/speech.log";
	run ({"espeak-ng", "-v", "en-us", "-s", "155", "-w", spoken,
	      "Welcome back. Today we listen to a plate, the classic studio reverb. "
	      "Where does it sit behind a voice?"},
	     log);
	run ({"sox", "-q", spoken, "-r", "48000", "-c", "2", "-e", "floating-point", "-b", "32", resampled, "rate", "-v"},
	     log);
	const render::StereoAudio audio = render::readAudioFile (resampled);
	return {"speech", audio.left, audio.right, {}};
}

/** A short fade at the end: a piece cut off in mid-sound would click. */
void fadeOut (Material& material)
{
	const std::size_t frames = std::min (material.left.size (), frameAt (0.25));
	for (std::size_t i = 0; i < frames; ++i)
	{
		const double gain = 0.5 - 0.5 * std::cos (0.5 * kTwoPi * static_cast<double> (i) / static_cast<double> (frames));
		material.left[material.left.size () - 1 - i] *= gain;
		material.right[material.right.size () - 1 - i] *= gain;
	}
}

void scaleToPeak (Material& material)
{
	double peak = 0.0;
	for (std::size_t i = 0; i < material.left.size (); ++i)
		peak = std::max ({peak, std::abs (material.left[i]), std::abs (material.right[i])});
	if (!(peak > 0.0))
		throw std::runtime_error (material.name + " is silent");
	const double gain = std::pow (10.0, kMaterialPeakDbfs / 20.0) / peak;
	for (std::size_t i = 0; i < material.left.size (); ++i)
	{
		material.left[i] *= gain;
		material.right[i] *= gain;
	}
}

} // namespace

Levels levelsOf (const std::vector<double>& left, const std::vector<double>& right)
{
	render::LoudnessMeter meter (kRate);
	meter.add (left.data (), right.data (), left.size ());
	const std::optional<double> loudness = meter.result ().integratedLufs;
	if (!loudness)
		throw std::runtime_error ("a signal to measure is silent");
	double peak = 0.0;
	for (std::size_t i = 0; i < left.size (); ++i)
		peak = std::max ({peak, std::abs (left[i]), std::abs (right[i])});
	return {*loudness, 20.0 * std::log10 (peak)};
}

std::vector<Material> programmeMaterials (const std::string& scratchFolder)
{
	std::vector<Material> materials = {chordPad (), speech (scratchFolder), drumPattern (), pluckedNotes ()};
	for (Material& material : materials)
	{
		fadeOut (material);
		scaleToPeak (material);
		material.levels = levelsOf (material.left, material.right);
	}
	return materials;
}

} // namespace test
} // namespace kaliro
