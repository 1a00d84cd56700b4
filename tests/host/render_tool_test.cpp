// SPDX-License-Identifier: GPL-3.0-or-later
// kaliro-render end to end: the built tool renders small generated files
// through the built bundle, and the results are read back. Pipes, sockets,
// devices and links it writes to are made in the test's scratch folder.
#include "bundle.h"
#include "paramids.h"
#include "scratchfolder.h"
#include "toolrunner.h"

#include "render/audiofile.h"
#include "render/decay.h"
#include "render/loudness.h"

#include "factorypresets.h"
#include "plugcontroller.h"
#include "presetcontroller.h"
#include "presetfolder.h"
#include "vstpreset.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using kaliro::render::StereoAudio;
using kaliro::render::readAudioFile;
using kaliro::test::ToolRun;
using kaliro::test::ToolStart;
using kaliro::test::slurp;
namespace fs = std::filesystem;

namespace {

/** Generated test signals: deterministic noise and sines in [-0.5, 0.5]. */
double signal (int channel, std::int64_t frame)
{
	// Channel 0 is a sine at 0.031 radians per frame with amplitude 0.5. Every other channel is
	// noise computed from the frame number alone, so each run writes the same file.
	if (channel == 0)
		return 0.5 * std::sin (0.031 * static_cast<double> (frame));
	// The product is taken in 32-bit unsigned arithmetic and wraps modulo 2^32, which keeps the
	// result a pure function of frame.
	const auto noise = static_cast<std::uint32_t> (frame * 2654435761u + 12345u);
	// noise % 20001 lies in 0..20000. Dividing by 20000 and subtracting 0.5 maps it onto [-0.5,
	// 0.5]; for example, 10000 gives 0.0.
	return static_cast<double> (noise % 20001u) / 20000.0 - 0.5;
}

/** Reads everything from fd until its writer closes it. */
std::string drain (int fd)
{
	std::string data;
	char buffer[65536];
	// read returns 0 only once every writer has closed its end, so the loop ends at end of file
	// and not when a read merely comes up short.
	for (ssize_t got; (got = read (fd, buffer, sizeof (buffer))) != 0;)
	{
		// An interrupted read is retried. Any other error ends the loop, and the bytes read so far
		// are returned.
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0)
			break;
		data.append (buffer, static_cast<size_t> (got));
	}
	return data;
}

// Each test gets a fresh scratch folder. The tool runs in root, while inputs and outputs go into
// its files subfolder, so files() lists only what the test and the tool made there.
class RenderTool : public ::testing::Test
{
protected:
	void SetUp () override
	{
		root = scratch.path ();
		folder = root + "/files";
		// create_directory is enough because the scratch root already exists.
		fs::create_directory (folder);
	}

	std::string path (const std::string& name) const { return folder + "/" + name; }

	// The command line is the built tool, --bundle with the built bundle, then the test's own
	// arguments, run in root.
	ToolStart how (const std::vector<std::string>& arguments) const
	{
		ToolStart start;
		start.arguments = {KALIRO_RENDER_PATH, "--bundle", kaliro::test::bundlePath ()};
		start.arguments.insert (start.arguments.end (), arguments.begin (), arguments.end ());
		start.folder = root;
		start.environment = {"TMPDIR=" + root}; // where standard input is kept while it is read
		return start;
	}

	// Runs the tool to the end and returns its exit status with everything it wrote to standard
	// output and standard error.
	ToolRun render (const std::vector<std::string>& arguments) const { return kaliro::test::runTool (how (arguments)); }

	/** Writes frames of the test signal (or of value, when given). */
	std::string writeInput (const std::string& name, int format, int rate, int channels, std::int64_t frames,
	                        std::optional<double> value = {}) const
	{
		// Zeroing SF_INFO keeps fields that are not set here from passing stray values to sf_open.
		SF_INFO info {};
		info.samplerate = rate;
		info.channels = channels;
		info.format = format;
		SNDFILE* file = sf_open (path (name).c_str (), SFM_WRITE, &info);
		// EXPECT rather than ASSERT, because ASSERT_* returns void and cannot be used in a
		// function that returns a string.
		EXPECT_TRUE (file) << sf_strerror (nullptr);
		// With clipping on, values past full scale are written as full scale in integer formats
		// rather than wrapping around.
		sf_command (file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
		// Samples are interleaved, with frame i of channel c at index i * channels + c; for
		// stereo, the right sample of frame 3 is at index 7.
		std::vector<double> samples (static_cast<size_t> (frames * channels));
		for (std::int64_t i = 0; i < frames; ++i)
			for (int c = 0; c < channels; ++c)
				samples[static_cast<size_t> (i * channels + c)] = value ? *value : signal (c, i);
		sf_writef_double (file, samples.data (), frames);
		sf_close (file);
		return path (name);
	}

	// Sorted names, so comparisons with expected lists do not depend on the order the directory
	// returns.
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
std::int64_t reportedTail (double rate, const char* rvbTime = "")
{
	// Builds a separate plug-in, offline at 512 frames, to learn the tail a host would be told at
	// this rate.
	auto plugin = kaliro::test::createPlugin ();
	plugin->setup (rate, 512, Steinberg::Vst::kSample32, Steinberg::Vst::kOffline);
	plugin->activate (true);
	// An empty string skips the change, so the tail is the one for the default Rvb Time.
	if (*rvbTime)
	{
		// The array starts zeroed, so copying the characters one by one leaves the terminator in
		// place.
		Steinberg::Vst::String128 text {};
		for (int i = 0; rvbTime[i]; ++i)
			text[i] = static_cast<Steinberg::Vst::TChar> (rvbTime[i]);
		double normalized = 0.0;
		// The controller parses the text into a normalized value, which is then sent to the
		// processor as a change.
		EXPECT_EQ (plugin->controller ()->getParamValueByString (Steinberg::Vst::kRvbTimeId, text, normalized),
		           Steinberg::kResultOk);
		kaliro::host::ParameterChanges changes;
		changes.add (Steinberg::Vst::kRvbTimeId, normalized);
		kaliro::host::AudioBuffers buffers (2, 512, false, false);
		// A block of 0 frames delivers the change without audio, so getTailSamples afterwards
		// reflects the new Rvb Time.
		plugin->process (buffers, 0, &changes);
	}
	return plugin->processor ()->getTailSamples ();
}

// Output length is the input's frames plus the tail. A case of -1 takes the plug-in's report;
// --tail 0.25 at 32000 Hz gives 8000 frames, and --no-tail gives 0.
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
		// Must match the Rvb Time given with --set, so that reportedTail asks about the same
		// setting the tool rendered with.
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
		// The captured standard error is not a terminal, so the tool must print no progress there.
		EXPECT_EQ (run.err, "") << "no progress when stderr is not a terminal";
		// rfind with position 0 only matches at the start, so the summary must begin with the
		// output path and ": ".
		EXPECT_EQ (run.out.rfind (path (c.output) + ": ", 0), 0u) << run.out;
		EXPECT_NE (run.out.find ("real time"), std::string::npos) << run.out;

		const StereoAudio output = readAudioFile (path (c.output));
		const std::int64_t tail = c.tail >= 0 ? c.tail : reportedTail (c.rate, c.rvbTime);
		EXPECT_EQ (static_cast<std::int64_t> (output.left.size ()), frames + tail) << c.output;
		// The FLAC case has mono input, yet the output is still two channels.
		EXPECT_EQ (output.channels, 2);
		EXPECT_EQ (output.sampleRate, c.rate);
		// The whole format is compared, major type and subtype, so a change of bit depth would
		// fail here too.
		EXPECT_EQ (output.format, c.format) << "the output keeps the input's encoding";
	}
}

TEST_F (RenderTool, TheNameOrTheOptionsChooseTheFormat)
{
	const std::string input = writeInput ("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, 4000);
	// 4000 input frames plus --tail 0.05 at 48000 Hz, which is 2400 frames.
	const std::int64_t expected = 4000 + 2400;
	// With no options the extension decides and the input's 16-bit depth carries over. --format
	// overrides the extension, as in told.wav becoming AIFF, and --bits picks the subtype; .oga
	// and .ogg both mean Ogg Vorbis.
	const struct
	{
		const char* output;
		std::vector<std::string> options;
		int format;
	} cases[] = {
	    {"plain.wav", {}, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
	    {"by-name.flac", {}, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
	    {"told.wav", {"--format", "aiff", "--bits", "24"}, SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
	    {"short.aif", {"--bits", "float"}, SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
	    {"vorbis.ogg", {}, SF_FORMAT_OGG | SF_FORMAT_VORBIS},
	    {"vorbis.oga", {}, SF_FORMAT_OGG | SF_FORMAT_VORBIS},
	    {"speech.opus", {}, SF_FORMAT_OGG | SF_FORMAT_OPUS},
	    {"song.mp3", {}, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
	    {"no-extension", {"--format", "flac"}, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
	};
	for (const auto& c : cases)
	{
		std::vector<std::string> arguments = {input, path (c.output), "--tail", "0.05", "--quiet"};
		arguments.insert (arguments.end (), c.options.begin (), c.options.end ());
		const ToolRun run = render (arguments);
		ASSERT_EQ (run.status, 0) << c.output << ": " << run.err;
		EXPECT_EQ (run.out, "") << "--quiet prints no summary";
		const StereoAudio output = readAudioFile (path (c.output));
		EXPECT_EQ (output.format, c.format) << c.output;
		EXPECT_EQ (static_cast<std::int64_t> (output.left.size ()), expected) << c.output;
	}
	// An unknown extension, none at all, or a trailing one is a usage error (status 2), and no
	// file of that name is made.
	for (const char* name : {"out.xyz", "out", "out.wav.bak"})
	{
		const ToolRun run = render ({input, path (name)});
		EXPECT_EQ (run.status, 2) << name;
		EXPECT_NE (run.err.find ("from its name: end it in .wav"), std::string::npos) << run.err;
		EXPECT_FALSE (fs::exists (path (name)));
	}
	// 44100 Hz is not among the rates Opus takes, so this input cannot go to Opus. The message
	// lists the allowed rates, and the exit is 1.
	const std::string cd = writeInput ("cd.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 100);
	const ToolRun opus = render ({cd, path ("cd.opus")});
	EXPECT_EQ (opus.status, 1);
	EXPECT_EQ (opus.err, "kaliro-render: Ogg Opus takes 8000, 12000, 16000, 24000 or 48000 Hz, not 44100 Hz; "
	                     "choose another format\n");
}

// Covers 16 and 24-bit PCM, float and double, mono and stereo, 32 and 64-bit processing, and
// blocks from 1 frame up to 4096, more than the file holds.
TEST_F (RenderTool, BypassGivesTheInputBackExactly)
{
	// Integer samples are already on the output's steps: dither leaves them.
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
		// The extension follows the major format taken through the type mask; the second case, for
		// example, is named in2.flac.
		const std::string name = "in" + std::to_string (++n) + ((c.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC ? ".flac"
		                                                         : (c.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_AIFF ? ".aiff"
		                                                                                                              : ".wav");
		const std::string input = writeInput (name, c.format, 16000, c.channels, 3000);
		const std::string output = path ("out-" + name);
		const ToolRun run = render ({input, output, "--bypass", "--precision", c.precision, "--block", c.block});
		ASSERT_EQ (run.status, 0) << run.err;
		const StereoAudio in = readAudioFile (input), out = readAudioFile (output);
		// The output may be longer because of the tail, so only the input's frames are compared
		// sample for sample.
		ASSERT_GE (out.left.size (), in.left.size ());
		for (size_t i = 0; i < in.left.size (); ++i)
		{
			// Exact equality with no tolerance: bypass plus writing must give every integer sample
			// back.
			ASSERT_EQ (out.left[i], in.left[i]) << name << " frame " << i;
			ASSERT_EQ (out.right[i], in.right[i]) << name << " frame " << i;
		}
		// Frames past the input come from the tail, and in bypass they must be exactly 0.
		for (size_t i = in.left.size (); i < out.left.size (); ++i)
			ASSERT_TRUE (out.left[i] == 0.0 && out.right[i] == 0.0) << name << ": the tail of a bypass is silent";
	}
}

TEST_F (RenderTool, DitherKeepsDetailBelowTheLastBit)
{
	// A level of 0.3 steps of a 16-bit file, broken every 100 frames by a
	// louder sample as music would: plain rounding loses it, dither keeps
	// it as the average of noise of about a step.
	const double step = 1.0 / 32768.0;
	// Written as float so the sub-step level survives in the input file.
	const std::string input = path ("quiet.wav");
	{
		SF_INFO info {};
		info.samplerate = 16000;
		info.channels = 1;
		info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
		SNDFILE* file = sf_open (input.c_str (), SFM_WRITE, &info);
		std::vector<double> samples (20000, 0.3 * step);
		// Every 100th sample is 5 steps.
		for (size_t i = 0; i < samples.size (); i += 100)
			samples[i] = 5.0 * step;
		sf_writef_double (file, samples.data (), static_cast<sf_count_t> (samples.size ()));
		sf_close (file);
	}
	// The two renders differ only in --no-dither: both bypass, 16 bits, no tail.
	ASSERT_EQ (render ({input, path ("plain.wav"), "--bypass", "--bits", "16", "--no-tail", "--no-dither"}).status, 0);
	ASSERT_EQ (render ({input, path ("dithered.wav"), "--bypass", "--bits", "16", "--no-tail"}).status, 0);
	const StereoAudio plain = readAudioFile (path ("plain.wav")), dithered = readAudioFile (path ("dithered.wav"));
	double plainSum = 0.0, sum = 0.0;
	for (size_t i = 0; i < dithered.left.size (); ++i)
	{
		// Skips the louder samples, so the sums measure only the quiet level.
		if (i % 100 == 0)
			continue;
		// Dither noise of about one step plus 0.3 of a step stays within 2 steps.
		ASSERT_LE (std::abs (dithered.left[i]), 2.0 * step) << "at most one step of noise";
		plainSum += plain.left[i];
		sum += dithered.left[i];
	}
	// 0.3 of a step rounds to 0 every time without dither, so the plain sum is exactly 0.
	EXPECT_EQ (plainSum, 0.0);
	// 99 of every 100 samples are summed, hence the 0.99. With 20000 samples that is 19800, whose
	// mean in steps must be 0.3 within 0.03.
	EXPECT_NEAR (sum / (0.99 * static_cast<double> (dithered.left.size ())) / step, 0.3, 0.03);
}

TEST_F (RenderTool, DigitalSilenceStaysExactlyZero)
{
	// Silence through the plug-in is not exactly 0 (its tail dies away to
	// about 1e-19), but a 16-bit file of it is: no dither noise. A sound
	// then silence: its reverberation is dithered while it is audible, and
	// its tail ends in exact zeros.
	const std::string silence = writeInput ("silence.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 16000, 2, 32000, 0.0);
	// 32000 frames plus a 1 s tail at 16000 Hz gives the 48000 frames checked next.
	ASSERT_EQ (render ({silence, path ("silence16.wav"), "--bits", "16", "--tail", "1"}).status, 0);
	const StereoAudio quiet = readAudioFile (path ("silence16.wav"));
	ASSERT_EQ (quiet.left.size (), 48000u);
	for (size_t i = 0; i < quiet.left.size (); ++i)
		ASSERT_TRUE (quiet.left[i] == 0.0 && quiet.right[i] == 0.0) << "frame " << i;

	// 1600 frames, 0.1 s of the test signal, followed by the tail.
	const std::string burst = writeInput ("burst.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 16000, 2, 1600);
	ASSERT_EQ (render ({burst, path ("burst16.wav"), "--bits", "16", "--set", "Rvb Time=0.8", "--tail", "6"}).status, 0);
	// A float render of the same settings, without dither, serves as the exact reference for when
	// the tail falls below the last 16-bit bit.
	ASSERT_EQ (render ({burst, path ("burst-float.wav"), "--set", "Rvb Time=0.8", "--tail", "6"}).status, 0);
	const StereoAudio dithered = readAudioFile (path ("burst16.wav")), exact = readAudioFile (path ("burst-float.wav"));
	// Half a 16-bit step; anything smaller rounds to 0.
	const double halfStep = 0.5 / 32768.0;
	size_t lastAudible = 0;
	// Ends at the last frame where either channel of the exact render still reaches half a step.
	for (size_t i = 0; i < exact.left.size (); ++i)
		if (std::abs (exact.left[i]) >= halfStep || std::abs (exact.right[i]) >= halfStep)
			lastAudible = i;
	ASSERT_GT (lastAudible, 1600u) << "the tail is above the last bit for a while";
	// Leaves at least 4096 frames after the last audible one, so the check below covers a real
	// stretch of silence.
	ASSERT_LT (lastAudible + 2 * 2048, exact.left.size ()) << "and falls below it well before the end";
	// Past that frame, the dithered 16-bit file must hold exact zeros and no dither noise.
	for (size_t i = lastAudible + 1; i < dithered.left.size (); ++i)
		ASSERT_TRUE (dithered.left[i] == 0.0 && dithered.right[i] == 0.0) << "frame " << i;
}

TEST_F (RenderTool, GainAndNormalizeSetTheLevelWritten)
{
	const std::string input = writeInput ("in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 16000, 2, 8000);
	// -6.0206 dB is 20 log10 of 0.5, so in bypass every sample is halved, within the precision of
	// a float file.
	ASSERT_EQ (render ({input, path ("half.wav"), "--bypass", "--gain", "-6.020599913279624", "--no-tail"}).status, 0);
	const StereoAudio in = readAudioFile (input), half = readAudioFile (path ("half.wav"));
	for (size_t i = 0; i < in.left.size (); ++i)
		ASSERT_NEAR (half.left[i], in.left[i] / 2.0, 1e-7) << i;

	// --normalize scales the render so its peak lands on the target, and the summary reports it
	// with one decimal.
	for (const char* target : {"-1", "-20"})
	{
		const std::string output = path (std::string ("normalized") + target + ".wav");
		const ToolRun run = render ({input, output, "--set", "Rvb Time=3", "--normalize", target, "--tail", "1"});
		ASSERT_EQ (run.status, 0) << run.err;
		EXPECT_NE (run.out.find (std::string ("peak ") + target + ".0 dBFS after "), std::string::npos) << run.out;
		const StereoAudio out = readAudioFile (output);
		double peak = 0.0;
		for (size_t i = 0; i < out.left.size (); ++i)
			peak = std::max ({peak, std::abs (out.left[i]), std::abs (out.right[i])});
		// The peak is taken over both channels in dB and must match the target within 0.001 dB.
		EXPECT_NEAR (20.0 * std::log10 (peak), std::atof (target), 0.001) << target;
	}
}

// Mix 0 with Level -6 dB, spelled three ways: titles and units in any letter case, spaces around
// '=', and normalized values.
TEST_F (RenderTool, ParametersSetByTextReachTheProcessor)
{
	// Mix 0 leaves the dry signal, scaled by the level: -6 dB.
	const std::string input = writeInput ("in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 16000, 2, 4000);
	// -6 dB as a linear gain, about 0.501.
	const double gain = std::pow (10.0, -6.0 / 20.0);
	// Level 0.625 normalized is -6 dB on its range of -36 to 12 dB: -36 + 0.625 * 48 = -6. Mix 0
	// is 0 either way.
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
			// Only the input's frames are compared; the 0.1 s tail after them is not.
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
	// A text file with a heading line, a line starting with #, quoted titles, times as
	// minutes:seconds and in ms, and values On and Off.
	std::ofstream (path ("points.txt")) << "\"parameter\", \"time\", \"value\"\n# a heading, then quoted titles\n"
	                                       "\"Bypass\", 0:00.3, On\n\"Bypass\", 600 ms, Off\n";
	// The same points in JSON, out of time order, with time as a string with a unit or a bare
	// number of seconds, and value as a number or "yes".
	std::ofstream (path ("points.json")) << R"([{"parameter": "Bypass", "time": "0.6s", "value": 0},
	                                            {"parameter": "Bypass", "time": 0.3, "value": "yes"}])";
	for (const char* points : {"points.txt", "points.json"})
	{
		const std::string output = path (std::string (points) + ".wav");
		// Blocks of 256 set where each point lands. Level -12 makes sure that no processed frame
		// equals its input.
		const ToolRun run = render ({input, output, "--automation", path (points), "--block", "256", "--set", "Level=-12",
		                             "--no-tail"});
		ASSERT_EQ (run.status, 0) << run.err;
		const StereoAudio in = readAudioFile (input), out = readAudioFile (output);
		auto bypassed = [&] (size_t frame) {
			return out.left[frame] == in.left[frame] && out.right[frame] == in.right[frame];
		};
		// Every frame from the block at 4608 through the one ending at 9471 must be bypassed.
		for (size_t i = 4608; i < 9472; ++i)
			ASSERT_TRUE (bypassed (i)) << points << " frame " << i;
		size_t processed = 0;
		// The block just before 4608 and the block from 9472 must have every frame processed: 256
		// + 256 = 512.
		for (size_t i = 4608 - 256; i < 4608; ++i)
			processed += !bypassed (i);
		for (size_t i = 9472; i < 9472 + 256; ++i)
			processed += !bypassed (i);
		EXPECT_EQ (processed, 512u) << points << ": the blocks on either side are processed";
	}
}

TEST_F (RenderTool, ARampGlidesWhereAStepJumps)
{
	// Dry only (Mix 0), a steady sine, and Level from -36 dB to 0 dB at
	// 1 s: as a ramp, halfway there (normalized) at 0.5 s, that is -18 dB.
	const int rate = 16000;
	const std::string input = path ("sine.wav");
	{
		SF_INFO info {};
		info.samplerate = rate;
		info.channels = 1;
		info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
		SNDFILE* file = sf_open (input.c_str (), SFM_WRITE, &info);
		// 1.5 s of a 500 Hz sine at 16000 Hz, which is 24000 frames.
		std::vector<double> sine (static_cast<size_t> (rate * 3 / 2));
		for (size_t i = 0; i < sine.size (); ++i)
			sine[i] = 0.5 * std::sin (2.0 * M_PI * 500.0 * static_cast<double> (i) / rate);
		sf_writef_double (file, sine.data (), static_cast<sf_count_t> (sine.size ()));
		sf_close (file);
	}
	// The ramp file glides from the current -36 dB to 0 dB, arriving at 1.0 s. The step file holds
	// -36 dB until 1.0 s and then jumps.
	std::ofstream (path ("ramp.txt")) << "Level, 1.0, 0 dB, ramp\n";
	std::ofstream (path ("step.txt")) << "Level, 1.0, 0 dB\n";
	// RMS over rate/20 = 800 frames from the given time, in dB relative to the sine's RMS of
	// 0.5/√2, so full level reads 0 dB.
	auto levelAt = [&] (const StereoAudio& out, double seconds) {
		// RMS over 50 ms, relative to the sine's.
		const auto first = static_cast<size_t> (seconds * rate);
		double energy = 0.0;
		for (size_t i = first; i < first + rate / 20; ++i)
			energy += out.left[i] * out.left[i];
		return 20.0 * std::log10 (std::sqrt (energy / (rate / 20)) / (0.5 / std::sqrt (2.0)));
	};
	for (const char* points : {"ramp.txt", "step.txt"})
	{
		const ToolRun run = render ({input, path (std::string (points) + ".wav"), "--automation", path (points),
		                             "--set", "Mix=0", "--set", "Level=-36", "--no-tail", "--block", "64"});
		ASSERT_EQ (run.status, 0) << run.err;
	}
	const StereoAudio ramp = readAudioFile (path ("ramp.txt.wav")), step = readAudioFile (path ("step.txt.wav"));
	// The processor smooths Level (about 23 ms behind), hence the margins.
	EXPECT_NEAR (levelAt (ramp, 0.1), -36.0 + 36.0 * 0.125, 1.5);
	// The window from 0.475 s centres on 0.5 s, halfway through the ramp, at -18 dB.
	EXPECT_NEAR (levelAt (ramp, 0.475), -18.0, 1.5);
	EXPECT_NEAR (levelAt (ramp, 1.2), 0.0, 0.2);
	// The step has not moved yet at 0.5 s.
	EXPECT_NEAR (levelAt (step, 0.475), -36.0, 0.2);
	EXPECT_NEAR (levelAt (step, 1.2), 0.0, 0.2);
	// Starting at -100 dB lets the first window pass. Each window, 0.1 s apart, must then read
	// louder than the one before.
	double previous = -100.0;
	for (double t = 0.0; t < 1.0; t += 0.1)
	{
		EXPECT_GT (levelAt (ramp, t), previous) << "the ramp rises steadily, at " << t;
		previous = levelAt (ramp, t);
	}
}

// Impulse-response renders, with no input file, at 16000 Hz. Each longer Rvb Time must raise the
// reported T60 by at least 20%.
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
		// "decay time T60 " is 15 characters, so atof reads the number that follows it.
		const double decaySeconds = std::atof (run.out.c_str () + reported + 15);
		EXPECT_GT (decaySeconds, previous * 1.2) << "Rvb Time " << rvbTime;
		previous = decaySeconds;

		const StereoAudio response = readAudioFile (ir);
		EXPECT_EQ (response.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
		// The written response is measured again with the same analyser and must give the T60 the
		// summary reported, within 5 ms.
		const auto decay = kaliro::render::analyseDecay (response.left, response.right, response.sampleRate, 1);
		EXPECT_NEAR (decay.decaySeconds, decaySeconds, 0.005) << "the file holds the response measured";
		// The first 8 bytes of the plot must be the PNG signature.
		EXPECT_EQ (slurp (plot).substr (0, 8), "\x89PNG\r\n\x1a\n");
	}
}

TEST_F (RenderTool, ListShowsRangesDefaultsCurrentValuesAndUnits)
{
	// Rvb Time 10 lies above its range and is clamped with one warning. Predelay 250 is exactly
	// its maximum and draws none.
	const ToolRun run = render ({"--list", "--set", "Rvb Time=10", "--set", "Mix=30", "--set", "Predelay=250"});
	ASSERT_EQ (run.status, 0) << run.err;
	EXPECT_EQ (run.err, "kaliro-render: warning: Rvb Time 10 is outside 0.80 s to 6.00 s; it becomes 6.00 s\n")
	    << "250 is Predelay's end, not outside it";
	// Columns aside: runs of spaces count as one.
	std::string listing;
	// Collapses each run of spaces into one, so column widths do not matter to the lines searched
	// for.
	for (char c : run.out)
		if (c != ' ' || listing.empty () || listing.back () != ' ')
			listing += c;
	// Each line reads id, title, range, default, current value and units; Bypass shows Off and On
	// and is marked (bypass).
	for (const char* line : {" 0 Level -36.00 to 12.00 0.00 0.00 dB\n", " 1 Mix 0 to 100 50 30 %\n",
	                         " 2 Predelay 1.0 to 250.0 10.0 250.0 ms\n", " 3 Rvb Time 0.80 to 6.00 1.60 6.00 s\n",
	                         " 7 Bypass Off to On Off Off (bypass)\n"})
		EXPECT_NE (listing.find (line), std::string::npos) << line << run.out;
	// --list renders nothing and creates no file.
	EXPECT_EQ (files (), std::vector<std::string> ());
}

/** The normalized values of the first seven parameters that --list --json reports. */
std::vector<double> listedValues (const ToolRun& run)
{
	// Returns an empty vector on a parse error or without "parameters", so a comparison with the
	// expected values fails instead of crashing.
	rapidjson::Document json;
	json.Parse (run.out.c_str ());
	std::vector<double> values;
	if (json.HasParseError () || !json.HasMember ("parameters"))
		return values;
	// Takes at most the first seven entries, ids 0 to 6; entry 7, Bypass, is left out.
	for (rapidjson::SizeType i = 0; i < json["parameters"].Size () && i < 7; ++i)
		values.push_back (json["parameters"][i]["currentNormalized"].GetDouble ());
	return values;
}

std::vector<double> presetValues (const Steinberg::Vst::FactoryPreset& preset)
{
	// Copies the preset's values into a vector so it compares directly with listedValues.
	return {preset.values.begin (), preset.values.end ()};
}

std::string factoryPresetFile (const Steinberg::Vst::FactoryPreset& preset)
{
	// The factory file for a preset, under the build's preset folder, in its vendor and plug-in
	// subfolders and named after the preset.
	return std::string (KALIRO_PRESETS_DIR) + "/ORVELA Soft/kv KALIRO Plate/" + preset.name + ".vstpreset";
}

TEST_F (RenderTool, ListPresetsShowsEachFactoryPresetWithItsPurposeAndValues)
{
	const auto& presets = Steinberg::Vst::factoryPresets ();
	const ToolRun text = render ({"--list-presets"});
	ASSERT_EQ (text.status, 0) << text.err;
	for (const auto& preset : presets)
	{
		// For each preset: its name indented by two spaces, then its purpose and a line starting
		// with Level, each indented by six.
		EXPECT_NE (text.out.find (std::string ("\n  ") + preset.name + "\n      " + preset.purpose + "\n      Level "),
		           std::string::npos)
		    << preset.name << "\n" << text.out;
	}
	// One preset's values are shown with units and decimals as the controller displays them.
	EXPECT_NE (text.out.find ("Mix 22 %, Predelay 40.0 ms, Rvb Time 1.50 s, Diffusion 80 %, HFDamp 25 %, LPCut 11000 Hz"),
	           std::string::npos)
	    << "values as the controller shows them: " << text.out;

	// The JSON lists the factory presets in the same order, each with seven normalized values that
	// must equal the table exactly.
	const ToolRun run = render ({"--list-presets", "--json"});
	ASSERT_EQ (run.status, 0) << run.err;
	rapidjson::Document json;
	json.Parse (run.out.c_str ());
	ASSERT_FALSE (json.HasParseError ()) << run.out;
	ASSERT_EQ (json["presets"].Size (), presets.size ());
	for (rapidjson::SizeType i = 0; i < presets.size (); ++i)
	{
		const auto& listed = json["presets"][i];
		EXPECT_STREQ (listed["name"].GetString (), presets[i].name);
		ASSERT_EQ (listed["values"].Size (), 7u);
		for (rapidjson::SizeType id = 0; id < 7; ++id)
			EXPECT_EQ (listed["values"][id]["normalized"].GetDouble (), presets[i].values[id]) << presets[i].name;
	}
}

TEST_F (RenderTool, APresetSetsTheStartAndSetGoesOverIt)
{
	// Index 1 is expected to be Vocal Plate; the ASSERT stops the test if the table's order
	// changes.
	const auto& vocal = Steinberg::Vst::factoryPresets ()[1];
	ASSERT_STREQ (vocal.name, "Vocal Plate");
	// By name, letter case aside; --set wherever it stands.
	const ToolRun run = render ({"--set", "Mix=50", "--preset", " VOCAL plate", "--list", "--json", "--bypass"});
	ASSERT_EQ (run.status, 0) << run.err;
	std::vector<double> expected = presetValues (vocal);
	// Mix 50 % on its 0 to 100 range is 0.5 normalized.
	expected[Steinberg::Vst::kMixId] = 0.5;
	EXPECT_EQ (listedValues (run), expected);
	rapidjson::Document json;
	json.Parse (run.out.c_str ());
	EXPECT_STREQ (json["parameters"][7]["currentText"].GetString (), "On") << "--bypass applies over a preset";

	// A preset file, as a host loads it.
	const ToolRun fromFile = render ({"--preset", factoryPresetFile (vocal), "--list", "--json"});
	ASSERT_EQ (fromFile.status, 0) << fromFile.err;
	EXPECT_EQ (listedValues (fromFile), presetValues (vocal));

	// A name with no close match gets no suggestion and is a usage error, status 2.
	const ToolRun unknown = render ({"--preset", "Cathedral", "--list"});
	EXPECT_EQ (unknown.status, 2);
	EXPECT_EQ (unknown.err, "kaliro-render: no factory preset, none of yours and no file is named \"Cathedral\" "
	                        "(--list-presets lists them)\n");
	// A name one letter off the factory name gets a "did you mean".
	const ToolRun near = render ({"--preset", "Vocal Plates", "--list"});
	EXPECT_EQ (near.status, 2);
	EXPECT_EQ (near.err, "kaliro-render: no factory preset, none of yours and no file is named \"Vocal Plates\"; did "
	                     "you mean \"Vocal Plate\"? (--list-presets lists them)\n");
}

TEST_F (RenderTool, APresetSavedFromTheEditorRendersAsItsValues)
{
	// The editor's preset selector saves into the user's folder (HOME is
	// the test's); kaliro-render finds it by name and by file.
	const std::string home = path ("editor-home");
	fs::create_directories (home);
	// HOME is pointed at the test's folder while the controller and the preset selector run, and
	// put back right after.
	const char* savedHome = std::getenv ("HOME");
	const std::string oldHome = savedHome ? savedHome : "";
	setenv ("HOME", home.c_str (), 1);
	// One normalized value for each of parameters 0 to 6, chosen unlike any default.
	const std::vector<double> values = {0.7, 0.35, 0.55, 0.45, 0.8, 0.3, 0.65};
	{
		// The block scope releases the controller before HOME is put back.
		Steinberg::IPtr<Steinberg::Vst::PlugController> controller =
		    Steinberg::owned (new Steinberg::Vst::PlugController);
		ASSERT_EQ (controller->initialize (nullptr), Steinberg::kResultOk);
		for (Steinberg::Vst::ParamID id = 0; id < 7; ++id)
			controller->setParamNormalized (id, values[id]);
		Steinberg::Vst::PresetController selector (controller, Steinberg::Vst::userPresetFolder ());
		EXPECT_TRUE (selector.savePreset ("From The Editor"));
		controller->terminate ();
	}
	setenv ("HOME", oldHome.c_str (), 1);
	// Where the save must have landed: under HOME, in the vendor and plug-in subfolders.
	const std::string file = home + "/.vst3/presets/ORVELA Soft/kv KALIRO Plate/From The Editor.vstpreset";
	ASSERT_TRUE (fs::exists (file));
	// Each run gets the same HOME, so the tool searches the folder the editor saved into.
	auto run = [&] (const std::vector<std::string>& arguments) {
		ToolStart start = how (arguments);
		start.environment.push_back ("HOME=" + home);
		return kaliro::test::runTool (start);
	};
	// Found both by its name in lower case and by the full path of the file.
	for (const std::string& preset : {std::string ("from the editor"), file})
	{
		const ToolRun listed = run ({"--preset", preset, "--list", "--json"});
		ASSERT_EQ (listed.status, 0) << listed.err;
		const std::vector<double> got = listedValues (listed);
		ASSERT_EQ (got.size (), values.size ()) << preset;
		for (size_t i = 0; i < values.size (); ++i)
			EXPECT_NEAR (got[i], values[i], 1e-12) << preset << " " << i;
	}
}

TEST_F (RenderTool, TheUsersOwnPresetsByName)
{
	// --save-preset NAME writes NAME.vstpreset where hosts and the editor
	// list the user's presets, and says so; --preset NAME finds it there
	// (letter case aside, subfolders as the editor names them); a path
	// without the extension gets it. HOME is a folder of the test's.
	const std::string home = path ("home");
	const std::string presets = home + "/.vst3/presets/ORVELA Soft/kv KALIRO Plate";
	fs::create_directories (home);
	auto run = [&] (const std::vector<std::string>& arguments) {
		ToolStart start = how (arguments);
		start.environment.push_back ("HOME=" + home);
		return kaliro::test::runTool (start);
	};
	// Saving under a bare name puts the file in the user's preset folder. The message gives the
	// full path and says .vstpreset was added.
	ToolRun saved = run ({"--preset", "Snare Plate", "--set", "Rvb Time=1.4", "--save-preset", "My Snare"});
	ASSERT_EQ (saved.status, 0) << saved.err;
	EXPECT_EQ (saved.out, presets + "/My Snare.vstpreset: preset saved (in your preset folder, where hosts and the "
	                               "editor list it; .vstpreset added: hosts list only files that end so)\n");
	const ToolRun mine = run ({"--preset", "my snare", "--list", "--json"});
	ASSERT_EQ (mine.status, 0) << mine.err;
	std::vector<double> expected = presetValues (Steinberg::Vst::factoryPresets ()[1]);
	const ToolRun reference = run ({"--preset", "Snare Plate", "--set", "Rvb Time=1.4", "--list", "--json"});
	// The saved preset, loaded by name in lower case, must list the same values as Snare Plate
	// with Rvb Time 1.4 set directly.
	EXPECT_EQ (listedValues (mine), listedValues (reference));
	EXPECT_NE (listedValues (mine), expected) << "its own Rvb Time";

	// A subfolder is named with a slash, as Drums/Tight, and finds the copy there.
	fs::create_directories (presets + "/Drums");
	fs::copy_file (presets + "/My Snare.vstpreset", presets + "/Drums/Tight.vstpreset");
	// A file in the folder that is not a preset fails with status 1 when asked for by name, and
	// its full path is in the message.
	std::ofstream (presets + "/Broken.vstpreset") << "not a preset";
	EXPECT_EQ (listedValues (run ({"--preset", "Drums/Tight", "--list", "--json"})), listedValues (reference));
	const ToolRun broken = run ({"--preset", "broken", "--list"});
	EXPECT_EQ (broken.status, 1);
	EXPECT_EQ (broken.err, "kaliro-render: \"" + presets + "/Broken.vstpreset\" is not a VST 3 preset\n");
	// A name close to a saved preset gets a suggestion too.
	const ToolRun near = run ({"--preset", "My Snar", "--list"});
	EXPECT_EQ (near.status, 2);
	EXPECT_NE (near.err.find ("; did you mean \"My Snare\"?"), std::string::npos) << near.err;

	// --list-presets shows them after the factory presets.
	const ToolRun listing = run ({"--list-presets"});
	// User presets are listed in name order after a heading with their folder. The unreadable one
	// is shown as not usable, and the others with their values.
	ASSERT_EQ (listing.status, 0) << listing.err;
	EXPECT_NE (listing.out.find ("Your presets (--preset NAME), in " + presets + ":\n  Broken\n      not usable: is not a "
	                             "VST 3 preset\n  Drums/Tight\n      Level "),
	           std::string::npos)
	    << listing.out;
	const auto json = run ({"--list-presets", "--json"});
	rapidjson::Document document;
	document.Parse (json.out.c_str ());
	ASSERT_FALSE (document.HasParseError ()) << json.out;
	// Three user presets: Broken, Drums/Tight and My Snare, so My Snare is at index 2.
	ASSERT_EQ (document["userPresets"].Size (), 3u);
	EXPECT_STREQ (document["userPresets"][2]["name"].GetString (), "My Snare");

	// A path keeps its folder and gets the extension, said so.
	saved = run ({"--preset", "Drum Room", "--save-preset", path ("room")});
	// A path outside the user's folder keeps its folder. The message adds only that the extension
	// was added.
	ASSERT_EQ (saved.status, 0) << saved.err;
	EXPECT_EQ (saved.out, path ("room") + ".vstpreset: preset saved (.vstpreset added: hosts list only files that end so)\n");
	EXPECT_TRUE (fs::exists (path ("room.vstpreset")));
}

TEST_F (RenderTool, SavedPresetsAreTheFactoryFilesByteForByteAndLoadBack)
{
	// Saving each factory preset by name must reproduce its factory file byte for byte, 152 bytes
	// each.
	for (const auto& preset : Steinberg::Vst::factoryPresets ())
	{
		const std::string saved = path (std::string (preset.name) + ".vstpreset");
		const ToolRun run = render ({"--preset", preset.name, "--save-preset", saved});
		ASSERT_EQ (run.status, 0) << run.err;
		// The name already ends in .vstpreset, so the message says nothing was added.
		EXPECT_EQ (run.out, saved + ": preset saved\n");
		const std::string factory = slurp (factoryPresetFile (preset));
		EXPECT_EQ (factory.size (), 152u) << preset.name;
		EXPECT_EQ (slurp (saved), factory) << preset.name << ": the plug-in's state as the build wrote it";
	}

	// Settings of one's own: saved, loaded again and saved again, the same bytes.
	const ToolRun mine = render ({"--preset", "Snare Plate", "--set", "Rvb Time=1.4", "--set-normalized", "Mix=0.123456789",
	                              "--save-preset", path ("mine.vstpreset")});
	// Saved, loaded and saved again gives the same bytes. Mix 0.123456789 survives the round trip
	// exactly.
	ASSERT_EQ (mine.status, 0) << mine.err;
	const ToolRun again = render ({"--preset", path ("mine.vstpreset"), "--save-preset", path ("again.vstpreset")});
	ASSERT_EQ (again.status, 0) << again.err;
	EXPECT_EQ (slurp (path ("again.vstpreset")), slurp (path ("mine.vstpreset")));
	const ToolRun listed = render ({"--preset", path ("mine.vstpreset"), "--list", "--json"});
	ASSERT_EQ (listed.status, 0) << listed.err;
	ASSERT_EQ (listedValues (listed).size (), 7u);
	EXPECT_EQ (listedValues (listed)[Steinberg::Vst::kMixId], 0.123456789);

	// An existing file is replaced only with --force, as every output.
	const std::string before = slurp (path ("mine.vstpreset"));
	// Without --force the existing preset file is refused and left as it was; with --force it is
	// replaced.
	const ToolRun refused = render ({"--preset", "Drum Room", "--save-preset", path ("mine.vstpreset")});
	EXPECT_NE (refused.status, 0);
	EXPECT_EQ (slurp (path ("mine.vstpreset")), before);
	EXPECT_EQ (render ({"--preset", "Drum Room", "--save-preset", path ("mine.vstpreset"), "--force"}).status, 0);
	EXPECT_NE (slurp (path ("mine.vstpreset")), before);
}

TEST_F (RenderTool, DamagedAndForeignPresetFilesAreRefusedWithTheReason)
{
	const std::string good = slurp (factoryPresetFile (Steinberg::Vst::factoryPresets ().front ()));
	// The first 100 of the file's 152 bytes, cut short.
	std::ofstream (path ("cut.vstpreset"), std::ios::binary) << good.substr (0, 100);
	std::ofstream (path ("text.vstpreset"), std::ios::binary) << "not a preset";
	// 76 bytes from offset 48 of a factory file, wrapped by makePresetFile under a class id the
	// tool must reject as another plug-in's.
	const std::vector<unsigned char> state (good.begin () + 48, good.begin () + 48 + 76);
	const auto foreign = Steinberg::Vst::makePresetFile (Steinberg::FUID (1, 2, 3, 4), state);
	std::ofstream (path ("foreign.vstpreset"), std::ios::binary)
	    << std::string (foreign.begin (), foreign.end ());
	// The first 50 of those bytes under a class id the tool accepts as its own, so the refusal
	// must be about the short settings.
	const auto shortState =
	    Steinberg::Vst::makePresetFile (Steinberg::FUID (0x894CB386, 0xDFD744F0, 0x8E51446E, 0x27483E93),
	                                    std::vector<unsigned char> (state.begin (), state.begin () + 50));
	std::ofstream (path ("short.vstpreset"), std::ios::binary) << std::string (shortState.begin (), shortState.end ());
	// A folder named like a preset file.
	fs::create_directory (path ("folder.vstpreset"));
	const struct
	{
		const char* file;
		const char* reason;
	} cases[] = {
	    {"cut.vstpreset", "is damaged: it is cut short or its list of contents is broken"},
	    {"text.vstpreset", "is not a VST 3 preset"},
	    {"foreign.vstpreset", "is a preset of another plug-in"},
	    {"short.vstpreset", "is damaged: its settings are cut short"},
	    {"folder.vstpreset", "is not a file"},
	};
	for (const auto& c : cases)
	{
		// --save-preset gives each case an output that must not appear when loading fails.
		const ToolRun run = render ({"--preset", path (c.file), "--save-preset", path ("out.vstpreset")});
		EXPECT_EQ (run.status, 1) << c.file;
		EXPECT_EQ (run.err, "kaliro-render: \"" + path (c.file) + "\" " + c.reason + "\n");
		EXPECT_FALSE (fs::exists (path ("out.vstpreset"))) << c.file;
	}
}

TEST_F (RenderTool, TheImpulseResponseTellsOnsetAndBrightness)
{
	// Renders an impulse response with the preset and a Predelay, then reads onset and brightness
	// from the JSON report.
	auto measured = [&] (const char* preset, const char* predelay = "Predelay=4") {
		const ToolRun run = render ({"--preset", preset, "--set", predelay, "--plot", path ("ir.png"), "--json",
		                             "--force", "--tail", "2"});
		EXPECT_EQ (run.status, 0) << run.err;
		rapidjson::Document json;
		json.Parse (run.out.c_str ());
		const auto& report = json["renders"][0];
		return std::make_pair (report["onsetSeconds"].GetDouble (), report["brightnessHz"].GetDouble ());
	};
	// The pre-delay moves the onset by as much.
	const auto early = measured ("Snare Plate");
	const auto late = measured ("Snare Plate", "Predelay=104");
	// 104 ms against 4 ms Predelay moves the onset by 0.100 s, within 2 ms.
	EXPECT_NEAR (late.first - early.first, 0.100, 0.002);
	const auto dark = measured ("Dark Long Plate");
	const auto brass = measured ("Brass Plate");
	// More than an octave means less than half the frequency.
	EXPECT_LT (dark.second * 2.0, brass.second) << "darker by more than an octave";
	// Without --json, the text summary of a response with a plot still reports onset and
	// brightness.
	const ToolRun line = render ({"--preset", "Slap Plate", "--plot", path ("ir.png"), "--force", "--tail", "2"});
	EXPECT_NE (line.out.find (", onset "), std::string::npos) << line.out;
	EXPECT_NE (line.out.find (" ms, brightness "), std::string::npos) << line.out;
}

TEST_F (RenderTool, JsonTellsScriptsWhatHappened)
{
	const std::string input = writeInput ("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 2, 1000);
	const ToolRun run = render ({input, path ("out.flac"), "--json", "--list", "--tail", "0.5", "--gain", "-3"});
	ASSERT_EQ (run.status, 0) << run.err;
	rapidjson::Document json;
	json.Parse (run.out.c_str ());
	ASSERT_FALSE (json.HasParseError ()) << run.out;
	EXPECT_STREQ (json["plugin"].GetString (), "kv KALIRO Plate");
	// Eight parameters, the seven settings and Bypass.
	ASSERT_EQ (json["parameters"].Size (), 8u);
	EXPECT_STREQ (json["parameters"][2]["title"].GetString (), "Predelay");
	EXPECT_EQ (json["parameters"][2]["maximum"].GetDouble (), 250.0);
	EXPECT_STREQ (json["parameters"][2]["units"].GetString (), "ms");
	ASSERT_EQ (json["renders"].Size (), 1u);
	const auto& report = json["renders"][0];
	EXPECT_EQ (report["output"].GetString (), path ("out.flac"));
	// The output is FLAC, and the 16-bit input keeps 16 bits.
	EXPECT_STREQ (report["format"].GetString (), "FLAC, 16-bit");
	// 1000 input frames plus a 0.5 s tail at 16000 Hz, which is 8000 frames, makes 9000.
	EXPECT_EQ (report["frames"].GetInt64 (), 9000);
	EXPECT_EQ (report["tailFrames"].GetInt64 (), 8000);
	EXPECT_EQ (report["gainDb"].GetDouble (), -3.0);
	EXPECT_TRUE (report["peakDbfs"].IsNumber ());
	EXPECT_TRUE (report["realTimeFactor"].IsNumber () || report["realTimeFactor"].IsNull ());
	EXPECT_EQ (json["failures"].Size (), 0u);
}

TEST_F (RenderTool, BadInputFailsInOneLineAndLeavesNothingBehind)
{
	writeInput ("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 2, 2000);
	writeInput ("six.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 6, 10);
	std::ofstream (path ("text.wav")) << "not audio at all\n";
	std::ofstream (path ("bad-points.txt")) << "Mix, 0.1, 20\nWet, 0.2, 30\n";
	// 50000 nested brackets.
	std::ofstream (path ("deep.json")) << std::string (50000, '[') << std::string (50000, ']');
	// A 4000-digit value; the message must cut it to 40 digits and "...".
	std::ofstream (path ("long-value.txt")) << "Mix, 0.5, " << std::string (4000, '9') << "x\n";
	// 9 << 20 bytes is 9 MiB, over the tool's 8 MB limit for such files.
	std::ofstream (path ("big.txt")) << std::string (9u << 20, '#');
	std::ofstream (path ("existing.wav")) << "keep me";
	fs::create_directory (path ("folder.wav"));
	// A bundle folder with nothing loadable in it.
	fs::create_directories (path ("empty.vst3/Contents"));
	// Snapshot of the folder, compared after each case: a failed run must create and remove
	// nothing.
	const std::vector<std::string> before = files ();

	const std::string in = path ("in.wav");
	// Status 2 marks mistakes in the arguments themselves; status 1 marks a file, bundle or output
	// that cannot be read or written.
	const struct
	{
		std::vector<std::string> arguments;
		int status;
		std::string message;
	} cases[] = {
	    {{path ("missing.wav"), path ("out.wav")}, 1, "missing.wav: No such file or directory"},
	    {{path ("folder.wav"), path ("out.wav")}, 1, "folder.wav is a folder, not an audio file"},
	    {{path ("text.wav"), path ("out.wav")}, 1, "text.wav: not an audio file in a format this tool reads"},
	    {{path ("six.wav"), path ("out.wav")}, 1, "six.wav has 6 channels; the plug-in takes mono or stereo input"},
	    {{in, path ("out.wav"), "--set", "Wet=30"}, 2, "unknown parameter \"Wet\" (the plug-in has Level, Mix"},
	    {{in, path ("out.wav"), "--set", "Rvb Tme=3"}, 2,
	     "unknown parameter \"Rvb Tme\"; did you mean \"Rvb Time\"? (the plug-in has Level, Mix"},
	    {{in, path ("out.wav"), "--set", "Mix=lots"}, 2, "value \"lots\" for Mix is not a number"},
	    {{in, path ("out.wav"), "--set", "Mix=0x10"}, 2, "value \"0x10\" for Mix is not a number"},
	    {{in, path ("out.wav"), "--set", "Predelay=20 Hz"}, 2, "unknown unit \"Hz\" for Predelay, which is in ms (ms or s)"},
	    {{in, path ("out.wav"), "--set", "Bypass=maybe"}, 2, "is not one of on, off, yes, no, true, false, 1 and 0"},
	    {{in, path ("out.wav"), "--set-normalized", "Mix=half"}, 2, "normalized value \"half\" for Mix is not a number"},
	    {{in, path ("out.wav"), "--set", "Mix"}, 2, "\"Mix\" is not TITLE=VALUE"},
	    {{in, path ("out.wav"), "--automation", path ("bad-points.txt")}, 1, "bad-points.txt:2: unknown parameter \"Wet\""},
	    {{in, path ("out.wav"), "--automation", path ("none.txt")}, 1, "none.txt\": No such file or directory"},
	    {{in, path ("out.wav"), "--automation", path ("deep.json")}, 1, "deep.json:1: expected a point"},
	    {{in, path ("out.wav"), "--automation", path ("long-value.txt")}, 1,
	     "long-value.txt:1: value \"9999999999999999999999999999999999999999...\" for Mix is not a number"},
	    {{in, path ("out.wav"), "--automation", path ("big.txt")}, 1, "big.txt\": it is larger than 8 MB"},
	    {{in, path ("out.wav"), "--bundle", path ("none.vst3")}, 1, "no bundle at \"" + path ("none.vst3") + "\""},
	    {{in, path ("out.wav"), "--bundle", path ("empty.vst3")}, 1, "cannot load"},
	    {{in, path ("out.flac"), "--bits", "float"}, 1, "FLAC cannot hold 32-bit float samples"},
	    {{in, path ("existing.wav")}, 1, "existing.wav exists; add --force to replace it"},
	    {{in, path ("no/such/folder/out.wav")}, 1, "cannot create"},
	    {{in, path ("out.mp4")}, 2, "cannot tell the format of"},
	    {{in, path ("out.wav"), "--ir", path ("ir.wav"), "--plot", path ("ir.png"), "--set", "Wet=1"}, 2,
	     "unknown parameter"},
	    {{in, path ("out.wav"), "--ir", path ("existing.wav")}, 1, "existing.wav exists"},
	    {{"--ir", path ("ir.wav"), "--plot", path ("ir.png"), "--set", "Mix=some"}, 2, "is not a number"},
	    {{in, path ("out.wav"), "--block", "0"}, 2, "--block takes a whole number from 1 to 65536"},
	    {{in, path ("out.wav"), "--frobnicate"}, 2, "unknown option \"--frobnicate\" (see --help)"},
	};
	for (const auto& c : cases)
	{
		const ToolRun run = render (c.arguments);
		EXPECT_EQ (run.status, c.status) << c.message << "\n" << run.err;
		EXPECT_NE (run.err.find (c.message), std::string::npos) << run.err;
		EXPECT_EQ (run.err.rfind ("kaliro-render: ", 0), 0u) << run.err;
		// Exactly one line on standard error, under 400 characters.
		EXPECT_EQ (std::count (run.err.begin (), run.err.end (), '\n'), 1) << run.err;
		EXPECT_LT (run.err.size (), 400u) << run.err;
		EXPECT_EQ (files (), before) << c.message;
	}
	EXPECT_EQ (slurp (path ("existing.wav")), "keep me");
}

/** A WAV header with the given rate, and a little silence. */
std::string wavWithRate (std::uint32_t rate)
{
	// Writes value as bytes little-endian; for example, le(16000, 4) gives 0x80, 0x3E, 0, 0.
	auto le = [] (std::uint32_t value, int bytes) {
		std::string out;
		for (int i = 0; i < bytes; ++i)
			out += static_cast<char> ((value >> (8 * i)) & 0xFF);
		return out;
	};
	// 400 zero bytes, 100 frames of 16-bit stereo silence.
	const std::string data (400, '\0');
	// The fmt fields: PCM, 2 channels, the rate, bytes per second (rate × 4), 4 bytes per frame
	// and 16 bits.
	const std::string format = le (1, 2) + le (2, 2) + le (rate, 4) + le (rate * 4, 4) + le (4, 2) + le (16, 2);
	// The RIFF size counts everything after it: 4 for WAVE, 8 + 16 for the fmt chunk and 8 + 400
	// for data, 436 in all.
	return "RIFF" + le (static_cast<std::uint32_t> (4 + 8 + format.size () + 8 + data.size ()), 4) + "WAVEfmt " +
	       le (static_cast<std::uint32_t> (format.size ()), 4) + format + "data" +
	       le (static_cast<std::uint32_t> (data.size ()), 4) + data;
}

TEST_F (RenderTool, FileHeadersAreCheckedBeforeTheyCostAnything)
{
	const struct
	{
		std::uint32_t rate;
		const char* message;
	} cases[] = {
	    {2000000000, "is at 2000000000 Hz, outside the rates the renderer takes (1000 to 768000 Hz)"},
	    {500, "is at 500 Hz, outside the rates the renderer takes (1000 to 768000 Hz)"},
	    {0, "not a readable audio file (its header is damaged or describes audio this tool cannot read)"},
	};
	for (const auto& c : cases)
	{
		const std::string input = path ("rate" + std::to_string (c.rate) + ".wav");
		std::ofstream (input, std::ios::binary) << wavWithRate (c.rate);
		const ToolRun run = render ({input, path ("out.wav")});
		EXPECT_EQ (run.status, 1) << c.rate;
		EXPECT_NE (run.err.find (c.message), std::string::npos) << run.err;
		EXPECT_EQ (run.err.find ("SF_INFO"), std::string::npos) << "no library internals: " << run.err;
		EXPECT_FALSE (fs::exists (path ("out.wav")));
	}
	// The same header at 8000 Hz renders, so the refusals come from the rate alone.
	std::ofstream (path ("ok.wav"), std::ios::binary) << wavWithRate (8000);
	EXPECT_EQ (render ({path ("ok.wav"), path ("out.wav"), "--no-tail"}).status, 0);
}

TEST_F (RenderTool, ReplacingKeepsModeOwnerAndLinks)
{
	const std::string input = writeInput ("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 2, 1000);
	fs::create_directory (path ("takes"));
	std::ofstream (path ("takes/real.wav")) << "old";
	// Read-only mode 0440: with --force the file is still replaced, and it keeps that mode.
	chmod (path ("takes/real.wav").c_str (), 0440);
	// Only root may give a file another owner, so the owner checks run only then.
	const bool asRoot = geteuid () == 0;
	if (asRoot)
	{
		ASSERT_EQ (chown (path ("takes/real.wav").c_str (), 12345, 23456), 0);
	}
	// Relative targets, resolved from the folder the links are in. dangling.wav points at a file
	// that does not exist yet.
	fs::create_symlink ("takes/real.wav", path ("link.wav"));
	fs::create_symlink ("takes/new.wav", path ("dangling.wav"));

	ASSERT_EQ (render ({input, path ("link.wav"), "--no-tail"}).status, 1) << "no --force";
	EXPECT_EQ (slurp (path ("takes/real.wav")), "old");
	const ToolRun run = render ({input, path ("link.wav"), "--force", "--no-tail"});
	ASSERT_EQ (run.status, 0) << run.err;
	EXPECT_TRUE (fs::is_symlink (path ("link.wav"))) << "the link stays a link";
	EXPECT_EQ (readAudioFile (path ("takes/real.wav")).left.size (), 1000u) << "and its file is replaced";
	struct stat status {};
	ASSERT_EQ (stat (path ("takes/real.wav").c_str (), &status), 0);
	EXPECT_EQ (status.st_mode & 07777, 0440u);
	if (asRoot)
	{
		EXPECT_EQ (status.st_uid, 12345u);
		EXPECT_EQ (status.st_gid, 23456u);
	}
	ASSERT_EQ (render ({input, path ("dangling.wav"), "--no-tail"}).status, 0);
	EXPECT_TRUE (fs::is_symlink (path ("dangling.wav")));
	EXPECT_EQ (readAudioFile (path ("takes/new.wav")).left.size (), 1000u);
	// The folder holds only what the test made, so the replacement left no temporary file beside
	// the links.
	EXPECT_EQ (files (), (std::vector<std::string> {"dangling.wav", "in.wav", "link.wav", "takes"}));
	std::vector<std::string> taken;
	for (const auto& entry : fs::directory_iterator (path ("takes")))
		taken.push_back (entry.path ().filename ());
	std::sort (taken.begin (), taken.end ());
	EXPECT_EQ (taken, (std::vector<std::string> {"new.wav", "real.wav"})) << "no temporary file left";
}

// The input named directly, through a symbolic link, or through a hard link is refused with status
// 2 even with --force, and the input stays byte for byte the same.
TEST_F (RenderTool, TheInputIsNeverItsOwnOutput)
{
	const std::string input = writeInput ("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 2, 1000);
	const std::string original = slurp (input);
	fs::create_symlink ("in.wav", path ("alias.wav"));
	fs::create_hard_link (input, path ("hard.wav"));
	for (const char* output : {"in.wav", "alias.wav", "hard.wav"})
	{
		const ToolRun run = render ({input, path (output), "--force"});
		EXPECT_EQ (run.status, 2) << output;
		EXPECT_NE (run.err.find ("is also the output; name another OUTPUT"), std::string::npos) << run.err;
	}
	EXPECT_EQ (slurp (input), original);
}

TEST_F (RenderTool, StreamsAndDevicesAreWrittenIntoNotReplaced)
{
	const std::string input = writeInput ("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 2, 3000);
	// A render to a plain file, as the byte reference for the streams below.
	ASSERT_EQ (render ({input, path ("file.wav"), "--tail", "0.5"}).status, 0);
	const std::string asFile = slurp (path ("file.wav"));

	// A named pipe, read as the tool writes.
	const std::string fifo = path ("pipe");
	ASSERT_EQ (mkfifo (fifo.c_str (), 0600), 0);
	std::string fromPipe;
	// Opening a FIFO for reading blocks until a writer opens it, so the reader runs in its own
	// thread while the tool renders.
	std::thread reader ([&] {
		const int fd = open (fifo.c_str (), O_RDONLY);
		fromPipe = drain (fd);
		close (fd);
	});
	const ToolRun toPipe = render ({input, fifo, "--tail", "0.5"});
	reader.join ();
	ASSERT_EQ (toPipe.status, 0) << toPipe.err;
	EXPECT_EQ (fromPipe, asFile) << "the same bytes as a file, header and all";
	EXPECT_TRUE (fs::is_fifo (fifo));

	// A socket, listening in the folder.
	const std::string socketPath = path ("socket");
	// A listening Unix stream socket in the folder; the tool must connect to it and write, not
	// replace it with a file.
	const int listener = socket (AF_UNIX, SOCK_STREAM, 0);
	sockaddr_un address {};
	address.sun_family = AF_UNIX;
	// sun_path has a fixed size, and the path must fit with its terminator before strcpy copies
	// it.
	ASSERT_LT (socketPath.size (), sizeof (address.sun_path));
	std::strcpy (address.sun_path, socketPath.c_str ());
	ASSERT_EQ (bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
	ASSERT_EQ (listen (listener, 1), 0);
	std::string fromSocket;
	// accept waits for the tool's connection, so it runs in a thread while the tool renders.
	std::thread acceptor ([&] {
		const int connection = accept (listener, nullptr, nullptr);
		fromSocket = drain (connection);
		close (connection);
	});
	const ToolRun toSocket = render ({input, socketPath, "--tail", "0.5"});
	acceptor.join ();
	close (listener);
	ASSERT_EQ (toSocket.status, 0) << toSocket.err;
	EXPECT_EQ (fromSocket, asFile);
	EXPECT_TRUE (fs::is_socket (socketPath));

	// Standard output into a pipe.
	int ends[2];
	ASSERT_EQ (pipe2 (ends, O_CLOEXEC), 0);
	ToolStart start = how ({input, "-", "--tail", "0.5"});
	start.outputFd = ends[1];
	const pid_t pid = kaliro::test::startTool (start);
	// drain sees end of file only when every copy of the write end is closed, so the test's copy
	// is closed once the tool holds its own.
	close (ends[1]);
	const std::string fromStandardOutput = drain (ends[0]);
	close (ends[0]);
	const ToolRun toStandardOutput = kaliro::test::finishTool (pid, start);
	ASSERT_EQ (toStandardOutput.status, 0) << toStandardOutput.err;
	EXPECT_EQ (fromStandardOutput, asFile);
	// Standard output carries the audio, so the summary goes to standard error instead.
	EXPECT_NE (toStandardOutput.err.find ("standard output: "), std::string::npos) << "the summary goes to stderr";

	// A character device: the null device, made here (only root may).
	const std::string device = path ("null");
	// mknod of a device node needs privilege; without it the test ends here, skipped.
	if (mknod (device.c_str (), S_IFCHR | 0666, makedev (1, 3)) != 0)
		GTEST_SKIP () << "cannot make a device node here (not root): the device case is left out";
	// A file system mounted without device access refuses to open the node, so the case is
	// skipped.
	const int probe = open (device.c_str (), O_WRONLY);
	if (probe < 0)
		GTEST_SKIP () << "the build folder's file system does not open device nodes (nodev)";
	close (probe);
	const ToolRun toDevice = render ({input, device});
	ASSERT_EQ (toDevice.status, 0) << toDevice.err;
	struct stat status {};
	// lstat looks at the node itself: it must still be the same character device, not a regular
	// file that replaced it.
	ASSERT_EQ (lstat (device.c_str (), &status), 0);
	EXPECT_TRUE (S_ISCHR (status.st_mode)) << "the device is still a device";
	EXPECT_EQ (status.st_rdev, makedev (1, 3));

	// The full device: every write fails as on a full disk.
	const std::string full = path ("full");
	// Every write to this node fails with no space left; the render must exit 1 with that reason
	// and leave the node in place.
	ASSERT_EQ (mknod (full.c_str (), S_IFCHR | 0666, makedev (1, 7)), 0);
	for (const char* format : {"wav", "mp3"})
	{
		const ToolRun toFull = render ({input, full, "--format", format});
		EXPECT_EQ (toFull.status, 1);
		EXPECT_EQ (toFull.err, "kaliro-render: cannot write " + full + ": No space left on device\n");
		ASSERT_EQ (lstat (full.c_str (), &status), 0);
		EXPECT_TRUE (S_ISCHR (status.st_mode));
	}
}

TEST_F (RenderTool, EveryFormatStreamsWithTheRightLength)
{
	// Whatever the format, a stream's header tells the length it holds.
	const std::string input = writeInput ("in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 2, 3000);
	// 3000 frames plus a 0.1 s tail at 48000 Hz, which is 4800 frames; each format's stream header
	// must give 7800.
	for (const char* format : {"wav", "aiff", "flac", "ogg", "opus", "mp3"})
	{
		int ends[2];
		ASSERT_EQ (pipe2 (ends, O_CLOEXEC), 0);
		ToolStart start = how ({"-", "-", "--format", format, "--tail", "0.1"});
		start.input = input; // standard input, a FLAC file: read whole first
		start.outputFd = ends[1];
		const pid_t pid = kaliro::test::startTool (start);
		close (ends[1]);
		const std::string bytes = drain (ends[0]);
		close (ends[0]);
		const ToolRun run = kaliro::test::finishTool (pid, start);
		ASSERT_EQ (run.status, 0) << format << ": " << run.err;
		const std::string copy = path (std::string ("stream.") + format);
		std::ofstream (copy, std::ios::binary) << bytes;
		SF_INFO info {};
		// sf_open takes frames from the header of the captured stream, so it shows the length the
		// header tells.
		SNDFILE* file = sf_open (copy.c_str (), SFM_READ, &info);
		ASSERT_TRUE (file) << format << ": " << sf_strerror (nullptr);
		EXPECT_EQ (info.frames, 3000 + 4800) << format;
		sf_close (file);
		const StereoAudio audio = readAudioFile (copy);
		EXPECT_EQ (audio.left.size (), 3000u + 4800u) << format;
	}

	// Standard input through a pipe: any format, FLAC too.
	int ends[2];
	ASSERT_EQ (pipe2 (ends, O_CLOEXEC), 0);
	ToolStart start = how ({"-", path ("from-pipe.wav"), "--no-tail"});
	// A FLAC file through a pipe on standard input. The test writes all of it and closes the write
	// end, so the tool sees end of file.
	start.inputFd = ends[0];
	const pid_t pid = kaliro::test::startTool (start);
	// The test keeps only the write end; the tool holds the read end.
	close (ends[0]);
	const std::string bytes = slurp (input);
	ASSERT_EQ (write (ends[1], bytes.data (), bytes.size ()), static_cast<ssize_t> (bytes.size ()));
	close (ends[1]);
	const ToolRun run = kaliro::test::finishTool (pid, start);
	ASSERT_EQ (run.status, 0) << run.err;
	EXPECT_EQ (readAudioFile (path ("from-pipe.wav")).left.size (), 3000u);
	EXPECT_EQ (readAudioFile (path ("from-pipe.wav")).format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
}

TEST_F (RenderTool, ABatchRendersEveryFileItCan)
{
	writeInput ("a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 2, 1000);
	writeInput ("b.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 22050, 1, 800);
	std::ofstream (path ("broken.wav")) << "not audio";
	const ToolRun run = render ({path ("a.wav"), path ("broken.wav"), path ("b.aiff"), "-o", path ("out"), "--no-tail"});
	// One input of three fails: the other two are still rendered, the exit is 1, and the failures
	// are listed at the end.
	EXPECT_EQ (run.status, 1);
	EXPECT_NE (run.err.find ("kaliro-render: " + path ("broken.wav") + ": not an audio file"), std::string::npos)
	    << run.err;
	EXPECT_NE (run.err.find ("kaliro-render: 1 of 3 files failed:\n  " + path ("broken.wav") + "\n"), std::string::npos)
	    << run.err;
	EXPECT_EQ (readAudioFile (path ("out/a.wav")).left.size (), 1000u);
	EXPECT_EQ (readAudioFile (path ("out/b.aiff")).format, SF_FORMAT_AIFF | SF_FORMAT_PCM_24);
	// A failed input leaves no output.
	EXPECT_FALSE (fs::exists (path ("out/broken.wav")));

	// With --format the names follow the format; the JSON lists the failure.
	const ToolRun flac = render ({path ("a.wav"), path ("broken.wav"), "-o", path ("flac"), "--format", "flac", "--json",
	                              "--no-tail"});
	EXPECT_EQ (flac.status, 1);
	// With --format the extension follows the format: a.wav becomes a.flac.
	EXPECT_EQ (readAudioFile (path ("flac/a.flac")).format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
	rapidjson::Document json;
	json.Parse (flac.out.c_str ());
	ASSERT_FALSE (json.HasParseError ()) << flac.out;
	EXPECT_EQ (json["renders"].Size (), 1u);
	ASSERT_EQ (json["failures"].Size (), 1u);
	EXPECT_EQ (json["failures"][0]["input"].GetString (), path ("broken.wav"));

	// Two inputs of one name would overwrite each other: refused at once.
	fs::create_directory (path ("other"));
	writeInput ("other/a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 2, 10);
	// Two inputs named a.wav would both go to clash/a.wav. This is refused with status 2 before
	// anything is written.
	const ToolRun clash = render ({path ("a.wav"), path ("other/a.wav"), "-o", path ("clash")});
	EXPECT_EQ (clash.status, 2);
	EXPECT_NE (clash.err.find ("would both be written to"), std::string::npos) << clash.err;
	EXPECT_FALSE (fs::exists (path ("clash/a.wav")));
}

TEST_F (RenderTool, ProgressShowsOnATerminalWithinItsWidth)
{
	// The output is a pipe read slowly (640 kB at 16 kB every 60 ms), so the
	// render lasts more than two seconds;
	// standard error is a terminal 72 columns wide.
	const std::string input = writeInput ("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 2, 10 * 16000);
	// Runs a render with standard error on a 72-column terminal and output to a slowly read FIFO.
	// It returns each drawn line, the text after a '\r' up to the next '\r' or escape.
	auto progressLines = [&] (const std::vector<std::string>& options) {
		int master = -1, slave = -1;
		winsize size {};
		size.ws_col = 72;
		size.ws_row = 24;
		// openpty gives the terminal the window size, so the tool sees 72 columns.
		EXPECT_EQ (openpty (&master, &slave, nullptr, nullptr, &size), 0);
		const std::string fifo = path ("slow");
		// Removes the FIFO left by the previous call.
		fs::remove (fifo);
		EXPECT_EQ (mkfifo (fifo.c_str (), 0600), 0);
		// Reads 16 KiB, then pauses 60 ms. The input is 640000 bytes of 16-bit stereo at 16000 Hz,
		// so about 40 reads take some 2.4 s.
		std::thread reader ([&] {
			const int fd = open (fifo.c_str (), O_RDONLY);
			char buffer[16384];
			while (read (fd, buffer, sizeof (buffer)) > 0)
				std::this_thread::sleep_for (std::chrono::milliseconds (60));
			close (fd);
		});
		std::string terminal;
		// Collects everything written to the terminal until reading the master end fails or ends.
		std::thread listener ([&] {
			char buffer[4096];
			for (ssize_t got; (got = read (master, buffer, sizeof (buffer))) > 0;)
				terminal.append (buffer, static_cast<size_t> (got));
		});
		std::vector<std::string> arguments = {input, fifo, "--no-tail"};
		arguments.insert (arguments.end (), options.begin (), options.end ());
		ToolStart start = how (arguments);
		start.errorFd = slave;
		// The FIFO reader ends when the tool closes its output. The test's own slave end must be
		// closed before the listener's read can end.
		const ToolRun run = kaliro::test::finishTool (kaliro::test::startTool (start), start);
		reader.join ();
		close (slave);
		listener.join ();
		close (master);
		EXPECT_EQ (run.status, 0);
		std::vector<std::string> drawn;
		// A line without a later '\r' or escape runs to the end of the text, because end then
		// holds npos.
		for (size_t at = 0; (at = terminal.find ('\r', at)) != std::string::npos; ++at)
		{
			const auto end = terminal.find_first_of ("\r\033", at + 1);
			drawn.push_back (terminal.substr (at + 1, end - at - 1));
		}
		return drawn;
	};

	const std::vector<std::string> drawn = progressLines ({});
	ASSERT_GE (drawn.size (), 2u);
	bool full = false;
	for (const auto& line : drawn)
	{
		// At most 71 characters in 72 columns, so no redraw reaches the last column.
		EXPECT_LE (line.size (), 71u) << line;
		// At least one line must carry the percentage, elapsed time, time left and speed together.
		full |= line.find ("% ") != std::string::npos && line.find (" elapsed, ") != std::string::npos &&
		        line.find (" left, ") != std::string::npos && line.find ("x real time") != std::string::npos;
	}
	EXPECT_TRUE (full) << drawn.back ();

	// Measured first, then written: one line for both passes, its
	// percentage never going back to 0 (the writing pass is the slow one).
	const std::vector<std::string> twice = progressLines ({"--loudness", "-20"});
	ASSERT_GE (twice.size (), 2u);
	int previous = 0;
	for (const auto& line : twice)
	{
		if (line.empty ())
			continue; // the line cleared at the end
		const auto percent = line.find ("% ");
		ASSERT_NE (percent, std::string::npos) << line;
		// Scans back from "% " to the first character that is not a digit, which isolates the
		// number.
		const auto digits = line.find_last_not_of ("0123456789", percent - 1) + 1;
		const int value = std::stoi (line.substr (digits, percent - digits));
		// Across both passes the percentage never goes down.
		EXPECT_GE (value, previous) << line;
		EXPECT_GE (value, 50) << "the measuring pass is the first half: " << line;
		previous = value;
	}
}

TEST_F (RenderTool, AnInterruptedRenderLeavesNothingBehind)
{
	// A long input in blocks of one frame: surely under way when the
	// signal arrives, with its output's temporary file in the folder.
	// Every signal that ends the program, the core-dumping ones too.
	const std::string input = writeInput ("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 2, 8000 * 600);
	for (const int signalNumber : {SIGTERM, SIGINT, SIGQUIT, SIGHUP, SIGUSR1, SIGALRM})
	{
		ToolStart start = how ({input, path ("out.wav"), "--block", "1"});
		const pid_t pid = kaliro::test::startTool (start);
		// Waits up to 2000 × 5 ms for a second entry, the output's temporary file, to appear next
		// to the input.
		for (int i = 0; i < 2000 && files ().size () < 2; ++i)
			std::this_thread::sleep_for (std::chrono::milliseconds (5));
		ASSERT_EQ (files ().size (), 2u) << strsignal (signalNumber);
		kill (pid, signalNumber);
		int status = 0;
		ASSERT_EQ (waitpid (pid, &status, 0), pid);
		// The exit status must show the process ended by that same signal, not a normal exit.
		EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == signalNumber)
		    << strsignal (signalNumber) << ": it ends as the signal would have ended it";
		// After each signal only the input remains: the temporary file is gone and no output
		// exists.
		EXPECT_EQ (files (), (std::vector<std::string> {"in.wav"})) << strsignal (signalNumber);
	}
}

/** A writer and a reader joined by a pipe, as a shell pipeline. */
struct Pipeline
{
	// The results of both ends of the pipe.
	ToolRun writer, reader;
};

/** Runs the tool with its standard output into a pipe that reader (a
    program and its arguments) reads, started after delay. */
Pipeline throughPipe (const ToolStart& tool, std::vector<std::string> reader, const std::string& readerFolder,
                      std::chrono::milliseconds delay = {})
{
	int ends[2];
	EXPECT_EQ (pipe2 (ends, O_CLOEXEC), 0);
	ToolStart writer = tool;
	writer.outputFd = ends[1];
	const pid_t writerPid = kaliro::test::startTool (writer);
	// The delay lets the writer run ahead with no reader yet, filling the pipe, before the reader
	// starts.
	std::this_thread::sleep_for (delay);
	fs::create_directories (readerFolder);
	ToolStart reading;
	reading.arguments = std::move (reader);
	reading.folder = readerFolder;
	reading.inputFd = ends[0];
	const pid_t readerPid = kaliro::test::startTool (reading);
	// Only the two children keep ends of the pipe. The reader then sees end of file when the
	// writer exits, and the writer gets a broken pipe if the reader exits first.
	close (ends[0]);
	close (ends[1]);
	Pipeline pipeline;
	pipeline.writer = kaliro::test::finishTool (writerPid, writer);
	pipeline.reader = kaliro::test::finishTool (readerPid, reading);
	return pipeline;
}

TEST_F (RenderTool, PipeReadersTellTheFormatFromTheFirstRead)
{
	// sox and ffmpeg tell a pipe's format from their first read of it: the
	// whole header must be there, whether they start with the render or
	// once it has been waiting for them.
	const std::string input = writeInput ("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, 48000);
	// 48000 frames plus a 0.5 s tail, 24000 frames.
	const std::int64_t expected = 48000 + 24000;
	const struct
	{
		const char* format;
		const char* reader;
		int delayMs;
	} cases[] = {
	    {"wav", "sox", 0},    {"wav", "sox", 300},  {"wav", "ffmpeg", 0},   {"wav", "ffmpeg", 300},
	    {"flac", "sox", 0},   {"flac", "ffmpeg", 300}, {"aiff", "sox", 300}, {"aiff", "ffmpeg", 0},
	    {"ogg", "sox", 0},    {"ogg", "ffmpeg", 300}, {"opus", "ffmpeg", 0}, {"mp3", "ffmpeg", 300},
	};
	int n = 0;
	for (const auto& c : cases)
	{
		const std::string decoded = path ("decoded" + std::to_string (++n) + ".wav");
		// Each reader takes the stream from standard input and decodes it to a WAV file in its own
		// folder.
		std::vector<std::string> reader =
		    std::string (c.reader) == "sox"
		        ? std::vector<std::string> {"/usr/bin/sox", "-", decoded}
		        : std::vector<std::string> {"/usr/bin/ffmpeg", "-v", "error", "-i", "-", "-y", decoded};
		const Pipeline run = throughPipe (how ({input, "-", "--format", c.format, "--tail", "0.5", "-q"}), reader,
		                                  root + "/reader", std::chrono::milliseconds (c.delayMs));
		const std::string what = std::string (c.format) + " into " + c.reader + " after " + std::to_string (c.delayMs) + " ms";
		ASSERT_EQ (run.writer.status, 0) << what << ": " << run.writer.err;
		ASSERT_EQ (run.reader.status, 0) << what << ": " << run.reader.err;
		const auto frames = static_cast<std::int64_t> (readAudioFile (decoded).left.size ());
		// MP3 may keep the encoder's padding; the others are exact.
		if (std::string (c.format) == "mp3")
			EXPECT_LE (std::abs (frames - expected), 1152) << what;
		else
			EXPECT_EQ (frames, expected) << what;
	}
}

TEST_F (RenderTool, AReaderThatStopsEarlyEndsTheRenderInOneLine)
{
	// Ten seconds of audio, far more than a pipe holds, to readers that
	// stop after a little: the render ends at once, in one line, exit 1,
	// not killed by SIGPIPE; nothing is left behind.
	const std::string input = writeInput ("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, 480000);
	// head stops after 1000 bytes. sox and ffmpeg stop after 0.1 s.
	const std::vector<std::vector<std::string>> readers = {
	    {"/usr/bin/head", "-c", "1000"},
	    {"/usr/bin/sox", "-", "-n", "trim", "0", "0.1"},
	    {"/usr/bin/ffmpeg", "-v", "error", "-i", "-", "-t", "0.1", "-f", "null", "-"},
	};
	for (const auto& reader : readers)
	{
		for (const char* format : {"wav", "flac"})
		{
			const Pipeline run = throughPipe (how ({input, "-", "--format", format, "--no-tail"}), reader, root + "/reader");
			// Exit 1 with the broken-pipe line means the tool reported the closed reader, not
			// ended by SIGPIPE.
			EXPECT_EQ (run.writer.status, 1) << reader[0] << " " << format << ": " << run.writer.err;
			EXPECT_EQ (run.writer.err, "kaliro-render: cannot write standard output: the program reading it has "
			                           "closed it (broken pipe)\n")
			    << reader[0] << " " << format;
		}
	}
	// The same into a named pipe, named in the message.
	const std::string fifo = path ("pipe");
	ASSERT_EQ (mkfifo (fifo.c_str (), 0600), 0);
	// Reads once, at most 100 bytes, and closes, long before the render is done.
	std::thread reader ([&] {
		const int fd = open (fifo.c_str (), O_RDONLY);
		char buffer[100];
		ASSERT_GT (read (fd, buffer, sizeof (buffer)), 0);
		close (fd);
	});
	const ToolRun run = render ({input, fifo, "--format", "wav"});
	reader.join ();
	EXPECT_EQ (run.status, 1);
	EXPECT_EQ (run.err, "kaliro-render: cannot write " + fifo + ": the program reading it has closed it (broken pipe)\n");
	// The FIFO stays in place and no output file is created.
	EXPECT_EQ (files (), (std::vector<std::string> {"in.wav", "pipe"}));
}

/** The tool run by a shell that first limits the size of the files it
    writes to kilobytes KiB, as `ulimit -f` does. */
ToolStart withFileSizeLimit (ToolStart start, int kilobytes)
{
	// After the script string, the first argument becomes $0 and the rest $@, so exec runs the
	// tool with its arguments unchanged under the shell's limit.
	start.arguments.insert (start.arguments.begin (),
	                        {"/bin/sh", "-c", "ulimit -f " + std::to_string (kilobytes) + " && exec \"$0\" \"$@\""});
	return start;
}

TEST_F (RenderTool, AFailedWriteIsAnErrorAndLeavesNothingBehind)
{
	// A file size limit stands in for a full disk: every encoder's failed
	// write ends the render with exit 1 and one line, and no file (nor
	// its temporary) is left, MP3's included, whose encoder never said.
	const std::string input = writeInput ("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, 480000);
	// 10 s of 16-bit stereo at 48000 Hz is about 1.9 MB, far past the limit in every format.
	for (const char* output : {"out.wav", "out.aiff", "out.flac", "out.ogg", "out.opus", "out.mp3"})
	{
		const ToolRun run = kaliro::test::runTool (withFileSizeLimit (how ({input, path (output), "--no-tail"}), 64));
		EXPECT_EQ (run.status, 1) << output << ": " << run.err;
		// Past the limit the kernel sends SIGXFSZ, whose default ends the process. Exit 1 with the
		// "File too large" text means the tool reported the failed write instead.
		EXPECT_EQ (run.err, "kaliro-render: cannot write " + path (output) + ": File too large\n") << output;
		EXPECT_EQ (run.out, "") << output << ": no summary of a render that failed";
		EXPECT_EQ (files (), (std::vector<std::string> {"in.wav"})) << output;
	}
}

TEST_F (RenderTool, FilesOfAnySize)
{
	// 352 s at 768 kHz in 64-bit samples: 4.3 GB, past what a RIFF header
	// counts. On a stream the header says RF64 with the right sizes from
	// the first byte (read here, then the pipe is closed); into a file it
	// is RF64 too (a file size limit stops it here, leaving nothing); AIFF
	// and FLAC say what they cannot hold before anything is rendered.
	const std::string input = writeInput ("short.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 768000, 2, 768);
	// 768 input frames plus 352 s at 768000 Hz, 270336768 frames. At 16 bytes each (two 8-byte
	// doubles) that is 4325388288 bytes, past 2^32.
	const std::int64_t frames = 768 + 352ll * 768000;
	const std::vector<std::string> large = {"--bits", "double", "--tail", "352"};

	int ends[2];
	ASSERT_EQ (pipe2 (ends, O_CLOEXEC), 0);
	std::vector<std::string> arguments = {input, "-", "--format", "wav"};
	arguments.insert (arguments.end (), large.begin (), large.end ());
	ToolStart start = how (arguments);
	start.outputFd = ends[1];
	const pid_t pid = kaliro::test::startTool (start);
	close (ends[1]);
	std::string header;
	char buffer[4096];
	// Reads until at least 200 bytes, then closes the pipe, so the tool fails on a broken pipe
	// with status 1.
	for (ssize_t got; header.size () < 200 && (got = read (ends[0], buffer, sizeof (buffer))) > 0;)
		header.append (buffer, static_cast<size_t> (got));
	close (ends[0]);
	const ToolRun run = kaliro::test::finishTool (pid, start);
	EXPECT_EQ (run.status, 1) << "its reader went away: " << run.err;
	ASSERT_GE (header.size (), 44u);
	// Reads 8 bytes at the offset as a little-endian number.
	auto le64 = [&] (size_t at) {
		std::uint64_t value = 0;
		for (int k = 7; k >= 0; --k)
			value = (value << 8) | static_cast<unsigned char> (header[at + static_cast<size_t> (k)]);
		return value;
	};
	EXPECT_EQ (header.substr (0, 4), "RF64");
	// WAVE at 8, followed by the ds64 chunk's id at 12.
	EXPECT_EQ (header.substr (8, 8), "WAVEds64");
	// In the ds64 chunk the data size is at 28 and the sample count at 36; 16 bytes per frame
	// here.
	EXPECT_EQ (le64 (28), static_cast<std::uint64_t> (frames) * 16) << "the data size";
	EXPECT_EQ (le64 (36), static_cast<std::uint64_t> (frames)) << "the frame count";

	arguments = {input, path ("large.wav")};
	arguments.insert (arguments.end (), large.begin (), large.end ());
	// A 1024 limit stops the file long before its end, and nothing is left behind.
	const ToolRun file = kaliro::test::runTool (withFileSizeLimit (how (arguments), 1024));
	EXPECT_EQ (file.status, 1);
	EXPECT_EQ (file.err, "kaliro-render: cannot write " + path ("large.wav") + ": File too large\n");

	const struct
	{
		const char* output;
		const char* message;
	} refused[] = {
	    {"large.aiff", "AIFF holds at most 4 GiB of samples, and this output has 4.3 GB; choose WAV (RF64 past 4 GiB) "
	                   "or FLAC"},
	    {"large.flac", "FLAC takes at most 655350 Hz, not 768000 Hz; choose another format"},
	    {"large.ogg", "Ogg Vorbis takes at most 200000 Hz, not 768000 Hz; choose another format"},
	};
	for (const auto& c : refused)
	{
		arguments = {input, path (c.output)};
		// AIFF keeps --bits double to reach its size limit. The others drop those two arguments
		// and are refused by the rate alone.
		arguments.insert (arguments.end (), large.begin () + (std::string (c.output) == "large.aiff" ? 0 : 2), large.end ());
		const auto begun = std::chrono::steady_clock::now ();
		const ToolRun refusal = render (arguments);
		EXPECT_EQ (refusal.status, 1) << c.output;
		EXPECT_EQ (refusal.err, std::string ("kaliro-render: ") + c.message + "\n");
		// A refusal within 10 s shows it came before any of the 352 s were rendered.
		EXPECT_LT (std::chrono::steady_clock::now () - begun, std::chrono::seconds (10)) << "refused before rendering";
	}
	EXPECT_EQ (files (), (std::vector<std::string> {"short.wav"}));
}

/** Parses --json output strictly (valid UTF-8 required). */
rapidjson::Document parseJson (const std::string& text)
{
	rapidjson::Document json;
	// kParseValidateEncodingFlag makes the parse fail on any invalid UTF-8 in the text.
	json.Parse<rapidjson::kParseValidateEncodingFlag> (text.c_str ());
	return json;
}

TEST_F (RenderTool, JsonIsOneDocumentWhateverHappens)
{
	const std::string input = writeInput ("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 2, 1000);
	const struct
	{
		std::vector<std::string> arguments;
		int status;
		const char* error;
	} cases[] = {
	    {{path ("missing.wav"), path ("out.wav")}, 1, "missing.wav: No such file or directory"},
	    {{input, path ("out.wav"), "--frobnicate"}, 2, "unknown option \"--frobnicate\""},
	    {{input, path ("out.wav"), "--set", "Wet=3"}, 2, "unknown parameter \"Wet\""},
	    {{input, path ("out.xyz")}, 2, "cannot tell the format"},
	    {{input, path ("out.wav"), "--bundle", path ("none.vst3")}, 1, "no bundle at"},
	    {{input, path ("in.wav"), "--force"}, 2, "is also the output"},
	    {{input, path ("out.wav"), "--quality", "5"}, 2, "--quality is for MP3, Ogg Vorbis and Opus"},
	};
	for (const auto& c : cases)
	{
		// Each failing case gets --json, and must still print one JSON object with exitCode, error
		// and the renders and failures arrays.
		std::vector<std::string> arguments = c.arguments;
		arguments.push_back ("--json");
		const ToolRun run = render (arguments);
		EXPECT_EQ (run.status, c.status) << c.error << ": " << run.err;
		const rapidjson::Document json = parseJson (run.out);
		ASSERT_FALSE (json.HasParseError ()) << c.error << ": " << run.out;
		ASSERT_TRUE (json.IsObject () && json.HasMember ("exitCode") && json.HasMember ("error")) << run.out;
		EXPECT_EQ (json["exitCode"].GetInt (), c.status);
		EXPECT_NE (std::string (json["error"].GetString ()).find (c.error), std::string::npos) << run.out;
		EXPECT_TRUE (json["renders"].IsArray () && json["failures"].IsArray ()) << run.out;
		EXPECT_EQ (std::count (run.err.begin (), run.err.end (), '\n'), 1) << "and one line on standard error";
	}

	// A name that is not UTF-8: valid JSON, and its bytes exactly.
	const std::string odd = path (std::string ("take\xff\xfe.wav"));
	fs::copy_file (input, odd);
	const ToolRun run = render ({odd, path ("out.wav"), "--json", "--no-tail", "--set", "Mix=0.3"});
	ASSERT_EQ (run.status, 0) << run.err;
	const rapidjson::Document json = parseJson (run.out);
	ASSERT_FALSE (json.HasParseError ()) << run.out;
	const auto& report = json["renders"][0];
	// In "input" each invalid byte becomes the three-byte replacement character, which keeps the
	// JSON valid.
	EXPECT_EQ (std::string (report["input"].GetString ()), path ("take\xEF\xBF\xBD\xEF\xBF\xBD.wav"));
	std::string bytes;
	const std::string hex = report["inputBytes"].GetString ();
	// inputBytes is the name in hexadecimal, two digits per byte, and decodes back to the exact
	// path.
	for (size_t i = 0; i + 1 < hex.size (); i += 2)
		bytes += static_cast<char> (std::stoi (hex.substr (i, 2), nullptr, 16));
	EXPECT_EQ (bytes, odd);
	EXPECT_FALSE (report.HasMember ("outputBytes")) << "a UTF-8 name needs none";
	EXPECT_EQ (json["exitCode"].GetInt (), 0);
	EXPECT_FALSE (json.HasMember ("error"));
	ASSERT_TRUE (json["warnings"].IsArray ());
}

TEST_F (RenderTool, QualitySetsHowLossyFilesAreEncoded)
{
	const std::string input = writeInput ("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, 5 * 48000);
	auto size = [&] (const std::string& name) { return fs::file_size (path (name)); };
	for (const char* extension : {"mp3", "ogg", "opus"})
	{
		const std::string low = std::string ("low.") + extension, high = std::string ("high.") + extension;
		ASSERT_EQ (render ({input, path (low), "--quality", "1", "--no-tail", "-q"}).status, 0) << extension;
		const ToolRun run = render ({input, path (high), "--quality", "9", "--no-tail", "--json"});
		ASSERT_EQ (run.status, 0) << extension << ": " << run.err;
		// Quality 9 gives more than twice the size of quality 1 for each lossy format.
		EXPECT_GT (size (high), 2 * size (low)) << extension;
		EXPECT_TRUE (parseJson (run.out)["renders"][0].HasMember ("encoding")) << run.out;
		// Lossy lengths may differ from 5 s by up to one MP3 frame of 1152 samples.
		EXPECT_NEAR (static_cast<double> (readAudioFile (path (high)).left.size ()), 5.0 * 48000, 1152.0) << extension;
	}
	// Without --quality, quality 8: MP3 at LAME's -V 2.
	ASSERT_EQ (render ({input, path ("default.mp3"), "--no-tail", "-q"}).status, 0);
	ASSERT_EQ (render ({input, path ("eight.mp3"), "--no-tail", "-q", "--quality", "8"}).status, 0);
	// Leaving out --quality gives byte for byte the same file as --quality 8.
	EXPECT_EQ (slurp (path ("default.mp3")), slurp (path ("eight.mp3")));
	const ToolRun line = render ({input, path ("line.mp3"), "--no-tail", "--quality", "8"});
	EXPECT_NE (line.out.find ("MP3 VBR -V 2, 48000 Hz"), std::string::npos) << line.out;

	// FLAC: the compression level; the same samples either way.
	ASSERT_EQ (render ({input, path ("fast.flac"), "--compression", "0", "--no-tail"}).status, 0);
	ASSERT_EQ (render ({input, path ("small.flac"), "--compression", "8", "--no-tail"}).status, 0);
	// Compression 8 is smaller than 0, and both decode to the same samples.
	EXPECT_LT (size ("small.flac"), size ("fast.flac"));
	EXPECT_EQ (readAudioFile (path ("small.flac")).left, readAudioFile (path ("fast.flac")).left);

	const struct
	{
		std::vector<std::string> options;
		const char* message;
	} refused[] = {
	    {{"out.wav", "--quality", "5"}, "--quality is for MP3, Ogg Vorbis and Opus; WAV keeps every sample as it is"},
	    {{"out.flac", "--quality", "5"}, "--quality is for MP3, Ogg Vorbis and Opus; FLAC is lossless: --compression 0..8"},
	    {{"out.mp3", "--compression", "5"}, "--compression is FLAC's; lossy formats take --quality 0..10"},
	    {{"out.mp3", "--quality", "11"}, "--quality takes a whole number from 0 to 10, not \"11\""},
	};
	for (const auto& c : refused)
	{
		// The first option of each case is the output name; the rest follow as options.
		std::vector<std::string> arguments = {input, path (c.options[0])};
		arguments.insert (arguments.end (), c.options.begin () + 1, c.options.end ());
		const ToolRun run = render (arguments);
		EXPECT_EQ (run.status, 2) << c.message;
		EXPECT_NE (run.err.find (c.message), std::string::npos) << run.err;
		// A refused option creates no output.
		EXPECT_FALSE (fs::exists (path (c.options[0])));
	}
}

/** Music-like test audio: a chord with a pulse, quieter and louder in turn. */
std::string writeMusic (const std::string& file, int rate, double seconds, double level)
{
	SF_INFO info {};
	info.samplerate = rate;
	info.channels = 2;
	info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
	SNDFILE* out = sf_open (file.c_str (), SFM_WRITE, &info);
	const auto frames = static_cast<size_t> (seconds * rate);
	std::vector<double> samples (2 * frames);
	for (size_t i = 0; i < frames; ++i)
	{
		const double t = static_cast<double> (i) / rate;
		// The swell moves between 0.2 and 1.0 at 0.5 Hz. The pulse is 1.0 for the first 50 ms of
		// each 0.5 s and 0.3 otherwise.
		const double swell = 0.6 + 0.4 * std::sin (2.0 * M_PI * 0.5 * t);
		const double pulse = std::fmod (t, 0.5) < 0.05 ? 1.0 : 0.3;
		double chord = 0.0;
		for (const double hz : {220.0, 277.2, 329.6, 440.0, 1760.0})
			chord += std::sin (2.0 * M_PI * hz * t) / 5.0;
		samples[2 * i] = level * swell * pulse * chord;
		// The right channel is a single 330 Hz sine under the same swell and pulse.
		samples[2 * i + 1] = level * swell * pulse * std::sin (2.0 * M_PI * 330.0 * t + 0.3);
	}
	sf_writef_double (out, samples.data (), static_cast<sf_count_t> (frames));
	sf_close (out);
	return file;
}

kaliro::render::Loudness measureFile (const std::string& file)
{
	// Reads the file and feeds both channels to the meter in one call.
	const StereoAudio audio = readAudioFile (file);
	kaliro::render::LoudnessMeter meter (audio.sampleRate);
	meter.add (audio.left.data (), audio.right.data (), audio.left.size ());
	return meter.result ();
}

TEST_F (RenderTool, LoudnessAndTruePeakSetTheLevelWithoutALimiter)
{
	const std::string input = writeMusic (path ("music.wav"), 48000, 8.0, 0.5);
	// Integrated loudness to -23 LUFS, as measured again on the file.
	ToolRun run = render ({input, path ("r128.wav"), "--loudness", "-23", "--tail", "1", "--json"});
	ASSERT_EQ (run.status, 0) << run.err;
	auto json = parseJson (run.out);
	const auto& report = json["renders"][0];
	// The reported loudness and a fresh measurement of the file must both be -23 LUFS within 0.05
	// LU.
	EXPECT_NEAR (report["loudnessLufs"].GetDouble (), -23.0, 0.05) << run.out;
	EXPECT_TRUE (report["loudnessRangeLu"].IsNumber ());
	EXPECT_TRUE (report["truePeakDbtp"].IsNumber ());
	const auto measured = measureFile (path ("r128.wav"));
	ASSERT_TRUE (measured.integratedLufs);
	EXPECT_NEAR (*measured.integratedLufs, -23.0, 0.05);
	EXPECT_NEAR (*measured.truePeakDbtp (), report["truePeakDbtp"].GetDouble (), 0.01);

	// Loud, with a ceiling: the gain stops where the true peak reaches it,
	// and says so; it never limits (the file is the same render scaled).
	run = render ({input, path ("loud.wav"), "--loudness", "-6", "--true-peak", "-1", "--tail", "1", "--json"});
	ASSERT_EQ (run.status, 0) << run.err;
	json = parseJson (run.out);
	// The ceiling stops the gain short of -6 LUFS, and the warning says why.
	EXPECT_NE (run.err.find (" LUFS, not -6: more gain would take its true peak past -1 dBTP"), std::string::npos)
	    << run.err;
	EXPECT_LE (*measureFile (path ("loud.wav")).truePeakDbtp (), -1.0 + 1e-6);
	EXPECT_NEAR (*measureFile (path ("loud.wav")).truePeakDbtp (), -1.0, 0.01);
	const StereoAudio quiet = readAudioFile (path ("r128.wav")), loud = readAudioFile (path ("loud.wav"));
	// The ratio of the two renders at frame 48000. Every 997th sample must follow the same ratio,
	// which shows a plain gain and no limiter.
	const double ratio = loud.left[48000] / quiet.left[48000];
	for (size_t i = 0; i < quiet.left.size (); i += 997)
		ASSERT_NEAR (loud.left[i], quiet.left[i] * ratio, 1e-5) << "a gain, nothing else, at " << i;

	// A ceiling alone only ever lowers.
	run = render ({input, path ("ceiling.wav"), "--true-peak", "-20", "--tail", "1"});
	ASSERT_EQ (run.status, 0) << run.err;
	EXPECT_NEAR (*measureFile (path ("ceiling.wav")).truePeakDbtp (), -20.0, 0.01);
	run = render ({input, path ("high.wav"), "--true-peak", "0", "--tail", "1", "--json"});
	// The true peak is already below 0 dBTP, so a ceiling there applies a gain of exactly 0 dB.
	EXPECT_EQ (parseJson (run.out)["renders"][0]["gainDb"].GetDouble (), 0.0) << "already below: no gain";

	// Loudness together with --gain or --normalize, a positive loudness target, and a ceiling
	// above 0 dBTP are each usage errors.
	for (const auto& options : std::vector<std::vector<std::string>> {{"--loudness", "-14", "--gain", "3"},
	                                                                  {"--loudness", "-14", "--normalize", "-1"},
	                                                                  {"--loudness", "3"},
	                                                                  {"--true-peak", "2"}})
	{
		std::vector<std::string> arguments = {input, path ("no.wav")};
		arguments.insert (arguments.end (), options.begin (), options.end ());
		EXPECT_EQ (render (arguments).status, 2) << options[0] << " " << options[1];
	}
}

TEST_F (RenderTool, ABatchNamesItsOutputsWithASuffix)
{
	writeInput ("a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 2, 1000);
	writeInput ("b.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 16000, 2, 1000);
	// Into the inputs' own folder: refused before anything, naming the way out.
	const ToolRun same = render ({path ("a.wav"), path ("b.flac"), "-o", folder});
	EXPECT_EQ (same.status, 2);
	EXPECT_EQ (same.err, "kaliro-render: \"" + path ("a.wav") + "\" would be written over itself: -o \"" + folder +
	                         "\" is the folder it is in; choose another folder with -o, or add --suffix (e.g. "
	                         "--suffix -plate)\n");
	const ToolRun suffixed = render ({path ("a.wav"), path ("b.flac"), "-o", folder, "--suffix", "-plate", "--no-tail"});
	ASSERT_EQ (suffixed.status, 0) << suffixed.err;
	// The suffix goes before the extension, and each output keeps its input's format.
	EXPECT_EQ (files (), (std::vector<std::string> {"a-plate.wav", "a.wav", "b-plate.flac", "b.flac"}));
	const ToolRun formatted =
	    render ({path ("a.wav"), "-o", path ("out"), "--suffix", " (plate)", "--format", "mp3", "--no-tail"});
	ASSERT_EQ (formatted.status, 0) << formatted.err;
	EXPECT_TRUE (fs::exists (path ("out/a (plate).mp3")));
	// Nor over another INPUT: b.flac as WAV would replace the file that
	// other/take.wav (a hard link) reads.
	writeInput ("b.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 2, 1000);
	fs::create_directory (path ("other"));
	fs::create_hard_link (path ("b.wav"), path ("other/take.wav"));
	// b.flac as WAV in the folder would become b.wav, the file other/take.wav also names through a
	// hard link. This is refused even with --force.
	const ToolRun other = render ({path ("b.flac"), path ("other/take.wav"), "-o", folder, "--format", "wav", "--force"});
	EXPECT_EQ (other.status, 2);
	EXPECT_NE (other.err.find ("\"" + path ("b.flac") + "\" would be written over the INPUT \"" + path ("other/take.wav") + "\""),
	           std::string::npos)
	    << other.err;
	// --suffix without -o is refused, and so is a suffix containing a slash.
	EXPECT_EQ (render ({path ("a.wav"), path ("c.wav"), "--suffix", "-plate"}).status, 2) << "--suffix needs -o";
	EXPECT_EQ (render ({path ("a.wav"), "-o", path ("x"), "--suffix", "/up"}).status, 2) << "no folders in a suffix";
}

/** A PNG's width and height, from its header. */
std::pair<int, int> pngSize (const std::string& file)
{
	const std::string bytes = slurp (file);
	// Fewer than 24 bytes or a missing signature gives {0, 0}.
	if (bytes.size () < 24 || bytes.substr (0, 8) != "\x89PNG\r\n\x1a\n")
		return {0, 0};
	// Reads 4 bytes big-endian at the offset.
	auto be32 = [&] (size_t at) {
		int value = 0;
		for (size_t k = 0; k < 4; ++k)
			value = (value << 8) | static_cast<unsigned char> (bytes[at + k]);
		return value;
	};
	// Width and height are stored at offsets 16 and 20, in the IHDR chunk after the signature and
	// that chunk's length and type.
	return {be32 (16), be32 (20)};
}

TEST_F (RenderTool, ThePlotShowsTheDecayOfEachOctaveBand)
{
	// HFDamp shortens the high bands' decay and leaves the low ones: a
	// plate an engineer reads from the plot and from --json.
	auto octaves = [&] (const char* hfDamp, const std::string& plot) {
		const ToolRun run = render ({"--plot", path (plot), "--set", "Rvb Time=4", "--set", std::string ("HFDamp=") + hfDamp,
		                             "--json", "--force"});
		EXPECT_EQ (run.status, 0) << run.err;
		std::map<int, double> seconds;
		const auto json = parseJson (run.out);
		const auto& bands = json["renders"][0]["decayByOctave"];
		for (rapidjson::SizeType i = 0; i < bands.Size (); ++i)
			if (bands[i]["seconds"].IsNumber ())
				seconds[bands[i]["hz"].GetInt ()] = bands[i]["seconds"].GetDouble ();
		return seconds;
	};
	const auto damped = octaves ("90", "damped.png");
	const auto open = octaves ("0", "open.png");
	// Seven octave bands, from 125 Hz to 8000 Hz.
	ASSERT_EQ (damped.size (), 7u);
	EXPECT_EQ (damped.begin ()->first, 125);
	EXPECT_EQ (damped.rbegin ()->first, 8000);
	EXPECT_GT (damped.at (125), 3.0 * damped.at (8000)) << "damping shortens the highs";
	EXPECT_LT (open.at (125), 2.0 * open.at (8000)) << "without it much less";
	double previous = 1e9;
	for (const auto& [hz, time] : damped)
	{
		// Walking up in frequency, each band may decay at most 5% slower than the one below it.
		EXPECT_LE (time, previous * 1.05) << hz << " Hz: each band above decays no slower";
		previous = time;
	}
	EXPECT_EQ (pngSize (path ("damped.png")), std::make_pair (1200, 1000));

	// The text line tabulates the bands too; at 16 kHz the 8 kHz band
	// lies beyond the rate and is not measured.
	const ToolRun line = render ({"--plot", path ("low-rate.png"), "--rate", "16000", "--json"});
	ASSERT_EQ (line.status, 0) << line.err;
	const auto json = parseJson (line.out);
	// Index 6 is the 8000 Hz band, whose seconds are null at 16000 Hz.
	EXPECT_TRUE (json["renders"][0]["decayByOctave"][6]["seconds"].IsNull ());
	const ToolRun text = render ({"--plot", path ("text.png")});
	EXPECT_NE (text.out.find ("\n  decay by octave band: 125 Hz "), std::string::npos) << text.out;
}

TEST_F (RenderTool, TheSpectrogramIsOfTheOutput)
{
	const std::string input = writeMusic (path ("music.wav"), 48000, 2.0, 0.5);
	ASSERT_EQ (render ({input, path ("out.flac"), "--spectrogram", path ("out.png"), "--tail", "1"}).status, 0);
	// The spectrogram image has a fixed size, 1290 by 660, whether it shows an output or an
	// impulse response.
	EXPECT_EQ (pngSize (path ("out.png")), std::make_pair (1290, 660));
	ASSERT_EQ (render ({"--spectrogram", path ("ir.png")}).status, 0) << "or of the impulse response";
	EXPECT_EQ (pngSize (path ("ir.png")), std::make_pair (1290, 660));
	// It is written as every output is: refused over a file, and in a batch.
	EXPECT_EQ (render ({input, path ("again.flac"), "--spectrogram", path ("out.png")}).status, 1);
	EXPECT_FALSE (fs::exists (path ("again.flac")));
	// A spectrogram in a batch is a usage error.
	EXPECT_EQ (render ({input, "-o", path ("batch"), "--spectrogram", path ("b.png")}).status, 2);
}

TEST_F (RenderTool, TheBundleIsFoundWhereHostsLook)
{
	// VST3_PATH first; otherwise one line says where the search went.
	fs::create_directories (path ("plugins"));
	// A link to the built bundle under the name the search looks for.
	fs::create_directory_symlink (kaliro::test::bundlePath (), path ("plugins/KV_KALIROPlate.vst3"));
	fs::create_directories (path ("home"));
	ToolStart found;
	found.arguments = {KALIRO_RENDER_PATH, "--list"};
	found.folder = root;
	// VST3_PATH lists an empty folder first and then the one with the bundle. The listing names
	// the bundle it found.
	found.environment = {"VST3_PATH=" + path ("nothing") + ":" + path ("plugins"), "HOME=" + path ("home"),
	                     "TMPDIR=" + root};
	const ToolRun run = kaliro::test::runTool (found);
	ASSERT_EQ (run.status, 0) << run.err;
	EXPECT_NE (run.out.find ("(" + path ("plugins/KV_KALIROPlate.vst3") + ")"), std::string::npos) << run.out;

	// A system-wide install would be found whatever the environment says, so the failing search
	// cannot be tested on that machine.
	for (const char* system : {"/usr/local/lib/vst3/KV_KALIROPlate.vst3", "/usr/lib/vst3/KV_KALIROPlate.vst3"})
		if (fs::exists (system))
			GTEST_SKIP () << "this machine has the plug-in in " << system << ": the search always finds it";
	ToolStart missing = found;
	missing.environment = {"VST3_PATH=" + path ("nothing"), "HOME=" + path ("home")};
	const ToolRun lost = kaliro::test::runTool (missing);
	EXPECT_EQ (lost.status, 1);
	// The one-line error lists every place searched in order, then how to install, extend
	// VST3_PATH or pass --bundle.
	EXPECT_EQ (lost.err, "kaliro-render: cannot find KV_KALIROPlate.vst3 in " + path ("nothing") + ", " + path ("home") +
	                         "/.vst3, /usr/local/lib/vst3 and /usr/lib/vst3; install it (bash scripts/install.sh), "
	                         "add its folder to VST3_PATH or give --bundle PATH\n");
}

} // namespace
