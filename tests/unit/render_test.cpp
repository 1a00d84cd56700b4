// SPDX-License-Identifier: GPL-3.0-or-later
// The renderer's own pieces: automation files and their delivery by block,
// the decay-time measurement, output formats, options and the temporary
// files that keep half-written outputs out of sight.
#include "render/audiofile.h"
#include "render/automation.h"
#include "render/decay.h"
#include "render/error.h"
#include "render/options.h"
#include "scratchfolder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace kaliro::render;
namespace fs = std::filesystem;

namespace {

TEST (Automation, TextAndJsonGiveTheSamePoints)
{
	const std::string text = "# parameter, time, value\n"
	                         "Mix, 0.0, 20\n"
	                         "\n"
	                         "  Rvb Time , 2.5 , 4.5 s   # comment\n"
	                         "Bypass, 3, On\n";
	const std::string json = R"([
	  {"parameter": "Mix", "time": 0.0, "value": 20},
	  {"parameter": "Rvb Time", "time": 2.5, "value": "4.5 s"},
	  {"value": "On", "time": 3, "parameter": "Bypass"}
	])";
	for (const auto& source : {text, json})
	{
		const auto entries = parseAutomation (source, "points");
		ASSERT_EQ (entries.size (), 3u) << source;
		EXPECT_EQ (entries[0].parameter, "Mix");
		EXPECT_EQ (entries[0].seconds, 0.0);
		EXPECT_EQ (entries[0].value, "20");
		EXPECT_EQ (entries[1].parameter, "Rvb Time");
		EXPECT_EQ (entries[1].seconds, 2.5);
		EXPECT_EQ (entries[1].value, "4.5 s");
		EXPECT_EQ (entries[2].parameter, "Bypass");
		EXPECT_EQ (entries[2].seconds, 3.0);
		EXPECT_EQ (entries[2].value, "On");
	}
	EXPECT_EQ (parseAutomation (text, "points")[1].line, 4);
	EXPECT_EQ (parseAutomation (json, "points")[1].line, 3);
	EXPECT_EQ (parseAutomation (R"([{"parameter": "Mix", "time": 1, "value": 0.1}])", "p")[0].value, "0.1");
	EXPECT_TRUE (parseAutomation ("[]", "p").empty ());
	EXPECT_TRUE (parseAutomation ("# nothing yet\n", "p").empty ());
}

TEST (Automation, MistakesAreReportedWithTheirLine)
{
	const struct
	{
		const char* text;
		const char* message;
	} cases[] = {
	    {"Mix, 0, 20\nMix 1 30\n", "f:2: expected PARAMETER, TIME, VALUE"},
	    {"Mix, 0, 20, 4\n", "f:1: expected PARAMETER, TIME, VALUE"},
	    {"Mix, soon, 20\n", "f:1: time \"soon\" is not a number"},
	    {"Mix, 1, \n", "f:1: expected PARAMETER, TIME, VALUE"},
	    {"Mix, -0.5, 20\n", "f:1: time -0.5 is before the start"},
	    {"[{\"parameter\": \"Mix\", \"time\": 0}]", "f:1: a point needs \"parameter\", \"time\" and \"value\""},
	    {"[{\"parameter\": \"Mix\",\n \"tme\": 0, \"value\": 1}]", "f:2: unknown key \"tme\" (parameter, time, value)"},
	    {"[{\"parameter\": \"Mix\", \"time\": \"0\", \"value\": 1}]", "f:1: \"time\" has the wrong type"},
	    {"[{\"parameter\": \"Mix\", \"time\": 0, \"value\": 1}\n\n", "f:3: expected ']'"},
	    {"{\"parameter\": \"Mix\", \"time\": 0, \"value\": 1}", "f:1: expected an array of points"},
	    {"[{\"parameter\": \"Mix\", \"time\": 0, \"value\": 1}] x", "f:1: unexpected text after the end"},
	};
	for (const auto& c : cases)
	{
		try
		{
			parseAutomation (c.text, "f");
			ADD_FAILURE () << "accepted: " << c.text;
		}
		catch (const Error& error)
		{
			EXPECT_STREQ (error.what (), c.message) << c.text;
		}
	}
}

struct Delivered
{
	Steinberg::Vst::ParamID id;
	Steinberg::int32 offset;
	double value;
	bool operator== (const Delivered& other) const
	{
		return id == other.id && offset == other.offset && value == other.value;
	}
};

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
	                              {1000, {3, 0.9}}, {5000, {7, 1.0}}});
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

TEST (OutputFormat, FollowsOptionsThenTheNameThenTheInput)
{
	const int wav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
	const int flac24 = SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
	const struct
	{
		const char* path;
		int input;
		const char* format;
		const char* bits;
		int expected;
	} cases[] = {
	    {"out.wav", wav16, "", "", wav16},
	    {"out.xyz", flac24, "", "", flac24},
	    {"out.flac", wav16, "", "", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
	    {"dir.wav/out.AIFF", flac24, "", "", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
	    {"out.wav", wav16, "aiff", "float", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
	    {"out.wav", wav16, "", "8", SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
	    {"out.aif", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, "", "", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8},
	    {"ir.wav", 0, "", "", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
	    {"ir.flac", 0, "", "", flac24},
	    {"ir", 0, "", "double", SF_FORMAT_WAV | SF_FORMAT_DOUBLE},
	};
	for (const auto& c : cases)
		EXPECT_EQ (chooseOutputFormat (c.path, c.input, c.format, c.bits), c.expected) << c.path << " " << c.bits;

	EXPECT_THROW (chooseOutputFormat ("out.flac", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "", ""), Error);
	EXPECT_THROW (chooseOutputFormat ("out.wav", wav16, "mp3", ""), UsageError);
	EXPECT_THROW (chooseOutputFormat ("out.wav", wav16, "", "12"), UsageError);
	EXPECT_EQ (describeFormat (flac24), "FLAC, 24-bit");
}

Options parse (std::vector<const char*> arguments)
{
	arguments.insert (arguments.begin (), "kaliro-render");
	return parseOptions (static_cast<int> (arguments.size ()), arguments.data ());
}

TEST (Options, ReadsTheCommandLine)
{
	const Options options = parse ({"in.wav", "--set", "Rvb Time=2.5", "out.wav", "--set-normalized=Mix=0.3",
	                                 "--tail=1.5", "--precision", "64", "--block", "100", "-f", "--bypass"});
	EXPECT_EQ (options.input, "in.wav");
	EXPECT_EQ (options.output, "out.wav");
	ASSERT_EQ (options.settings.size (), 2u);
	EXPECT_EQ (options.settings[0].assignment, "Rvb Time=2.5");
	EXPECT_FALSE (options.settings[0].normalized);
	EXPECT_EQ (options.settings[1].assignment, "Mix=0.3");
	EXPECT_TRUE (options.settings[1].normalized);
	EXPECT_EQ (options.tailSeconds, 1.5);
	EXPECT_EQ (options.precision, 64);
	EXPECT_EQ (options.blockSize, 100);
	EXPECT_TRUE (options.force && options.bypass);
	EXPECT_EQ (parse ({"in.wav", "out.wav", "--no-tail"}).tailSeconds, 0.0);
	EXPECT_EQ (parse ({"--ir", "ir.wav", "--rate", "44100"}).sampleRate, 44100.0);
	EXPECT_EQ (parse ({"--", "-in.wav", "out.wav"}).input, "-in.wav");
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
	    {"in.wav", "out.wav", "--precision", "48"},
	    {"in.wav", "out.wav", "--block", "0"},
	    {"in.wav", "out.wav", "--block", "64.5"},
	    {"in.wav", "out.wav", "--rate", "44100"},
	    {"in.wav", "out.wav", "--bypass=yes"},
	    {"--ir", "ir.wav", "--automation", "points.txt"},
	};
	for (const auto& arguments : cases)
		EXPECT_THROW (parse (arguments), UsageError) << (arguments.empty () ? "(nothing)" : arguments.back ());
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
	EXPECT_THROW (checkNotThere (target, false), Error);
	EXPECT_NO_THROW (checkNotThere (target, true));
	{
		// Something else made the file while the render ran.
		TemporaryFile file (target);
		write (file.descriptor (), "new");
		EXPECT_THROW (file.commit (false), Error);
	}
	EXPECT_EQ (contents (target), "old");
	EXPECT_EQ (entries (), 1u);

	TemporaryFile file (target);
	write (file.descriptor (), "new");
	file.commit (true);
	EXPECT_EQ (contents (target), "new");
	EXPECT_EQ (entries (), 1u);
	EXPECT_THROW (TemporaryFile (folder + "/missing/out.txt"), Error);
}

} // namespace
