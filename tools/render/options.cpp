// SPDX-License-Identifier: GPL-3.0-or-later
#include "options.h"

#include "audiofile.h"

#include "common/bundlesearch.h"
#include "common/commandline.h"
#include "common/error.h"
#include "common/texttools.h"

#include <cmath>
#include <sndfile.h>

namespace kaliro {
namespace render {

using tools::UsageError;
using tools::quoted;

namespace {

double number (const std::string& option, const std::string& text, double low, double high, const char* what)
{
	double value = 0.0;
	if (!tools::parseDecimal (text, value))
		throw UsageError (option + " takes a number, not " + quoted (text));
	if (value < low || value > high)
		throw UsageError (option + " takes " + what + " from " + tools::shortestText (low) + " to " +
		                  tools::shortestText (high) + ", not " + quoted (text));
	return value;
}

int integer (const std::string& option, const std::string& text, int low, int high)
{
	double value = 0.0;
	if (!tools::parseDecimal (text, value) || value != std::floor (value) || value < low || value > high)
		throw UsageError (option + " takes a whole number from " + std::to_string (low) + " to " +
		                  std::to_string (high) + ", not " + quoted (text));
	return static_cast<int> (value);
}

} // namespace

bool Options::writesToStandardOutput () const
{
	return output == "-" || impulseResponse == "-" || plot == "-" || savePreset == "-" || spectrogram == "-";
}

bool asksForJson (int argc, const char* const* argv)
{
	for (int i = 1; i < argc && std::string (argv[i]) != "--"; ++i)
		if (std::string (argv[i]) == "--json")
			return true;
	return false;
}

void checkEncoderOptions (const Options& options, int format)
{
	const int major = format & SF_FORMAT_TYPEMASK;
	const bool lossy = major == SF_FORMAT_MPEG || major == SF_FORMAT_OGG;
	if (options.quality && !lossy)
		throw UsageError (std::string ("--quality is for MP3, Ogg Vorbis and Opus; ") +
		                  (major == SF_FORMAT_FLAC ? "FLAC is lossless: --compression 0..8 sets how hard it packs"
		                                           : describeFormat (format).substr (0, describeFormat (format).find (',')) +
		                                                 " keeps every sample as it is"));
	if (options.compression && major != SF_FORMAT_FLAC)
		throw UsageError ("--compression is FLAC's" +
		                  std::string (lossy ? "; lossy formats take --quality 0..10" : ""));
}

Options parseOptions (int argc, const char* const* argv)
{
	Options options;
	std::vector<std::string> positional;
	bool noTail = false;
	tools::CommandLine line (argc, argv);
	while (line.next ())
	{
		const std::string& name = line.name ();
		if (!line.isOption ())
			positional.push_back (name);
		else if (name == "-h" || name == "--help")
			line.flag (), options.help = true;
		else if (name == "--version")
			line.flag (), options.version = true;
		else if (name == "--bundle")
			options.bundle = line.value ();
		else if (name == "--set")
			options.settings.push_back ({line.value (), false});
		else if (name == "--set-normalized")
			options.settings.push_back ({line.value (), true});
		else if (name == "--preset")
			options.preset = line.value ();
		else if (name == "--list-presets")
			line.flag (), options.listPresets = true;
		else if (name == "--save-preset")
			options.savePreset = line.value ();
		else if (name == "--bypass")
			line.flag (), options.bypass = true;
		else if (name == "--automation")
			options.automation = line.value ();
		else if (name == "--list")
			line.flag (), options.list = true;
		else if (name == "--json")
			line.flag (), options.json = true;
		else if (name == "-o" || name == "--output-folder")
			options.outputFolder = line.value ();
		else if (name == "--suffix")
			options.suffix = line.value ();
		else if (name == "--spectrogram")
			options.spectrogram = line.value ();
		else if (name == "--ir")
			options.impulseResponse = line.value ();
		else if (name == "--plot")
			options.plot = line.value ();
		else if (name == "--format")
			options.format = line.value ();
		else if (name == "--bits")
			options.bits = line.value ();
		else if (name == "--gain")
			options.gainDb = number (name, line.value (), -120.0, 60.0, "decibels");
		else if (name == "--normalize")
			options.normalizeDbfs = number (name, line.value (), -120.0, 0.0, "dBFS");
		else if (name == "--loudness")
			options.loudnessLufs = number (name, line.value (), -70.0, 0.0, "LUFS");
		else if (name == "--true-peak")
			options.truePeakDbtp = number (name, line.value (), -60.0, 0.0, "dBTP");
		else if (name == "--quality")
			options.quality = integer (name, line.value (), 0, 10);
		else if (name == "--compression")
			options.compression = integer (name, line.value (), 0, 8);
		else if (name == "--no-dither")
			line.flag (), options.dither = false;
		else if (name == "--tail")
			options.tailSeconds = number (name, line.value (), 0.0, 3600.0, "seconds");
		else if (name == "--no-tail")
			line.flag (), noTail = true;
		else if (name == "--precision")
		{
			const std::string bits = line.value ();
			if (bits != "32" && bits != "64")
				throw UsageError ("--precision is 32 or 64, not " + quoted (bits));
			options.precision = bits == "64" ? 64 : 32;
		}
		else if (name == "--block")
			options.blockSize = integer (name, line.value (), 1, 65536);
		else if (name == "--rate")
			options.sampleRate = integer (name, line.value (), kMinSampleRate, kMaxSampleRate);
		else if (name == "--preroll")
			options.prerollSeconds = number (name, line.value (), 0.0, 60.0, "seconds");
		else if (name == "-f" || name == "--force")
			line.flag (), options.force = true;
		else if (name == "-q" || name == "--quiet")
			line.flag (), options.quiet = true;
		else
			line.unknown ();
	}
	if (options.help || options.version)
		return options;

	if (noTail)
	{
		if (options.tailSeconds)
			throw UsageError ("--tail and --no-tail exclude each other");
		options.tailSeconds = 0.0;
	}
	if ((options.gainDb.has_value () + options.normalizeDbfs.has_value () + options.loudnessLufs.has_value ()) > 1)
		throw UsageError ("--gain, --normalize and --loudness each set the level: give one of them");
	if (!options.outputFolder.empty ())
	{
		if (positional.empty ())
			throw UsageError ("-o FOLDER needs one or more INPUT files (see --help)");
		options.inputs = positional;
		for (const auto& input : options.inputs)
			if (input == "-")
				throw UsageError ("-o FOLDER names each output after its INPUT; standard input (-) has no name");
		if (options.suffix.find ('/') != std::string::npos)
			throw UsageError ("--suffix " + quoted (options.suffix) + " goes into a file name: no '/' in it");
		if (!options.spectrogram.empty ())
			throw UsageError ("--spectrogram draws one output; render the INPUT you want it of on its own");
	}
	else if (!options.suffix.empty ())
		throw UsageError ("--suffix is for -o FOLDER, where each output is named after its INPUT");
	else if (positional.size () == 1)
		throw UsageError ("give both INPUT and OUTPUT, or -o FOLDER (see --help)");
	else if (positional.size () > 2)
		throw UsageError ("several INPUT files need -o FOLDER to render into (see --help)");
	else if (positional.size () == 2)
	{
		options.inputs = {positional[0]};
		options.output = positional[1];
	}
	if (options.inputs.empty () && options.impulseResponse.empty () && options.plot.empty () &&
	    options.spectrogram.empty () && !options.list && !options.listPresets && options.savePreset.empty ())
		throw UsageError (
		    "nothing to do: give INPUT and OUTPUT, --ir, --plot, --spectrogram, --save-preset or a listing (see --help)");
	if (!options.inputs.empty () && options.sampleRate)
		throw UsageError ("--rate is for an impulse response without input; the input file's rate applies");
	if (options.inputs.empty () && !options.automation.empty ())
		throw UsageError ("--automation needs an INPUT file to render");
	if (options.inputs.empty () && (options.gainDb || options.measuresFirst ()))
		throw UsageError ("--gain, --normalize, --loudness and --true-peak apply to rendered INPUT files");

	const std::vector<std::string> outputs = {options.output, options.impulseResponse, options.plot, options.savePreset,
	                                          options.spectrogram};
	int toStandardOutput = 0;
	for (size_t a = 0; a < outputs.size (); ++a)
	{
		toStandardOutput += outputs[a] == "-";
		for (size_t b = a + 1; b < outputs.size (); ++b)
			if (!outputs[a].empty () && outputs[a] != "-" && outputs[a] == outputs[b])
				throw UsageError ("OUTPUT, --ir, --plot, --spectrogram and --save-preset need different files, not " +
				                  quoted (outputs[a], 200) + " twice");
	}
	if (toStandardOutput > 1)
		throw UsageError ("only one output can go to standard output (-)");
	if (toStandardOutput && options.json)
		throw UsageError ("--json prints to standard output, which the audio takes here");
	int fromStandardInput = 0;
	for (const auto& input : options.inputs)
		fromStandardInput += input == "-";
	if (fromStandardInput > 1)
		throw UsageError ("standard input (-) can be read only once");
	return options;
}

std::string manual ()
{
	return R"(kaliro-render - run audio files through the kv KALIRO Plate plug-in

USAGE
  kaliro-render [OPTIONS] INPUT OUTPUT
  kaliro-render [OPTIONS] INPUT... -o FOLDER [--suffix TEXT]
  kaliro-render [OPTIONS] --ir IR.wav [--plot IR.png] [--spectrogram S.png]
  kaliro-render [OPTIONS] --list
  kaliro-render --list-presets
  kaliro-render [OPTIONS] --save-preset FILE.vstpreset

  Renders INPUT through the plug-in into OUTPUT, offline and faster than
  real time, the way a host does: the bundle is loaded, the processor gets
  its audio block by block and its parameters as parameter changes, and the
  edit controller converts every value typed here, exactly as when the
  value is typed into a host. Nothing goes around the plug-in.

  INPUT is WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3 or any other file
  libsndfile reads, mono or stereo, at 1000 to 768000 Hz; a mono input
  feeds both inputs. OUTPUT is stereo at INPUT's rate, with the reverb tail
  appended. Its format follows the name's extension: .wav, .aif or .aiff,
  .flac, .ogg or .oga (Vorbis), .opus or .mp3; a name without one of these
  needs --format.

  A file appears under its name only when its render has succeeded; an
  existing file is refused unless --force is given, and is then replaced
  with the same permissions. A symbolic link is followed, and the file it
  names is replaced. A write that fails (a full disk, a file size limit),
  whatever the format, ends the render with an error and puts nothing in
  place; so does any signal that ends the program. Standard output (-), a
  named pipe, a device or a socket is written into as it is, never
  replaced; its format is --format or INPUT's. Its first write holds the
  whole header and the first audio, so that readers that look at it to
  tell the format (sox and ffmpeg without -t) see it at once; a reader
  that stops early ends the render with one line and exit code 1. Standard
  input (-) is read whole before the render starts. INPUT and OUTPUT
  cannot be the same file.

  Files of any size: WAV output whose samples pass 4 GiB is written as
  RF64 (WAV with 64-bit sizes), on files and streams alike; AIFF (4 GiB),
  FLAC (655350 Hz) and Ogg Vorbis (200000 Hz) say what they cannot hold
  before anything is rendered.

PARAMETERS
  --set "TITLE=VALUE"
        Sets a parameter by its title, in the units the host shows, or in
        another unit of the same kind: --set "Rvb Time=2.5" (seconds),
        --set "Rvb Time=2500 ms", --set "Predelay=0.02 s", --set "LPCut=8k"
        (also "8 kHz" and "8000 Hz"), --set "Level=-6 dB", --set "Mix=30 %".
        Percentages are from 0 to 100: "Mix=30" is 30 %. Numbers are
        decimal ("1.5", "2e3"). Titles ignore letter case.
        Bypass takes on, off, yes, no, true, false, 1 or 0. A value outside
        the parameter's range is clamped, with a warning. Repeat for more
        parameters; they apply in order.
  --set-normalized "TITLE=X"
        Sets a parameter to the normalized value X (0 to 1), as hosts send
        them to the processor.
  --bypass
        Switches the plug-in's bypass on: the output is the input.
  --list
        Prints the parameters: title, range, default and current value
        (after --preset and the --set options) and unit, then renders if
        there is anything else to do.

  --automation FILE
        Changes parameters during the render. FILE lists points: parameter
        title, time from the start of INPUT, value as for --set, and
        "ramp" for a point that glides to its value from the parameter's
        point before (or from the start) instead of jumping there. Times
        are seconds ("1.5", "1.5s", "1500 ms") or minutes and seconds
        ("0:01.5"). As text, one point a line, '#' starts a comment, a
        field may be in double quotes, a first line "parameter, time,
        value" is a heading:
            Mix, 0.0, 20
            "Rvb Time", 0:02.5, 4.5 s, ramp
            Bypass, 6, On
        or as JSON:
            [{"parameter": "Mix", "time": 0.0, "value": 20},
             {"parameter": "Rvb Time", "time": "2.5s", "value": "4.5 s",
              "ramp": true}]
        Every point reaches the processor as a host sends it: in the block
        that holds its time, at its sample offset there. A ramp arrives as
        hosts send one, as a point at the end of every block it spans, on a
        straight line between its two points in normalized values. A value
        holds until the parameter's next point. Files are limited to 8 MB,
        500000 points and lines of 4096 characters.

PRESETS
  --preset NAME|FILE
        Starts from a preset: a factory preset by its name (letter case
        aside), else one of your own by its name (a .vstpreset file in your
        preset folder, named by its path there without the extension, as
        the editor lists it: "My Snare", "Drums/Tight"), else a VST 3 preset
        file (.vstpreset) of this plug-in, loaded as a host loads one
        (write ./NAME for a file of a preset's name). --list-presets lists
        them all. A preset sets every parameter but Bypass. --set,
        --set-normalized and --bypass apply over it, wherever they stand. A
        file of another plug-in, or one that is cut short or damaged, is
        refused with the reason; a name that is not there gets the nearest
        one that is ("did you mean").
  --list-presets
        Prints the factory presets (name, what each is made for, and its
        values), then your own.
  --save-preset NAME|FILE
        Writes the settings given (--preset, then --set) as a VST 3 preset
        file that hosts load: the plug-in's own state, taken from the
        plug-in once it has the settings. A NAME without a folder goes into
        your preset folder, where hosts and the editor list it:
        ~/.vst3/presets/ORVELA Soft/kv KALIRO Plate/ (Documents\VST3
        Presets\ORVELA Soft\kv KALIRO Plate\ on Windows), made if missing;
        write ./FILE for the current folder. ".vstpreset" is added to a
        name without it (hosts list only such files); the line printed says
        where the file went and what was added. The file is written as
        every output is: see above.

BATCH
  -o, --output-folder FOLDER
        Renders every INPUT into FOLDER (made if missing) under its own
        name; with --format the extension follows the format. One file's
        failure does not stop the others: each is reported as it happens,
        and the program ends with exit code 1 after the rest are done.
  --suffix TEXT
        Adds TEXT to each name in FOLDER, before the extension:
        --suffix -plate writes vocal.wav as vocal-plate.wav. With it FOLDER
        may be the inputs' own; without it that is refused.

IMPULSE RESPONSE
  --ir FILE
        Renders the impulse response at the current settings (a single
        full-scale sample on both inputs, then as much silence as the tail:
        the plug-in's report or --tail) into FILE: 32-bit float WAV unless
        FILE's name, --format or --bits say otherwise.
  --plot FILE.png
        Draws the impulse response, labelled with the settings: its level
        over time in dBFS with the pre-delay and the onset marked; its
        energy decay curve with the measured decay time (the time to fall
        by 60 dB, from a line fitted between -5 and -35 dB, as ISO 3382's
        T30); and the decay time in each octave band from 125 Hz to 8 kHz,
        drawn and tabulated (each band filtered, its energy decay fitted as
        T30, or T20 where the band leaves less than 35 dB to fit). The
        measures are the reverberation's: the impulse passing through dry
        (the direct sound) is left out. Beside the decay time: the onset,
        when the reverberation first reaches a tenth (-20 dB) of its peak,
        and the brightness, the centre of gravity of its spectrum. Works
        with or without --ir; the measures are also printed, and --json
        gives the bands as decayByOctave.
  --spectrogram FILE.png
        Draws the spectrogram of OUTPUT (with one INPUT) or of the impulse
        response: frequency on a logarithmic axis, time across, level in
        colour down to 100 dB below the loudest point. A long tail shows
        its tonal lines there.
  --rate HZ
        The sample rate of the impulse response when there is no INPUT
        (default 48000, from 1000 to 768000); with INPUT, INPUT's rate
        applies.

OUTPUT FORMAT, LEVEL AND TAIL
  --format wav|aiff|flac|ogg|opus|mp3
        The output format, whatever the name. Opus takes 8000, 12000,
        16000, 24000 and 48000 Hz, MP3 8000 to 48000 Hz.
  --bits 8|16|24|32|float|double
        The samples of WAV, AIFF and FLAC (default: the input's, else
        32-bit float; FLAC 24-bit).
  --quality 0..10
        How MP3, Ogg Vorbis and Opus are encoded, from smallest (0) to best
        (10); default 8. MP3: LAME's variable bit rate -V (10 - Q) (8 is
        -V 2, about 190 kbps); Ogg Vorbis: quality Q as oggenc -q Q (8 is
        about 256 kbps); Opus: 12, 24, 32, 48, 64, 96, 128, 160, 192, 256
        or 512 kbps.
  --compression 0..8
        FLAC's compression level, as flac -0 to -8: higher is smaller and
        slower; the samples are the same (default 5).
  --no-dither
        Rounds 8, 16 and 24-bit samples plainly. By default they get TPDF
        dither (triangular noise of up to one step), which keeps quiet
        detail as noise instead of distortion; samples that are already
        exact at that resolution stay as they are, and so does digital
        silence: a run of 2048 samples within half a step of zero (such as
        a tail that has died away) is written as exact zeros.
  --gain DB
        Scales the output by DB decibels (-120 to 60) before it is written.
  --normalize DBFS
        Scales the output so that its sample peak is DBFS (-120 to 0).
  --loudness LUFS
        Scales the output so that its integrated loudness is LUFS (-70 to
        0; e.g. -23 for EBU R128 broadcast, -14 for streaming), measured
        as ITU-R BS.1770-4 (libebur128).
  --true-peak DBTP
        Keeps the output's true peak (the peak between the samples, as
        BS.1770-4 measures it) at or below DBTP (-60 to 0, e.g. -1) by
        lowering the gain where needed: with --loudness the output is then
        quieter than asked, and a warning says by how much. Never a
        limiter: the output is the render scaled. Lossy encoders add peaks
        of their own; leave them room (-1 dBTP or lower for MP3).
        --gain, --normalize and --loudness exclude each other; with
        --normalize, --loudness or --true-peak the file is rendered twice,
        once to measure and once to write, under one progress line.
  --tail SECONDS
        Appends SECONDS of tail instead of the tail the plug-in reports
        (until the reverberation has fallen by 90 dB, with the values in
        force at the end of INPUT).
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
        The plug-in bundle to load.

  )" + tools::bundleSearchHelp (KALIRO_BUNDLE_NAME ".vst3") +
	       R"(
OTHER
  -f, --force     replace existing output files
  -q, --quiet     print only warnings and errors (no progress, no summary)
  --json          print the summary (and the listings) as JSON on standard
                  output
  -h, --help      print this manual
  --version       print the version

  On a terminal, a progress line shows how far a render is, the time taken
  and left, and the speed; it appears for renders that take more than a
  second. Each render ends with one line: the duration, the format, the
  peak level, the integrated loudness, loudness range and true peak, the
  time taken and the real-time factor (on standard error when the audio
  goes to standard output). Errors print one line each.

  --json prints one JSON document, whatever happens: the renders done
  (with loudnessLufs, loudnessRangeLu and truePeakDbtp, and for an
  impulse response decayByOctave, a list of {"hz", "seconds"}), the
  failures of a batch, the warnings, "exitCode", and "error" when the
  command failed. Texts are UTF-8; a file name that is not UTF-8 shows
  U+FFFD for each stray byte, and its bytes follow exactly, in
  hexadecimal, under the same key with "Bytes" added ("inputBytes").

EXIT STATUS
  0 when everything was rendered, 1 when something failed (a file that
  cannot be read or written, a bundle that does not load; in a batch, any
  of the files), 2 for a command line that cannot be used.

EXAMPLES
  kaliro-render vocal.wav vocal-plate.wav --set "Rvb Time=2.5" --set "Mix=30"
  kaliro-render drums.flac drums-verb.flac --set "Predelay=20 ms" --no-tail
  kaliro-render voice.aiff out.wav --bits 16 --automation mix-ramp.txt
  kaliro-render takes/*.wav -o rendered --set "Mix=25 %" --normalize -1
  kaliro-render takes/*.wav -o takes --suffix -plate
  kaliro-render song.wav song.mp3 --set "LPCut=6k" --quality 9
  kaliro-render mix.wav mix-r128.flac --loudness -23 --true-peak -1 --compression 8
  sox in.wav -t wav - | kaliro-render - - --format wav | sox - -n stats
  kaliro-render --ir plate.wav --plot plate.png --set "Rvb Time=4"
  kaliro-render vocal.wav vocal-plate.wav --spectrogram vocal-plate.png
  kaliro-render vocal.wav vocal-plate.wav --preset "Vocal Plate" --set "Mix=18 %"
  kaliro-render --preset "Snare Plate" --set "Rvb Time=1.4" --save-preset "My Snare"
  kaliro-render drums.wav drums-plate.wav --preset "My Snare"
  kaliro-render --list --json
)";
}

} // namespace render
} // namespace kaliro
