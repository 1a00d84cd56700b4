// SPDX-License-Identifier: GPL-3.0-or-later
// kaliro-render end to end: the built tool renders small generated files
// through the built bundle, and the results are read back.
#include "bundle.h"
#include "paramids.h"
#include "scratchfolder.h"

#include "render/audiofile.h"
#include "render/decay.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using kaliro::render::StereoAudio;
using kaliro::render::readAudioFile;
namespace fs = std::filesystem;

namespace {

struct ToolRun
{
	int status = -1; // exit code, or -1 when the tool did not exit normally
	std::string out, err;
};

std::string slurp (const std::string& path)
{
	std::ifstream file (path, std::ios::binary);
	return {std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char> ()};
}

/** Generated test signals: deterministic noise and sines in [-0.5, 0.5]. */
double signal (int channel, std::int64_t frame)
{
	if (channel == 0)
		return 0.5 * std::sin (0.031 * static_cast<double> (frame));
	const auto noise = static_cast<std::uint32_t> (frame * 2654435761u + 12345u);
	return static_cast<double> (noise % 20001u) / 20000.0 - 0.5;
}

class RenderTool : public ::testing::Test
{
protected:
	void SetUp () override
	{
		root = scratch.path ();
		folder = root + "/files";
		fs::create_directory (folder);
	}

	std::string path (const std::string& name) const { return folder + "/" + name; }

	/** Starts the tool with the built bundle and arguments; stdout and stderr go to files outside the folder. */
	pid_t start (const std::vector<std::string>& arguments)
	{
		std::vector<std::string> all = {KALIRO_RENDER_PATH, "--bundle", kaliro::test::bundlePath ()};
		all.insert (all.end (), arguments.begin (), arguments.end ());
		std::vector<char*> argv;
		for (auto& argument : all)
			argv.push_back (argument.data ());
		argv.push_back (nullptr);
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init (&actions);
		posix_spawn_file_actions_addopen (&actions, 1, (root + "/stdout").c_str (), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		posix_spawn_file_actions_addopen (&actions, 2, (root + "/stderr").c_str (), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		pid_t pid = -1;
		EXPECT_EQ (posix_spawn (&pid, argv[0], &actions, nullptr, argv.data (), environ), 0);
		posix_spawn_file_actions_destroy (&actions);
		return pid;
	}

	ToolRun finish (pid_t pid)
	{
		ToolRun run;
		int status = 0;
		if (waitpid (pid, &status, 0) == pid && WIFEXITED (status))
			run.status = WEXITSTATUS (status);
		run.out = slurp (root + "/stdout");
		run.err = slurp (root + "/stderr");
		return run;
	}

	ToolRun render (const std::vector<std::string>& arguments) { return finish (start (arguments)); }

	/** Writes frames of the test signal; channels 1 or 2. */
	std::string writeInput (const std::string& name, int format, int rate, int channels, std::int64_t frames)
	{
		SF_INFO info {};
		info.samplerate = rate;
		info.channels = channels;
		info.format = format;
		SNDFILE* file = sf_open (path (name).c_str (), SFM_WRITE, &info);
		EXPECT_TRUE (file) << sf_strerror (nullptr);
		sf_command (file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
		std::vector<double> frame (static_cast<size_t> (channels));
		for (std::int64_t i = 0; i < frames; ++i)
		{
			for (int c = 0; c < channels; ++c)
				frame[static_cast<size_t> (c)] = signal (c, i);
			sf_writef_double (file, frame.data (), 1);
		}
		sf_close (file);
		return path (name);
	}

	std::vector<std::string> files () const
	{
		std::vector<std::string> names;
		for (const auto& entry : fs::directory_iterator (folder))
			names.push_back (entry.path ().filename ());
		std::sort (names.begin (), names.end ());
		return names;
	}

	kaliro::test::ScratchFolder scratch;
	std::string root, folder;
};

/** The tail the plug-in reports at rate, as a host asks it, with Rvb Time
    at the controller's value for rvbTime (empty: the default). */
std::int64_t reportedTail (double rate, const char* rvbTime)
{
	auto plugin = kaliro::test::createPlugin ();
	plugin->setup (rate, 512, Steinberg::Vst::kSample32, Steinberg::Vst::kOffline);
	plugin->activate (true);
	if (*rvbTime)
	{
		Steinberg::Vst::String128 text {};
		for (int i = 0; rvbTime[i]; ++i)
			text[i] = static_cast<Steinberg::Vst::TChar> (rvbTime[i]);
		double normalized = 0.0;
		EXPECT_EQ (plugin->controller ()->getParamValueByString (Steinberg::Vst::kRvbTimeId, text, normalized),
		           Steinberg::kResultOk);
		kaliro::host::ParameterChanges changes;
		changes.add (Steinberg::Vst::kRvbTimeId, normalized);
		kaliro::host::AudioBuffers buffers (2, 512, false, false);
		plugin->process (buffers, 0, &changes);
	}
	return plugin->processor ()->getTailSamples ();
}

TEST_F (RenderTool, OutputIsTheInputPlusTheTail)
{
	const struct
	{
		const char* input;
		int format;
		int rate;
		int channels;
		const char* output;
		std::vector<std::string> options;
		std::int64_t tail; // -1: the plug-in's report
		const char* rvbTime = "";
	} cases[] = {
	    {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 2, "out.wav", {}, -1},
	    {"in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 44100, 1, "out.flac", {"--block", "100"}, -1},
	    {"in3.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 16000, 2, "out3.wav", {"--set", "Rvb Time=4.2"}, -1, "4.2"},
	    {"in.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 32000, 2, "out.aiff", {"--tail", "0.25"}, 8000},
	    {"in2.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 16000, 2, "out2.wav", {"--no-tail"}, 0},
	};
	const std::int64_t frames = 5000;
	for (const auto& c : cases)
	{
		writeInput (c.input, c.format, c.rate, c.channels, frames);
		std::vector<std::string> arguments = {path (c.input), path (c.output)};
		arguments.insert (arguments.end (), c.options.begin (), c.options.end ());
		const ToolRun run = render (arguments);
		ASSERT_EQ (run.status, 0) << run.err;
		EXPECT_EQ (run.err, "") << "no progress bar when stderr is not a terminal";
		EXPECT_EQ (run.out.rfind (path (c.output) + ": ", 0), 0u) << run.out;
		EXPECT_NE (run.out.find ("real time"), std::string::npos) << run.out;

		const StereoAudio output = readAudioFile (path (c.output));
		const std::int64_t tail = c.tail >= 0 ? c.tail : reportedTail (c.rate, c.rvbTime);
		EXPECT_EQ (static_cast<std::int64_t> (output.left.size ()), frames + tail) << c.output;
		EXPECT_EQ (output.channels, 2);
		EXPECT_EQ (output.sampleRate, c.rate);
		EXPECT_EQ (output.format, c.format) << "the output keeps the input's format";
	}
}

TEST_F (RenderTool, FormatAndBitsOverrideTheInputs)
{
	const std::string input = writeInput ("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 2, 1000);
	const struct
	{
		const char* output;
		std::vector<std::string> options;
		int expected;
	} cases[] = {
	    {"by-name.flac", {}, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
	    {"told.wav", {"--format", "aiff", "--bits", "24"}, SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
	    {"float.wav", {"--bits", "float"}, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
	};
	for (const auto& c : cases)
	{
		std::vector<std::string> arguments = {input, path (c.output), "--no-tail", "--quiet"};
		arguments.insert (arguments.end (), c.options.begin (), c.options.end ());
		const ToolRun run = render (arguments);
		ASSERT_EQ (run.status, 0) << run.err;
		EXPECT_EQ (run.out, "") << "--quiet prints no summary";
		EXPECT_EQ (readAudioFile (path (c.output)).format, c.expected) << c.output;
	}
}

TEST_F (RenderTool, BypassGivesTheInputBackExactly)
{
	const struct
	{
		int format;
		int channels;
		const char* precision;
		const char* block;
	} cases[] = {
	    {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, "32", "512"},
	    {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2, "32", "97"},
	    {SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, "32", "1"},
	    {SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 2, "64", "333"},
	    {SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, "64", "4096"},
	};
	int n = 0;
	for (const auto& c : cases)
	{
		const std::string name = "in" + std::to_string (++n);
		const std::string input = writeInput (name, c.format, 16000, c.channels, 3000);
		const std::string output = path (name + "-out");
		const ToolRun run = render ({input, output, "--bypass", "--precision", c.precision, "--block", c.block});
		ASSERT_EQ (run.status, 0) << run.err;
		const StereoAudio in = readAudioFile (input), out = readAudioFile (output);
		ASSERT_GE (out.left.size (), in.left.size ());
		for (size_t i = 0; i < in.left.size (); ++i)
		{
			ASSERT_EQ (out.left[i], in.left[i]) << name << " frame " << i;
			ASSERT_EQ (out.right[i], in.right[i]) << name << " frame " << i;
		}
		for (size_t i = in.left.size (); i < out.left.size (); ++i)
			ASSERT_TRUE (out.left[i] == 0.0 && out.right[i] == 0.0) << name << ": the tail of a bypass is silent";
	}
}

TEST_F (RenderTool, ParametersSetByTextReachTheProcessor)
{
	// Mix 0 leaves the dry signal, scaled by the level: -6 dB.
	const std::string input = writeInput ("in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 16000, 2, 4000);
	const double gain = std::pow (10.0, -6.0 / 20.0);
	const std::vector<std::vector<std::string>> spellings = {
	    {"--set", "Mix=0", "--set", "Level=-6"},
	    {"--set", "mix = 0 %", "--set", "LEVEL=-6dB"},
	    {"--set-normalized", "Mix=0", "--set-normalized", "Level=0.625"},
	};
	int n = 0;
	for (const auto& spelling : spellings)
	{
		const std::string output = path ("out" + std::to_string (++n) + ".wav");
		std::vector<std::string> arguments = {input, output, "--tail", "0.1"};
		arguments.insert (arguments.end (), spelling.begin (), spelling.end ());
		const ToolRun run = render (arguments);
		ASSERT_EQ (run.status, 0) << run.err;
		EXPECT_EQ (run.err, "");
		const StereoAudio in = readAudioFile (input), out = readAudioFile (output);
		for (size_t i = 0; i < in.left.size (); ++i)
		{
			ASSERT_NEAR (out.left[i], in.left[i] * gain, 1e-6) << spelling[1] << " frame " << i;
			ASSERT_NEAR (out.right[i], in.right[i] * gain, 1e-6) << spelling[1] << " frame " << i;
		}
	}
}

TEST_F (RenderTool, AutomationLandsInTheBlockWhereItFalls)
{
	// At 16000 Hz in blocks of 256, 0.3 s is frame 4800 in the block from
	// 4608, and 0.6 s is frame 9600 in the block from 9472: bypass holds for
	// exactly the blocks from 4608 to 9471.
	const std::string input = writeInput ("in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 16000, 2, 16000);
	std::ofstream (path ("points.txt")) << "# parameter, time, value\nBypass, 0.3, On\nBypass, 0.6, Off\n";
	std::ofstream (path ("points.json")) << R"([{"parameter": "Bypass", "time": 0.6, "value": 0},
	                                            {"parameter": "Bypass", "time": 0.3, "value": 1}])";
	for (const char* points : {"points.txt", "points.json"})
	{
		const std::string output = path (std::string (points) + ".wav");
		const ToolRun run = render ({input, output, "--automation", path (points), "--block", "256", "--set", "Level=-12",
		                         "--no-tail"});
		ASSERT_EQ (run.status, 0) << run.err;
		const StereoAudio in = readAudioFile (input), out = readAudioFile (output);
		auto bypassed = [&] (size_t frame) {
			return out.left[frame] == in.left[frame] && out.right[frame] == in.right[frame];
		};
		for (size_t i = 4608; i < 9472; ++i)
			ASSERT_TRUE (bypassed (i)) << points << " frame " << i;
		size_t processed = 0;
		for (size_t i = 4608 - 256; i < 4608; ++i)
			processed += !bypassed (i);
		for (size_t i = 9472; i < 9472 + 256; ++i)
			processed += !bypassed (i);
		EXPECT_EQ (processed, 512u) << points << ": the blocks on either side are processed";
	}
}

TEST_F (RenderTool, DecayTimeGrowsWithRvbTime)
{
	// At the default Mix, with the dry impulse in the response.
	double previous = 0.0;
	for (const char* rvbTime : {"0.8", "2", "5"})
	{
		const std::string ir = path (std::string ("ir-") + rvbTime + ".wav");
		const std::string plot = path (std::string ("ir-") + rvbTime + ".png");
		const ToolRun run =
		    render ({"--ir", ir, "--plot", plot, "--rate", "16000", "--set", std::string ("Rvb Time=") + rvbTime});
		ASSERT_EQ (run.status, 0) << run.err;
		const auto reported = run.out.find ("decay time T60 ");
		ASSERT_NE (reported, std::string::npos) << run.out;
		const double decaySeconds = std::atof (run.out.c_str () + reported + 15);
		EXPECT_GT (decaySeconds, previous * 1.2) << "Rvb Time " << rvbTime;
		previous = decaySeconds;

		const StereoAudio response = readAudioFile (ir);
		EXPECT_EQ (response.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
		const auto decay = kaliro::render::analyseDecay (response.left, response.right, response.sampleRate, 1);
		EXPECT_NEAR (decay.decaySeconds, decaySeconds, 0.005) << "the file holds the response measured";
		EXPECT_EQ (slurp (plot).substr (0, 8), "\x89PNG\r\n\x1a\n");
	}
}

TEST_F (RenderTool, ListShowsRangesDefaultsAndCurrentValues)
{
	const ToolRun run = render ({"--list", "--set", "Rvb Time=10", "--set", "Mix=30"});
	ASSERT_EQ (run.status, 0) << run.err;
	EXPECT_NE (run.err.find ("warning: Rvb Time 10 is outside 0.80 s to 6.00 s; it becomes 6.00 s"), std::string::npos)
	    << run.err;
	// Columns aside: runs of spaces count as one.
	std::string listing;
	for (char c : run.out)
		if (c != ' ' || listing.empty () || listing.back () != ' ')
			listing += c;
	for (const char* line : {"Level -36.00 dB to 12.00 dB 0.00 dB 0.00 dB\n", "Mix 0 % to 100 % 50 % 30 %\n",
	                         "Rvb Time 0.80 s to 6.00 s 1.60 s 6.00 s\n", "Bypass Off to On Off Off\n"})
		EXPECT_NE (listing.find (line), std::string::npos) << line << run.out;
	EXPECT_EQ (files (), std::vector<std::string> ());
}

TEST_F (RenderTool, BadInputFailsInOneLineAndLeavesNothingBehind)
{
	writeInput ("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 2, 2000);
	writeInput ("six.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 6, 10);
	std::ofstream (path ("text.wav")) << "not audio at all\n";
	std::ofstream (path ("bad-points.txt")) << "Mix, 0.1, 20\nWet, 0.2, 30\n";
	std::ofstream (path ("existing.wav")) << "keep me";
	fs::create_directory (path ("folder.wav"));
	fs::create_directories (path ("empty.vst3/Contents"));
	const std::vector<std::string> before = files ();

	const std::string in = path ("in.wav");
	const struct
	{
		std::vector<std::string> arguments;
		const char* message;
	} cases[] = {
	    {{path ("missing.wav"), path ("out.wav")}, "missing.wav: No such file or directory"},
	    {{path ("folder.wav"), path ("out.wav")}, "folder.wav is a folder, not an audio file"},
	    {{path ("text.wav"), path ("out.wav")}, "text.wav: not an audio file in a format this tool reads"},
	    {{path ("six.wav"), path ("out.wav")}, "six.wav has 6 channels; the plug-in takes mono or stereo input"},
	    {{in, path ("out.wav"), "--set", "Wet=30"}, "unknown parameter \"Wet\" (the plug-in has Level, Mix"},
	    {{in, path ("out.wav"), "--set", "Mix=lots"}, "value \"lots\" for Mix is not a number"},
	    {{in, path ("out.wav"), "--set", "Rvb Time=2.5ms"}, "value \"2.5ms\" for Rvb Time is not a number"},
	    {{in, path ("out.wav"), "--set-normalized", "Mix=half"}, "normalized value \"half\" for Mix is not a number"},
	    {{in, path ("out.wav"), "--set", "Mix"}, "\"Mix\" is not TITLE=VALUE"},
	    {{in, path ("out.wav"), "--automation", path ("bad-points.txt")}, "bad-points.txt:2: unknown parameter \"Wet\""},
	    {{in, path ("out.wav"), "--automation", path ("none.txt")}, "none.txt: No such file or directory"},
	    {{in, path ("out.wav"), "--bundle", path ("none.vst3")}, "cannot load"},
	    {{in, path ("out.wav"), "--bundle", path ("empty.vst3")}, "cannot load"},
	    {{in, path ("out.flac"), "--bits", "float"}, "FLAC cannot hold 32-bit float samples"},
	    {{in, path ("existing.wav")}, "existing.wav exists; add --force to replace it"},
	    {{in, path ("no/such/folder/out.wav")}, "cannot create"},
	    {{in, path ("out.wav"), "--ir", path ("ir.wav"), "--plot", path ("ir.png"), "--set", "Wet=1"},
	     "unknown parameter"},
	    {{"--ir", path ("ir.wav"), "--plot", path ("ir.png"), "--set", "Mix=some"}, "is not a number"},
	    {{in, path ("out.wav"), "--block", "0"}, "--block takes a whole number from 1 to 65536"},
	};
	for (const auto& c : cases)
	{
		const ToolRun run = render (c.arguments);
		EXPECT_NE (run.status, 0) << c.message;
		EXPECT_NE (run.err.find (c.message), std::string::npos) << run.err;
		EXPECT_EQ (run.err.rfind ("kaliro-render: ", 0), 0u) << run.err;
		EXPECT_EQ (std::count (run.err.begin (), run.err.end (), '\n'), 1) << run.err;
		EXPECT_EQ (files (), before) << c.message;
	}
	EXPECT_EQ (slurp (path ("existing.wav")), "keep me");
}

TEST_F (RenderTool, ForceReplacesAnExistingOutput)
{
	const std::string input = writeInput ("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 2, 1000);
	std::ofstream (path ("out.wav")) << "old";
	const ToolRun run = render ({input, path ("out.wav"), "--force", "--no-tail"});
	ASSERT_EQ (run.status, 0) << run.err;
	EXPECT_EQ (readAudioFile (path ("out.wav")).left.size (), 1000u);
	EXPECT_EQ (files (), (std::vector<std::string> {"in.wav", "out.wav"}));
}

TEST_F (RenderTool, AnInterruptedRenderLeavesNothingBehind)
{
	// The input comes through a pipe that stalls mid-file, so the render is
	// surely under way when the signal arrives.
	const std::string pipe = path ("in.wav");
	ASSERT_EQ (mkfifo (pipe.c_str (), 0600), 0);
	const std::string source = writeInput ("source.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 2, 16000);
	const std::string bytes = slurp (source);
	const pid_t pid = start ({pipe, path ("out.wav")});
	{
		std::ofstream writer (pipe, std::ios::binary);
		writer.write (bytes.data (), static_cast<std::streamsize> (bytes.size () / 2));
		writer.flush ();
		// Wait for the output's temporary file, then stop the render.
		for (int i = 0; i < 600 && files ().size () < 3; ++i)
			std::this_thread::sleep_for (std::chrono::milliseconds (50));
		ASSERT_EQ (files ().size (), 3u);
		kill (pid, SIGTERM);
		const ToolRun run = finish (pid);
		EXPECT_EQ (run.status, -1);
	}
	EXPECT_EQ (files (), (std::vector<std::string> {"in.wav", "source.wav"}));
}

} // namespace
