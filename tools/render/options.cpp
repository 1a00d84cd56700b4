// SPDX-License-Identifier: GPL-3.0-or-later
#include "options.h"

#include "error.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kaliro {
namespace render {

namespace {

double number (const std::string& option, const std::string& text)
{
	char* end = nullptr;
	const double value = std::strtod (text.c_str (), &end);
	if (text.empty () || *end != '\0' || !std::isfinite (value))
		throw UsageError (option + " takes a number, not \"" + text + "\"");
	return value;
}

int integer (const std::string& option, const std::string& text, int low, int high)
{
	const double value = number (option, text);
	if (value != std::floor (value) || value < low || value > high)
		throw UsageError (option + " takes a whole number from " + std::to_string (low) + " to " +
		                  std::to_string (high) + ", not " + text);
	return static_cast<int> (value);
}

} // namespace

Options parseOptions (int argc, const char* const* argv)
{
	Options options;
	std::vector<std::string> positional;
	bool noTail = false;
	bool optionsEnded = false;
	for (int i = 1; i < argc; ++i)
	{
		std::string argument = argv[i];
		if (optionsEnded || argument.size () < 2 || argument[0] != '-')
		{
			positional.push_back (argument);
			continue;
		}
		if (argument == "--")
		{
			optionsEnded = true;
			continue;
		}
		// "--name=value" or "--name value".
		std::string name = argument;
		std::optional<std::string> attached;
		if (argument.rfind ("--", 0) == 0 && argument.find ('=') != std::string::npos)
		{
			name = argument.substr (0, argument.find ('='));
			attached = argument.substr (argument.find ('=') + 1);
		}
		auto value = [&] () -> std::string {
			if (attached)
				return *attached;
			if (i + 1 >= argc)
				throw UsageError (name + " needs a value");
			return argv[++i];
		};
		auto flag = [&] (bool& target) {
			if (attached)
				throw UsageError (name + " takes no value");
			target = true;
		};

		if (name == "-h" || name == "--help")
			flag (options.help);
		else if (name == "--version")
			flag (options.version);
		else if (name == "--bundle")
			options.bundle = value ();
		else if (name == "--set")
			options.settings.push_back ({value (), false});
		else if (name == "--set-normalized")
			options.settings.push_back ({value (), true});
		else if (name == "--bypass")
			flag (options.bypass);
		else if (name == "--automation")
			options.automation = value ();
		else if (name == "--list")
			flag (options.list);
		else if (name == "--ir")
			options.impulseResponse = value ();
		else if (name == "--plot")
			options.plot = value ();
		else if (name == "--format")
			options.format = value ();
		else if (name == "--bits")
			options.bits = value ();
		else if (name == "--tail")
		{
			options.tailSeconds = number (name, value ());
			if (*options.tailSeconds < 0.0 || *options.tailSeconds > 3600.0)
				throw UsageError ("--tail takes seconds from 0 to 3600");
		}
		else if (name == "--no-tail")
			flag (noTail);
		else if (name == "--precision")
		{
			const std::string bits = value ();
			if (bits != "32" && bits != "64")
				throw UsageError ("--precision is 32 or 64, not " + bits);
			options.precision = bits == "64" ? 64 : 32;
		}
		else if (name == "--block")
			options.blockSize = integer (name, value (), 1, 65536);
		else if (name == "--rate")
			options.sampleRate = integer (name, value (), 1000, 768000);
		else if (name == "--preroll")
		{
			options.prerollSeconds = number (name, value ());
			if (options.prerollSeconds < 0.0 || options.prerollSeconds > 60.0)
				throw UsageError ("--preroll takes seconds from 0 to 60");
		}
		else if (name == "-f" || name == "--force")
			flag (options.force);
		else if (name == "-q" || name == "--quiet")
			flag (options.quiet);
		else
			throw UsageError ("unknown option " + name + " (see --help)");
	}
	if (options.help || options.version)
		return options;

	if (noTail)
	{
		if (options.tailSeconds)
			throw UsageError ("--tail and --no-tail exclude each other");
		options.tailSeconds = 0.0;
	}
	if (positional.size () == 1)
		throw UsageError ("give both INPUT and OUTPUT files (see --help)");
	if (positional.size () > 2)
		throw UsageError ("too many files: " + positional[2] + " (see --help)");
	if (positional.size () == 2)
	{
		options.input = positional[0];
		options.output = positional[1];
	}
	if (options.input.empty () && options.impulseResponse.empty () && options.plot.empty () && !options.list)
		throw UsageError ("nothing to do: give INPUT and OUTPUT, --ir, --plot or --list (see --help)");
	if (!options.input.empty () && options.sampleRate)
		throw UsageError ("--rate is for an impulse response without input; the input file's rate applies");
	const std::vector<std::string> outputs = {options.output, options.impulseResponse, options.plot};
	for (size_t a = 0; a < outputs.size (); ++a)
		for (size_t b = a + 1; b < outputs.size (); ++b)
			if (!outputs[a].empty () && outputs[a] == outputs[b])
				throw UsageError ("OUTPUT, --ir and --plot need different files, not " + outputs[a] + " twice");
	if (options.input.empty () && !options.automation.empty ())
		throw UsageError ("--automation needs an INPUT file to render");
	return options;
}

std::string manual (const std::string& defaultBundle)
{
	return R"(kaliro-render - run audio files through the kv KALIRO Plate plug-in

USAGE
  kaliro-render [OPTIONS] INPUT OUTPUT
  kaliro-render [OPTIONS] --ir IR.wav [--plot IR.png]
  kaliro-render [OPTIONS] --list

  Renders INPUT through the plug-in into OUTPUT, offline and faster than
  real time, the way a host does: the bundle is loaded, the processor gets
  its audio block by block and its parameters as parameter changes, and the
  edit controller converts every value typed here, exactly as when the
  value is typed into a host. Nothing goes around the plug-in.

  INPUT is WAV, AIFF, FLAC or any other file libsndfile reads, mono or
  stereo, at any sample rate; a mono input feeds both inputs. OUTPUT is
  stereo at INPUT's rate, with the reverb tail appended, in INPUT's format
  unless the name of OUTPUT, --format or --bits says otherwise. OUTPUT
  appears only when the render has succeeded; an existing OUTPUT is
  replaced only with --force.

PARAMETERS
  --set "TITLE=VALUE"
        Sets a parameter by its title, in the units the host shows:
        --set "Rvb Time=2.5" --set "Mix=30" --set "Predelay=20 ms".
        Titles ignore letter case. The unit may follow the number. A value
        outside the parameter's range is clamped, with a warning. Repeat
        for more parameters; they apply in order.
  --set-normalized "TITLE=X"
        Sets a parameter to the normalized value X (0 to 1), as hosts send
        them to the processor.
  --bypass
        Switches the plug-in's bypass on: the output is the input.
  --list
        Prints the parameters: title, range, default and current value
        (after the --set options), then renders if there is anything else
        to do.
  --automation FILE
        Changes parameters during the render. FILE lists points: parameter
        title, time in seconds from the start of INPUT, value in the units
        the host shows. As text, one point a line, '#' starts a comment:
            Mix, 0.0, 20
            Rvb Time, 2.5, 4.5
            Bypass, 6, On
        or as JSON:
            [{"parameter": "Mix", "time": 0.0, "value": 20},
             {"parameter": "Rvb Time", "time": 2.5, "value": "4.5 s"}]
        Every point reaches the processor as a host sends it: in the block
        that holds its time, at its sample offset there. A value holds until
        the parameter's next point.

IMPULSE RESPONSE
  --ir FILE
        Renders the impulse response at the current settings (a single
        full-scale sample on both inputs, then as much silence as the tail:
        the plug-in's report or --tail) into FILE: 32-bit float WAV unless
        FILE's name, --format or --bits say otherwise.
  --plot FILE.png
        Draws the impulse response: its waveform, and its energy decay
        curve with the measured decay time (the time to fall by 60 dB,
        from a line fitted between -5 and -35 dB), labelled with the
        settings. The decay is the reverberation's: the impulse passing
        through dry (the direct sound) is left out. Works with or without
        --ir; the decay time is also printed.
  --rate HZ
        The sample rate of the impulse response when there is no INPUT
        (default 48000); with INPUT, INPUT's rate applies.

OUTPUT FORMAT AND TAIL
  --format wav|aiff|flac
        The output container (default: from the file name's extension,
        else the input's).
  --bits 8|16|24|32|float|double
        The output samples (default: the input's).
  --tail SECONDS
        Appends SECONDS of tail instead of the tail the plug-in reports
        (until the reverberation has fallen by 90 dB).
  --no-tail
        Appends nothing: OUTPUT is as long as INPUT.

PROCESSING
  --precision 32|64
        The processor's sample size (default 32, as most hosts).
  --block FRAMES
        The block size (default 512, at most 65536).
  --preroll SECONDS
        Silence run through the plug-in and discarded before INPUT starts
        (default 1), as a host has run the plug-in for a while before
        playback starts: right after it is switched on, the plug-in holds
        its reverb input silent for about 0.4 s and then fades it in.
  --bundle PATH
        The plug-in bundle (default )" +
	       defaultBundle + R"().

OTHER
  -f, --force     replace existing output files
  -q, --quiet     print only warnings and errors (no progress, no summary)
  -h, --help      print this manual
  --version       print the version

  A progress bar shows on a terminal for renders that take more than a
  second. Each render ends with one line: the duration, the peak level,
  the time taken and the real-time factor. Errors print one line and end
  with exit code 1 (2 for a command line that cannot be used), leaving no
  output file behind.

EXAMPLES
  kaliro-render vocal.wav vocal-plate.wav --set "Rvb Time=2.5" --set "Mix=30"
  kaliro-render drums.flac drums-verb.flac --set "Predelay=20" --no-tail
  kaliro-render voice.aiff out.wav --bits 24 --automation mix-ramp.txt
  kaliro-render --ir plate.wav --plot plate.png --set "Rvb Time=4"
  kaliro-render --list --set "HFDamp=70"
)";
}

} // namespace render
} // namespace kaliro
