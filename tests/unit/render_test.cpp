// SPDX-License-Identifier: GPL-3.0-or-later
// The renderer's own pieces: automation files and their delivery by block,
// the decay-time measurements, loudness, the spectrogram, output formats,
// options, rounding with dither, and the outputs that keep half-written
// files out of sight.
#include "common/error.h"
#include "render/audiofile.h"
#include "render/automation.h"
#include "render/decay.h"
#include "render/dither.h"
#include "render/loudness.h"
#include "render/options.h"
#include "render/outputfile.h"
#include "render/progress.h"
#include "render/spectrogram.h"
#include "scratchfolder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace kaliro::render;
using kaliro::tools::Error;
using kaliro::tools::UsageError;
namespace fs = std::filesystem;

namespace {

std::string errorOf (const std::function<void ()>& action)
{
	try
	{
		action ();
	}
	catch (const Error& error)
	{
		return error.what ();
	}
	return "(no error)";
}

TEST (Automation, TextAndJsonGiveTheSamePoints)
{
	const std::string text = "parameter, time, value, ramp\n"
	                         "# comment\n"
	                         "Mix, 0.0, 20\n"
	                         "\n"
	                         "  \"Rvb Time\" , 0:02.5 , 4.5 s  , ramp # comment\n"
	                         "\"Say \"\"On\"\", #1\", 3s, On, step\n";
	const std::string json = R"([
	  {"parameter": "Mix", "time": 0.0, "value": 20},
	  {"parameter": "Rvb Time", "time": "2.5s", "value": "4.5 s", "ramp": true},
	  {"value": "On", "time": 3, "parameter": "Say \"On\", #1", "ramp": false}
	])";
	for (const auto& source : {text, json})
	{
		const auto entries = parseAutomation (source, "points");
		ASSERT_EQ (entries.size (), 3u) << source;
		EXPECT_EQ (entries[0].parameter, "Mix");
		EXPECT_EQ (entries[0].seconds, 0.0);
		EXPECT_EQ (entries[0].value, "20");
		EXPECT_FALSE (entries[0].ramp);
		EXPECT_EQ (entries[1].parameter, "Rvb Time");
		EXPECT_EQ (entries[1].seconds, 2.5);
		EXPECT_EQ (entries[1].value, "4.5 s");
		EXPECT_TRUE (entries[1].ramp);
		EXPECT_EQ (entries[2].parameter, "Say \"On\", #1");
		EXPECT_EQ (entries[2].seconds, 3.0);
		EXPECT_EQ (entries[2].value, "On");
		EXPECT_FALSE (entries[2].ramp);
	}
	EXPECT_EQ (parseAutomation (text, "points")[1].line, 5);
	EXPECT_EQ (parseAutomation (json, "points")[1].line, 3);
	EXPECT_EQ (parseAutomation (R"([{"parameter": "Mix", "time": 1, "value": 0.1}])", "p")[0].value, "0.1");
	EXPECT_EQ (parseAutomation (R"([{"parameter": "B\u00e9\ud83d\ude00", "time": 1, "value": true}])", "p")[0].parameter,
	           "B\xC3\xA9\xF0\x9F\x98\x80");
	EXPECT_TRUE (parseAutomation ("[]", "p").empty ());
	EXPECT_TRUE (parseAutomation ("# nothing yet\n", "p").empty ());
}

TEST (Automation, TimesAsPeopleWriteThem)
{
	const struct
	{
		const char* text;
		double seconds; // below 0: refused
	} cases[] = {
	    {"1.5", 1.5},       {"1.5s", 1.5},    {"1.5 S", 1.5},     {"1500 ms", 1.5},  {"0:01.5", 1.5},
	    {"2:03", 123.0},    {"1:00:01.5", 3601.5}, {"0", 0.0},    {"2e1", 20.0},     {"1:60", -1},
	    {"1:60:00", -1},    {"1:2:3:4", -1},  {"0x10", -1},       {"inf", -1},       {"nan", -1},
	    {"1.5 min", -1},    {"", -1},         {"-0:01", -1},      {"1,5", -1},       {":30", -1},
	};
	for (const auto& c : cases)
	{
		double seconds = -1.0;
		const bool read = parseTime (c.text, seconds);
		EXPECT_EQ (read, c.seconds >= 0.0) << c.text;
		if (read && c.seconds >= 0.0)
		{
			EXPECT_DOUBLE_EQ (seconds, c.seconds) << c.text;
		}
	}
}

TEST (Automation, MistakesAreReportedWithTheirLine)
{
	const struct
	{
		const char* text;
		const char* message;
	} cases[] = {
	    {"Mix, 0, 20\nMix 1 30\n", "f:2: expected PARAMETER, TIME, VALUE or PARAMETER, TIME, VALUE, ramp"},
	    {"Mix, 0, 20, 4\n", "f:1: expected PARAMETER, TIME, VALUE or PARAMETER, TIME, VALUE, ramp, not \"4\""},
	    {"Mix, soon, 20\n", "f:1: time \"soon\" is not a time (seconds, \"1.5s\" or \"0:01.5\")"},
	    {"Mix, 1, \n", "f:1: expected PARAMETER, TIME, VALUE or PARAMETER, TIME, VALUE, ramp"},
	    {"Mix, -0.5, 20\n", "f:1: time -0.5 is before the start"},
	    {"\"Mix, 1, 20\n", "f:1: a quote is not closed"},
	    {"\"Mix\" x, 1, 20\n", "f:1: text after a closing quote"},
	    {"[{\"parameter\": \"Mix\", \"time\": 0}]", "f:1: a point needs \"parameter\", \"time\" and \"value\""},
	    {"[{\"parameter\": \"Mix\",\n \"tme\": 0, \"value\": 1}]", "f:2: unknown key \"tme\" (parameter, time, value, ramp)"},
	    {"[{\"parameter\": \"Mix\", \"time\": [0], \"value\": 1}]", "f:1: \"time\" has the wrong type"},
	    {"[{\"parameter\": \"Mix\", \"time\": 0, \"time\": 1, \"value\": 1}]", "f:1: \"time\" is given twice"},
	    {"[{\"parameter\": \"Mix\", \"time\": 0, \"value\": 1, \"ramp\": 1}]", "f:1: \"ramp\" has the wrong type"},
	    {"[{\"parameter\": \"Mix\", \"time\": 0, \"value\": 1}\n\n", "f:3: expected ',' or ']'"},
	    {"{\"parameter\": \"Mix\", \"time\": 0, \"value\": 1}",
	     "f:1: expected an array of points [{\"parameter\": ..., \"time\": ..., \"value\": ...}, ...]"},
	    {"[{\"parameter\": \"Mix\", \"time\": 0, \"value\": 1}] x", "f:1: unexpected text after the end"},
	    {"[[{\"parameter\": \"Mix\"}]]", "f:1: expected a point {\"parameter\": ..., \"time\": ..., \"value\": ...}"},
	    {"[{\"parameter\": \"M\\x\"}]", "f:1: unknown escape in a string"},
	    {"[{\"parameter\": \"\\ud800\"}]", "f:1: a \\u escape of half a character"},
	    {"[{\"parameter\": \"M\tx\"}]", "f:1: control character inside a string"},
	};
	for (const auto& c : cases)
		EXPECT_EQ (errorOf ([&] { parseAutomation (c.text, "f"); }), c.message) << c.text;
}

TEST (Automation, HostileFilesAreRefusedWithinBounds)
{
	// Nesting, length and size: each refused at once, in one short line.
	const std::string deep = std::string (50000, '[') + std::string (50000, ']');
	const std::string longLine = "Mix, 1, " + std::string (5000, '7') + "\n";
	const std::string longString = "[{\"parameter\": \"" + std::string (2000, 'x') + "\"}]";
	std::string tooMany;
	for (size_t i = 0; i <= kMaxAutomationPoints; ++i)
		tooMany += "M,1,2\n";
	const struct
	{
		const std::string& text;
		const char* message;
	} cases[] = {
	    {deep, "f:1: expected a point"},
	    {longLine, "f:1: the line is longer than 4096 characters"},
	    {longString, "f:1: a string longer than 1024 characters"},
	    {tooMany, "f:500001: more than 500000 points"},
	};
	for (const auto& c : cases)
	{
		const std::string message = errorOf ([&] { parseAutomation (c.text, "f"); });
		EXPECT_EQ (message.rfind (c.message, 0), 0u) << message;
		EXPECT_LT (message.size (), 200u);
	}

	kaliro::test::ScratchFolder scratch;
	const std::string big = scratch.path () + "/big.txt";
	std::ofstream (big) << "Mix, 0, 20\n";
	fs::resize_file (big, 68u << 20); // sparse: no need to write 68 MB
	EXPECT_EQ (errorOf ([&] { readAutomationFile (big); }),
	           "cannot read the automation file \"" + big + "\": it is larger than 8 MB");
	EXPECT_EQ (errorOf ([&] { readAutomationFile (scratch.path ()); }),
	           "cannot read the automation file \"" + scratch.path () + "\": it is a folder");
}

struct Delivered
{
	Steinberg::Vst::ParamID id;
	Steinberg::int32 offset;
	double value;
	bool operator== (const Delivered& other) const
	{
		return id == other.id && offset == other.offset && std::abs (value - other.value) < 1e-12;
	}
};

std::ostream& operator<< (std::ostream& stream, const Delivered& point)
{
	return stream << "{" << point.id << ", " << point.offset << ", " << point.value << "}";
}

std::vector<Delivered> delivered (kaliro::host::ParameterChanges& changes)
{
	std::vector<Delivered> points;
	for (Steinberg::int32 q = 0; q < changes.getParameterCount (); ++q)
	{
		auto* queue = changes.getParameterData (q);
		for (Steinberg::int32 p = 0; p < queue->getPointCount (); ++p)
		{
			Delivered point {queue->getParameterId (), 0, 0.0};
			queue->getPoint (p, point.offset, point.value);
			points.push_back (point);
		}
	}
	return points;
}

TEST (Automation, EachPointArrivesInItsBlockAtItsOffset)
{
	AutomationSchedule schedule ({{1000, {1, 0.3}}, {0, {1, 0.1}}, {511, {3, 0.2}}, {512, {1, 0.25}},
	                              {1000, {3, 0.9}}, {5000, {7, 1.0}}},
	                             {});
	kaliro::host::ParameterChanges changes;
	schedule.fill (0, 512, changes);
	EXPECT_EQ (delivered (changes), (std::vector<Delivered> {{1, 0, 0.1}, {3, 511, 0.2}}));
	schedule.fill (512, 512, changes);
	EXPECT_EQ (delivered (changes), (std::vector<Delivered> {{1, 0, 0.25}, {1, 488, 0.3}, {3, 488, 0.9}}));
	schedule.fill (1024, 100, changes);
	EXPECT_TRUE (delivered (changes).empty ());
	EXPECT_EQ (schedule.pending (), 1u);
	schedule.fill (1124, 4000, changes);
	EXPECT_EQ (delivered (changes), (std::vector<Delivered> {{7, 3876, 1.0}}));
	EXPECT_EQ (schedule.pending (), 0u);
}

TEST (Automation, ARampArrivesAsHostsSendOne)
{
	// Parameter 1 ramps from its start value 0.2 (frame 0) to 0.6 at frame
	// 200; parameter 2 steps to 0.5 at 50 and ramps to 1.0 at 150.
	AutomationSchedule schedule ({{200, {1, 0.6}, true}, {50, {2, 0.5}}, {150, {2, 1.0}, true}},
	                             {{1, 0.2}, {2, 0.0}});
	kaliro::host::ParameterChanges changes;
	schedule.fill (0, 100, changes);
	EXPECT_EQ (delivered (changes),
	           (std::vector<Delivered> {{1, 0, 0.2}, {1, 99, 0.2 + 0.4 * 99.0 / 200.0}, {2, 50, 0.5}, {2, 99, 0.5 + 0.5 * 49.0 / 100.0}}));
	schedule.fill (100, 100, changes);
	EXPECT_EQ (delivered (changes),
	           (std::vector<Delivered> {{2, 50, 1.0}, {1, 99, 0.2 + 0.4 * 199.0 / 200.0}}));
	schedule.fill (200, 100, changes);
	EXPECT_EQ (delivered (changes), (std::vector<Delivered> {{1, 0, 0.6}}));
	EXPECT_EQ (schedule.pending (), 0u);
	const auto last = schedule.finalValues ();
	ASSERT_EQ (last.size (), 2u);
	EXPECT_EQ (last[0].id, 1u);
	EXPECT_EQ (last[0].normalized, 0.6);
	EXPECT_EQ (last[1].normalized, 1.0);
}

/** A decaying response whose energy falls by 60 dB in t60 seconds, after
    a direct impulse and a silent gap. */
std::vector<double> exponentialDecay (double t60, double sampleRate, double seconds, double gapSeconds,
                                      double direct = 0.3)
{
	std::vector<double> samples (static_cast<size_t> (seconds * sampleRate), 0.0);
	samples[0] = direct;
	const auto gap = static_cast<size_t> (gapSeconds * sampleRate);
	for (size_t i = gap; i < samples.size (); ++i)
	{
		const double t = static_cast<double> (i - gap) / sampleRate;
		samples[i] = ((i * 7919) % 13 < 6 ? 1.0 : -1.0) * std::pow (10.0, -3.0 * t / t60);
	}
	return samples;
}

TEST (Decay, MeasuresTheTimeToFallBySixtyDecibels)
{
	constexpr double rate = 16000.0;
	for (double t60 : {0.3, 1.0, 2.5, 6.0})
	{
		const auto left = exponentialDecay (t60, rate, t60 * 1.5, 0.02);
		const auto right = exponentialDecay (t60, rate, t60 * 1.5, 0.03);
		const DecayAnalysis decay = analyseDecay (left, right, rate);
		ASSERT_TRUE (decay.measured) << t60;
		EXPECT_NEAR (decay.decaySeconds, t60, t60 * 0.02) << t60;
		EXPECT_EQ (decay.curveDb.front (), 0.0);
		EXPECT_NEAR (decay.interceptDb + decay.slopeDbPerSecond * decay.fitStartSeconds, -5.0, 1.0);
		EXPECT_NEAR (decay.interceptDb + decay.slopeDbPerSecond * decay.fitEndSeconds, -35.0, 1.0);
	}
}

TEST (Decay, LeavesTheDirectSoundOut)
{
	// A direct impulse with most of the energy would swallow the first
	// 10 dB of the curve.
	constexpr double rate = 16000.0;
	const auto response = exponentialDecay (1.5, rate, 2.8, 0.3, 200.0);
	const DecayAnalysis withDirect = analyseDecay (response, response, rate);
	const DecayAnalysis reverberation = analyseDecay (response, response, rate, 1);
	ASSERT_TRUE (withDirect.measured && reverberation.measured);
	EXPECT_GT (std::abs (withDirect.decaySeconds - 1.5), 0.1);
	EXPECT_NEAR (reverberation.decaySeconds, 1.5, 0.03);
	EXPECT_EQ (reverberation.curveDb[0], 0.0);
	EXPECT_EQ (reverberation.curveDb[1], 0.0);
	EXPECT_LT (withDirect.curveDb[1], -10.0);
}

TEST (Decay, SilenceAndALoneImpulseAreNotMeasured)
{
	const std::vector<double> silence (1000, 0.0);
	EXPECT_FALSE (analyseDecay (silence, silence, 1000.0).measured);
	std::vector<double> impulse (1000, 0.0);
	impulse[0] = 1.0;
	EXPECT_FALSE (analyseDecay (impulse, impulse, 1000.0).measured);
	// Cut off before it falls by 35 dB.
	const auto shortDecay = exponentialDecay (2.0, 1000.0, 0.8, 0.0);
	EXPECT_FALSE (analyseDecay (shortDecay, shortDecay, 1000.0).measured);
}

TEST (Decay, EachOctaveBandHasItsOwnDecayTime)
{
	// Three tones three octaves apart, each dying away at its own rate:
	// each band finds its tone's decay, T30 where 35 dB are there to fit.
	constexpr double rate = 48000.0;
	const struct
	{
		double hz, t60;
	} tones[] = {{125.0, 4.0}, {1000.0, 2.0}, {8000.0, 0.5}};
	std::vector<double> left (static_cast<size_t> (rate * 6.0), 0.0), right (left.size (), 0.0);
	for (const auto& tone : tones)
		for (size_t i = 1; i < left.size (); ++i)
		{
			const double t = static_cast<double> (i) / rate;
			const double envelope = std::pow (10.0, -3.0 * t / tone.t60);
			left[i] += envelope * std::sin (2.0 * M_PI * tone.hz * t);
			right[i] += envelope * std::cos (2.0 * M_PI * tone.hz * t);
		}
	left[0] = right[0] = 10.0; // a direct sound, left out
	const auto bands = decayByOctave (left, right, rate, 1);
	ASSERT_EQ (bands.size (), 7u);
	for (const auto& tone : tones)
	{
		const auto band = std::find_if (bands.begin (), bands.end (), [&] (const OctaveDecay& b) { return b.hz == tone.hz; });
		ASSERT_TRUE (band != bands.end () && band->seconds) << tone.hz;
		EXPECT_NEAR (*band->seconds, tone.t60, tone.t60 * 0.03) << tone.hz;
		EXPECT_STREQ (band->measure, "T30");
	}
	// At 16 kHz the 8 kHz band (up to 11.3 kHz) lies beyond the rate.
	const auto low = decayByOctave (left, right, 16000.0, 1);
	EXPECT_FALSE (low.back ().seconds);
	// A response cut short 41 dB down the 8 kHz decay: too little for
	// T30's fit and its 10 dB of margin, enough for T20's.
	const auto keep = static_cast<std::ptrdiff_t> (rate * 0.34);
	const std::vector<double> shortLeft (left.begin (), left.begin () + keep), shortRight (right.begin (), right.begin () + keep);
	const auto cut = decayByOctave (shortLeft, shortRight, rate, 1);
	ASSERT_TRUE (cut[6].seconds);
	EXPECT_STREQ (cut[6].measure, "T20");
	EXPECT_NEAR (*cut[6].seconds, 0.5, 0.03);
}

TEST (Loudness, MeasuresAsBs1770)
{
	// A 1 kHz sine at -20 dBFS on both channels: -20 LUFS (K-weighting
	// adds about nothing at 1 kHz), a true peak of -20 dBTP, a steady level
	// with no range; half of it silence leaves the integrated loudness
	// alone (the gate), a fifth of the level lowers it by 14 dB.
	constexpr double rate = 48000.0;
	auto sine = [&] (double seconds, double amplitude) {
		std::vector<double> samples (static_cast<size_t> (seconds * rate));
		for (size_t i = 0; i < samples.size (); ++i)
			samples[i] = amplitude * std::sin (2.0 * M_PI * 1000.0 * static_cast<double> (i) / rate);
		return samples;
	};
	const auto tone = sine (10.0, 0.1);
	LoudnessMeter meter (rate);
	meter.add (tone.data (), tone.data (), tone.size ());
	const Loudness steady = meter.result ();
	ASSERT_TRUE (steady.integratedLufs && steady.rangeLu);
	EXPECT_NEAR (*steady.integratedLufs, -20.0, 0.1);
	EXPECT_NEAR (*steady.truePeakDbtp (), -20.0, 0.05);
	EXPECT_NEAR (*steady.rangeLu, 0.0, 0.1);
	const std::vector<double> silence (tone.size (), 0.0);
	meter.add (silence.data (), silence.data (), silence.size ());
	EXPECT_NEAR (*meter.result ().integratedLufs, -20.0, 0.1);
	LoudnessMeter quieter (rate);
	const auto fifth = sine (10.0, 0.02);
	quieter.add (fifth.data (), fifth.data (), fifth.size ());
	EXPECT_NEAR (*quieter.result ().integratedLufs, -20.0 + 20.0 * std::log10 (0.2), 0.1);
	LoudnessMeter nothing (rate);
	nothing.add (silence.data (), silence.data (), silence.size ());
	EXPECT_FALSE (nothing.result ().integratedLufs);
	EXPECT_FALSE (nothing.result ().truePeakDbtp ());
}

TEST (Spectrogram, ShowsATonalLineWhereItIs)
{
	// A 1 kHz tone at half of full scale for 2 s, then silence.
	constexpr double rate = 48000.0;
	std::vector<double> samples (static_cast<size_t> (rate * 4.0), 0.0);
	for (size_t i = 0; i < samples.size () / 2; ++i)
		samples[i] = 0.5 * std::sin (2.0 * M_PI * 1000.0 * static_cast<double> (i) / rate);
	Spectrogram spectrogram (rate, static_cast<std::int64_t> (samples.size ()), 400, 200);
	for (size_t at = 0; at < samples.size (); at += 512)
		spectrogram.add (samples.data () + at, samples.data () + at, std::min<size_t> (512, samples.size () - at));
	spectrogram.finish ();
	int toneRow = 0;
	for (int row = 0; row < 200; ++row)
		if (std::abs (std::log (spectrogram.rowHz (row) / 1000.0)) < std::abs (std::log (spectrogram.rowHz (toneRow) / 1000.0)))
			toneRow = row;
	EXPECT_NEAR (spectrogram.levelDb (100, toneRow), -6.0, 1.0) << "half of full scale";
	EXPECT_NEAR (spectrogram.peakDb (), -6.0, 1.0);
	for (int row = 0; row < 200; ++row)
	{
		if (spectrogram.rowHz (row) < 500.0 || spectrogram.rowHz (row) > 2000.0)
		{
			EXPECT_LT (spectrogram.levelDb (100, row), -60.0) << spectrogram.rowHz (row) << " Hz";
		}
	}
	EXPECT_LT (spectrogram.levelDb (350, toneRow), -100.0) << "the silence after it";
	EXPECT_NEAR (spectrogram.highestHz (), 24000.0, 1e-9);
	EXPECT_GE (spectrogram.lowestHz (), 20.0);
}

TEST (Measures, OnsetIsWhereTheReverberationFirstReachesATenthOfItsPeak)
{
	constexpr double rate = 1000.0;
	std::vector<double> left (500, 0.0), right (500, 0.0);
	left[0] = right[0] = 1.0; // the direct sound, left out
	right[120] = 0.05;        // below a tenth of the peak: not yet
	left[150] = -0.2;         // here
	right[300] = 1.0;         // the peak
	ASSERT_TRUE (onsetSeconds (left, right, rate, 1));
	EXPECT_DOUBLE_EQ (*onsetSeconds (left, right, rate, 1), 0.150);
	EXPECT_DOUBLE_EQ (*onsetSeconds (left, right, rate, 0), 0.0) << "with the direct sound";
	const std::vector<double> silence (500, 0.0);
	EXPECT_FALSE (onsetSeconds (silence, silence, rate, 1));
	EXPECT_FALSE (onsetSeconds (left, right, rate, 500));
}

TEST (Measures, BrightnessIsTheCentreOfTheSpectrum)
{
	constexpr double rate = 48000.0;
	auto tone = [&] (double hz, double amplitude, std::vector<double>& samples) {
		for (size_t i = 0; i < samples.size (); ++i)
			samples[i] += amplitude * std::sin (2.0 * M_PI * hz * static_cast<double> (i) / rate);
	};
	std::vector<double> low (48000, 0.0), mixed (48000, 0.0);
	tone (1000.0, 0.5, low);
	tone (1000.0, 0.5, mixed);
	tone (3000.0, 0.5, mixed);
	const std::vector<double> silence (48000, 0.0);
	ASSERT_TRUE (brightnessHz (low, low, rate));
	EXPECT_NEAR (*brightnessHz (low, low, rate), 1000.0, 10.0);
	EXPECT_NEAR (*brightnessHz (mixed, silence, rate), 2000.0, 20.0) << "equal power at 1 and 3 kHz";
	EXPECT_NEAR (*brightnessHz (silence, low, rate), 1000.0, 10.0) << "either channel";
	EXPECT_FALSE (brightnessHz (silence, silence, rate));
	EXPECT_FALSE (brightnessHz (low, low, rate, low.size ()));
}

TEST (OutputFormat, FollowsOptionsThenTheNameThenTheInput)
{
	const int wav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
	const int flac24 = SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
	const int vorbis = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
	const struct
	{
		const char* name;
		bool stream;
		int input;
		const char* format;
		const char* bits;
		int expected;
	} cases[] = {
	    {"out.wav", false, wav16, "", "", wav16},
	    {"out.flac", false, wav16, "", "", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
	    {"dir.wav/out.AIFF", false, flac24, "", "", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
	    {"out.aif", false, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, "", "", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8},
	    {"out.wav", false, wav16, "aiff", "float", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
	    {"out.wav", false, wav16, "", "8", SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
	    {"out.flac", false, SF_FORMAT_WAV | SF_FORMAT_FLOAT, "", "", flac24},
	    {"out.ogg", false, wav16, "", "", vorbis},
	    {"out.oga", false, wav16, "", "", vorbis},
	    {"out.opus", false, wav16, "", "", SF_FORMAT_OGG | SF_FORMAT_OPUS},
	    {"out.mp3", false, wav16, "", "", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
	    {"out.wav", false, vorbis, "", "", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
	    {"-", true, flac24, "", "", flac24},
	    {"/dev/null", true, 0, "", "", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
	    {"pipe", true, wav16, "mp3", "", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
	    {"ir", false, 0, "wav", "double", SF_FORMAT_WAV | SF_FORMAT_DOUBLE},
	};
	for (const auto& c : cases)
		EXPECT_EQ (chooseOutputFormat (c.name, c.stream, c.input, c.format, c.bits, 48000), c.expected)
		    << c.name << " " << c.format << " " << c.bits;

	const struct
	{
		const char* name;
		const char* format;
		const char* bits;
		int rate;
		bool usage;
		const char* message;
	} refused[] = {
	    {"out.xyz", "", "", 48000, true,
	     "cannot tell the format of \"out.xyz\" from its name: end it in .wav, .aiff, .aif, .aifc, .flac, .ogg, "
	     ".oga, .opus or .mp3, or give --format"},
	    {"out", "", "", 48000, true, "cannot tell the format of \"out\" from its name"},
	    {"out.wav", "mp4", "", 48000, true, "unknown format \"mp4\" (wav, aiff, flac, ogg, opus or mp3)"},
	    {"out.wav", "", "12", 48000, true, "unknown sample format \"12\" (8, 16, 24, 32, float or double)"},
	    {"out.ogg", "", "16", 48000, true, "--bits is for WAV, AIFF and FLAC; Ogg Vorbis has its own encoding"},
	    {"out.flac", "", "float", 48000, false, "FLAC cannot hold 32-bit float samples; choose --bits 16 or --bits 24"},
	    {"out.opus", "", "", 44100, false, "Ogg Opus takes 8000, 12000, 16000, 24000 or 48000 Hz, not 44100 Hz"},
	    {"out.mp3", "", "", 96000, false, "MP3 takes 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100 or 48000 Hz"},
	};
	for (const auto& c : refused)
	{
		try
		{
			chooseOutputFormat (c.name, false, wav16, c.format, c.bits, c.rate);
			ADD_FAILURE () << "accepted " << c.name;
		}
		catch (const UsageError& error)
		{
			EXPECT_TRUE (c.usage) << error.what ();
			EXPECT_EQ (std::string (error.what ()).rfind (c.message, 0), 0u) << error.what ();
		}
		catch (const Error& error)
		{
			EXPECT_FALSE (c.usage) << error.what ();
			EXPECT_EQ (std::string (error.what ()).rfind (c.message, 0), 0u) << error.what ();
		}
	}
	EXPECT_EQ (describeFormat (flac24), "FLAC, 24-bit");
	EXPECT_EQ (describeFormat (vorbis), "Ogg Vorbis");
	EXPECT_EQ (describeFormat (SF_FORMAT_RF64 | SF_FORMAT_DOUBLE), "WAV (RF64), 64-bit float");
	EXPECT_EQ (errorOf ([] { chooseOutputFormat ("out.flac", false, 0, "", "", 768000); }),
	           "FLAC takes at most 655350 Hz, not 768000 Hz; choose another format");
}

TEST (OutputFormat, TheLengthDecidesWhatHoldsIt)
{
	// 4 GiB of samples is where a RIFF or FORM header's 32-bit sizes end.
	const std::int64_t fourGiB = std::int64_t {1} << 32;
	const int wav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
	EXPECT_EQ (formatForLength (wav16, 48000 * 3600), wav16) << "an hour of CD-like audio";
	EXPECT_EQ (formatForLength (wav16, fourGiB / 4 - 2048), wav16);
	EXPECT_EQ (formatForLength (wav16, fourGiB / 4), SF_FORMAT_RF64 | SF_FORMAT_PCM_16);
	EXPECT_EQ (formatForLength (SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 352ll * 768000), SF_FORMAT_RF64 | SF_FORMAT_DOUBLE);
	EXPECT_EQ (formatForLength (SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 48000 * 3600), SF_FORMAT_AIFF | SF_FORMAT_PCM_24);
	EXPECT_EQ (errorOf ([&] { formatForLength (SF_FORMAT_AIFF | SF_FORMAT_PCM_16, fourGiB / 4); }),
	           "AIFF holds at most 4 GiB of samples, and this output has 4.3 GB; choose WAV (RF64 past 4 GiB) or FLAC");
	const int flac = SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
	EXPECT_EQ (formatForLength (flac, fourGiB), flac) << "FLAC counts frames in 36 bits";
	EXPECT_NE (errorOf ([&] { formatForLength (flac, std::int64_t {1} << 36); }), "(no error)");
	const int mp3 = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
	EXPECT_EQ (formatForLength (mp3, fourGiB), mp3);
}

Options parse (std::vector<const char*> arguments)
{
	arguments.insert (arguments.begin (), "kaliro-render");
	return parseOptions (static_cast<int> (arguments.size ()), arguments.data ());
}

TEST (Options, ReadsTheCommandLine)
{
	const Options options = parse ({"in.wav", "--set", "Rvb Time=2.5", "out.wav", "--set-normalized=Mix=0.3",
	                                 "--tail=1.5", "--precision", "64", "--block", "100", "-f", "--bypass",
	                                 "--gain", "-3.5", "--no-dither", "--json"});
	EXPECT_EQ (options.inputs, std::vector<std::string> {"in.wav"});
	EXPECT_EQ (options.output, "out.wav");
	ASSERT_EQ (options.settings.size (), 2u);
	EXPECT_EQ (options.settings[0].assignment, "Rvb Time=2.5");
	EXPECT_FALSE (options.settings[0].normalized);
	EXPECT_EQ (options.settings[1].assignment, "Mix=0.3");
	EXPECT_TRUE (options.settings[1].normalized);
	EXPECT_EQ (options.tailSeconds, 1.5);
	EXPECT_EQ (options.precision, 64);
	EXPECT_EQ (options.blockSize, 100);
	EXPECT_EQ (options.gainDb, -3.5);
	EXPECT_TRUE (options.force && options.bypass && options.json && !options.dither);
	EXPECT_EQ (parse ({"in.wav", "out.wav", "--no-tail"}).tailSeconds, 0.0);
	EXPECT_EQ (parse ({"--ir", "ir.wav", "--rate", "44100"}).sampleRate, 44100.0);
	EXPECT_EQ (parse ({"--", "-in.wav", "out.wav"}).inputs, std::vector<std::string> {"-in.wav"});
	EXPECT_EQ (parse ({"-", "-"}).output, "-");
	const Options batch = parse ({"a.wav", "b.flac", "-o", "out", "c.aiff", "--normalize", "-1", "--suffix", "-plate"});
	EXPECT_EQ (batch.inputs, (std::vector<std::string> {"a.wav", "b.flac", "c.aiff"}));
	EXPECT_EQ (batch.outputFolder, "out");
	EXPECT_EQ (batch.normalizeDbfs, -1.0);
	EXPECT_EQ (batch.suffix, "-plate");
	const Options level = parse ({"in.wav", "out.mp3", "--loudness", "-14", "--true-peak=-1", "--quality", "7",
	                              "--spectrogram", "out.png"});
	EXPECT_EQ (level.loudnessLufs, -14.0);
	EXPECT_EQ (level.truePeakDbtp, -1.0);
	EXPECT_EQ (level.quality, 7);
	EXPECT_EQ (level.spectrogram, "out.png");
	EXPECT_TRUE (level.measuresFirst ());
	EXPECT_EQ (parse ({"in.wav", "out.flac", "--compression", "8"}).compression, 8);
	EXPECT_FALSE (parse ({"in.wav", "out.wav", "--gain", "-3"}).measuresFirst ());

	// --json is seen even on a command line that cannot be parsed.
	const char* unusable[] = {"kaliro-render", "--frobnicate", "--json"};
	EXPECT_TRUE (asksForJson (3, unusable));
	const char* fileNamed[] = {"kaliro-render", "--", "--json", "out.wav"};
	EXPECT_FALSE (asksForJson (4, fileNamed));
}

TEST (Options, RefusesWhatItCannotActOn)
{
	const std::vector<std::vector<const char*>> cases = {
	    {},
	    {"in.wav"},
	    {"a.wav", "b.wav", "c.wav"},
	    {"in.wav", "out.wav", "--loud"},
	    {"in.wav", "out.wav", "--set"},
	    {"in.wav", "out.wav", "--tail", "2", "--no-tail"},
	    {"in.wav", "out.wav", "--tail", "-1"},
	    {"in.wav", "out.wav", "--tail", "4000"},
	    {"in.wav", "out.wav", "--ir", "out.wav"},
	    {"in.wav", "out.wav", "--tail", "long"},
	    {"in.wav", "out.wav", "--tail", "0x10"},
	    {"in.wav", "out.wav", "--precision", "48"},
	    {"in.wav", "out.wav", "--block", "0"},
	    {"in.wav", "out.wav", "--block", "64.5"},
	    {"in.wav", "out.wav", "--rate", "44100"},
	    {"--ir", "ir.wav", "--rate", "2000000000"},
	    {"in.wav", "out.wav", "--bypass=yes"},
	    {"--ir", "ir.wav", "--automation", "points.txt"},
	    {"in.wav", "out.wav", "--gain", "-6", "--normalize", "-1"},
	    {"in.wav", "out.wav", "--normalize", "3"},
	    {"--ir", "ir.wav", "--gain", "3"},
	    {"-o", "out"},
	    {"-", "a.wav", "-o", "out"},
	    {"in.wav", "-", "--ir", "-"},
	    {"in.wav", "-", "--json"},
	    {"in.wav", "out.wav", "--loudness", "-14", "--gain", "2"},
	    {"in.wav", "out.wav", "--loudness", "-14", "--normalize", "-1"},
	    {"in.wav", "out.wav", "--loudness", "1"},
	    {"in.wav", "out.wav", "--true-peak", "0.5"},
	    {"--ir", "ir.wav", "--loudness", "-14"},
	    {"in.wav", "out.mp3", "--quality", "-1"},
	    {"in.wav", "out.mp3", "--quality", "7.5"},
	    {"in.wav", "out.flac", "--compression", "9"},
	    {"in.wav", "out.wav", "--suffix", "-plate"},
	    {"a.wav", "-o", "out", "--suffix", "a/b"},
	    {"a.wav", "-o", "out", "--spectrogram", "s.png"},
	    {"in.wav", "out.wav", "--spectrogram", "out.wav"},
	};
	for (const auto& arguments : cases)
		EXPECT_THROW (parse (arguments), UsageError) << (arguments.empty () ? "(nothing)" : arguments.back ());
}

/** Every sample of input through q, in order, the held ones at the end too. */
std::vector<double> quantize (Quantizer& q, const std::vector<double>& input)
{
	std::vector<double> out;
	for (const double sample : input)
		q.push (sample, out);
	q.finish (out);
	return out;
}

TEST (Dither, RoundsToTheStepsOfTheOutput)
{
	// Plain rounding: to the nearest step, within the range.
	const double step = 1.0 / 32768.0;
	Quantizer plain (16, false);
	EXPECT_EQ (quantize (plain, {0.4 * step, 0.6 * step, -1.7 * step, 1.5, -1.5}),
	           (std::vector<double> {0.0, step, -2.0 * step, 1.0 - step, -1.0}));
	Quantizer fine (24, false);
	EXPECT_EQ (quantize (fine, {0.6 / 8388608.0}), std::vector<double> {1.0 / 8388608.0});

	// Dithered: samples on a step stay; others get at most a step of noise
	// and come out right on average. The quiet detail here (0.3 steps) is
	// broken every 100 samples by a louder one, as in music: no silence.
	Quantizer exact (16, true);
	const std::vector<double> onSteps = {0.0, step, -1234.0 * step, 1.0 - step};
	EXPECT_EQ (quantize (exact, onSteps), onSteps);
	std::vector<double> detail (200000, 0.3 * step);
	for (size_t i = 0; i < detail.size (); i += 100)
		detail[i] = 5.0 * step;
	Quantizer dithered (16, true), again (16, true);
	const std::vector<double> out = quantize (dithered, detail);
	ASSERT_EQ (out.size (), detail.size ());
	EXPECT_EQ (out, quantize (again, detail)) << "the same noise every run";
	double sum = 0.0;
	for (size_t i = 0; i < out.size (); ++i)
	{
		ASSERT_LE (std::abs (out[i] - detail[i]), 1.3 * step) << i;
		ASSERT_EQ (out[i] / step, std::floor (out[i] / step)) << i;
		if (i % 100 != 0)
			sum += out[i];
	}
	EXPECT_NEAR (sum / (static_cast<double> (detail.size ()) * 0.99) / step, 0.3, 0.01);
}

TEST (Dither, DigitalSilenceStaysSilent)
{
	// A reverb's silence is a few 1e-19, not 0: no noise there, whether it
	// fills a file, sits between sounds or ends one; a short quiet stretch
	// inside music is detail, and keeps its dither.
	const double step = 1.0 / 32768.0;
	const size_t run = Quantizer::kSilentRun;
	std::vector<double> input;
	auto append = [&] (size_t count, double value) { input.insert (input.end (), count, value); };
	append (3 * run, 5e-19);        // a whole silent start
	append (10, 3.0 * step);        // sound
	append (run / 4, 0.4 * step);   // a short quiet stretch: detail
	append (10, -3.0 * step);       // sound
	append (run + 7, -2e-19);       // silence between sounds
	append (10, 3.0 * step);        // sound
	append (run / 2, 0.45 * step);  // quiet to the end: the end of a tail
	Quantizer q (16, true);
	const std::vector<double> out = quantize (q, input);
	ASSERT_EQ (out.size (), input.size ()) << "every sample comes out, in order";
	size_t at = 0;
	auto expectSilent = [&] (size_t count, const char* what) {
		for (size_t i = at; i < at + count; ++i)
			ASSERT_EQ (out[i], 0.0) << what << " at " << i;
		at += count;
	};
	auto countNoise = [&] (size_t count) {
		size_t nonZero = 0;
		for (size_t i = at; i < at + count; ++i)
			nonZero += out[i] != 0.0;
		at += count;
		return nonZero;
	};
	expectSilent (3 * run, "the silent start");
	at += 10;
	EXPECT_GT (countNoise (run / 4), run / 40) << "detail keeps its dither";
	at += 10;
	expectSilent (run + 7, "silence between sounds");
	at += 10;
	expectSilent (run / 2, "the end");

	// Without dither nothing below half a step survives anyway.
	Quantizer plain (16, false);
	for (const double sample : quantize (plain, std::vector<double> (run / 2, 0.49 * step)))
		ASSERT_EQ (sample, 0.0);
}

TEST (Progress, TheLineFitsTheTerminal)
{
	ProgressBar bar (stdout, false, "a-rather-long-output-name-of-a-render.wav", 48000.0);
	for (int width : {10, 20, 40, 60, 80, 120, 300})
	{
		const std::string line = bar.line (48000 * 30, 48000 * 60, 10.0, width);
		EXPECT_LE (static_cast<int> (line.size ()), std::max (width - 1, 4)) << width << ": " << line;
		EXPECT_NE (line.find ("50%"), std::string::npos) << line;
		if (width >= 80)
		{
			EXPECT_NE (line.find ("0:10 elapsed, 0:10 left, 3x real time"), std::string::npos) << line;
			EXPECT_NE (line.find ("render.wav"), std::string::npos) << line;
			EXPECT_NE (line.find ("[#"), std::string::npos) << line;
		}
	}
}

class TemporaryFiles : public ::testing::Test
{
protected:
	void SetUp () override { folder = scratch.path (); }

	std::string contents (const std::string& path)
	{
		std::ifstream file (path);
		return {std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char> ()};
	}
	void write (int fd, const std::string& text)
	{
		ASSERT_EQ (::write (fd, text.data (), text.size ()), static_cast<ssize_t> (text.size ()));
	}
	size_t entries ()
	{
		return static_cast<size_t> (std::distance (fs::directory_iterator (folder), fs::directory_iterator ()));
	}

	kaliro::test::ScratchFolder scratch;
	std::string folder;
};

TEST_F (TemporaryFiles, AppearOnlyWhenCommitted)
{
	const std::string target = folder + "/out.txt";
	{
		TemporaryFile file (target);
		write (file.descriptor (), "half");
		EXPECT_FALSE (fs::exists (target));
		EXPECT_EQ (entries (), 1u);
	}
	EXPECT_EQ (entries (), 0u);

	TemporaryFile file (target);
	write (file.descriptor (), "whole");
	file.commit (false);
	EXPECT_EQ (contents (target), "whole");
	EXPECT_EQ (entries (), 1u);
	EXPECT_EQ (fs::status (target).permissions () & fs::perms::owner_read, fs::perms::owner_read);
}

TEST_F (TemporaryFiles, ReplaceAnExistingTargetOnlyWhenAllowed)
{
	const std::string target = folder + "/out.txt";
	std::ofstream (target) << "old";
	fs::permissions (target, fs::perms::owner_read | fs::perms::group_read);
	EXPECT_THROW (OutputTarget::examine (target, false), Error);
	EXPECT_NO_THROW (OutputTarget::examine (target, true));
	{
		// Something else made the file while the render ran.
		TemporaryFile file (target);
		write (file.descriptor (), "new");
		EXPECT_THROW (file.commit (false), Error);
	}
	EXPECT_EQ (contents (target), "old");
	EXPECT_EQ (entries (), 1u);

	const auto existing = OutputTarget::examine (target, true).existing ();
	TemporaryFile file (target, &*existing);
	write (file.descriptor (), "new");
	file.commit (true);
	EXPECT_EQ (contents (target), "new");
	EXPECT_EQ (fs::status (target).permissions (), fs::perms::owner_read | fs::perms::group_read)
	    << "the replacement keeps the mode";
	EXPECT_EQ (entries (), 1u);
	EXPECT_THROW (TemporaryFile (folder + "/missing/out.txt"), Error);
}

TEST_F (TemporaryFiles, TargetsFollowLinksAndTellStreamsFromFiles)
{
	fs::create_directory (folder + "/real");
	std::ofstream (folder + "/real/take.wav") << "x";
	fs::create_symlink ("real/take.wav", folder + "/link.wav");
	fs::create_symlink (folder + "/link.wav", folder + "/link2.wav");
	fs::create_symlink ("real/new.wav", folder + "/dangling.wav");
	fs::create_symlink ("loop-b", folder + "/loop-a");
	fs::create_symlink ("loop-a", folder + "/loop-b");
	ASSERT_EQ (mkfifo ((folder + "/fifo").c_str (), 0600), 0);

	EXPECT_EQ (OutputTarget::examine (folder + "/link2.wav", true).path (), folder + "/real/take.wav");
	EXPECT_FALSE (OutputTarget::examine (folder + "/link2.wav", true).isStream ());
	EXPECT_EQ (OutputTarget::examine (folder + "/dangling.wav", false).path (), folder + "/real/new.wav");
	EXPECT_TRUE (OutputTarget::examine (folder + "/fifo", false).isStream ());
	EXPECT_TRUE (OutputTarget::examine ("-", false).isStandardOutput ());
	EXPECT_EQ (errorOf ([&] { OutputTarget::examine (folder + "/loop-a", true); }),
	           "\"" + folder + "/loop-a\": too many levels of symbolic links");
	EXPECT_EQ (errorOf ([&] { OutputTarget::examine (folder + "/real", true); }), "\"" + folder + "/real\" is a folder");
	EXPECT_EQ (errorOf ([&] { OutputTarget::examine (folder + "/link.wav", false); }),
	           folder + "/link.wav exists; add --force to replace it");
}

} // namespace
