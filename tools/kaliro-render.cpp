// SPDX-License-Identifier: GPL-3.0-or-later
// kaliro-render: renders audio files and impulse responses through the
// plug-in, loaded from its bundle by the in-project host as a host does.
// See --help (render/options.cpp) for the manual.
#include "common/bundlesearch.h"
#include "common/error.h"
#include "common/json.h"
#include "common/parameters.h"
#include "common/texttools.h"
#include "common/toolmain.h"
#include "render/audiofile.h"
#include "render/automation.h"
#include "render/decay.h"
#include "render/loudness.h"
#include "render/options.h"
#include "render/outputfile.h"
#include "render/plot.h"
#include "render/presets.h"
#include "render/progress.h"
#include "render/renderer.h"
#include "render/spectrogram.h"

#include "pluginhost.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace kaliro::render;
using kaliro::host::Module;
using kaliro::host::Plugin;
using kaliro::tools::Error;
using kaliro::tools::JsonWriter;
using kaliro::tools::Parameters;
using kaliro::tools::ParameterValue;
using kaliro::tools::UsageError;
using kaliro::tools::quoted;

namespace {

constexpr double kDefaultImpulseRate = 48000.0;
const char* const kBundleName = KALIRO_BUNDLE_NAME ".vst3";

/** Whether the --json document is out: one per run, failures included. */
bool jsonPrinted = false;

/** Every warning given, for --json as well as standard error. */
std::vector<std::string> warningsGiven;

void warn (const std::string& message)
{
	std::fprintf (stderr, "kaliro-render: warning: %s\n", message.c_str ());
	warningsGiven.push_back (message);
}
void complain (const std::string& message) { std::fprintf (stderr, "kaliro-render: %s\n", message.c_str ()); }

double secondsSince (std::chrono::steady_clock::time_point start)
{
	return std::chrono::duration<double> (std::chrono::steady_clock::now () - start).count ();
}

std::string pluginName (const Module& module)
{
	Steinberg::PClassInfo info;
	const auto index = module.findClass (kVstAudioEffectClass);
	if (index >= 0 && module.factory ()->getClassInfo (index, &info) == Steinberg::kResultOk)
		return info.name;
	return "plug-in";
}

/** The values of the command line, converted by the controller, after
    those of --preset. A value the controller cannot take makes the command
    line unusable. */
std::vector<ParameterValue> commandLineValues (const Options& options, const Parameters& parameters)
{
	std::vector<ParameterValue> values;
	if (!options.preset.empty ())
		values = presetValues (options.preset);
	for (const auto& setting : options.settings)
	{
		try
		{
			const auto assignment = kaliro::tools::parseAssignment (setting.assignment);
			const auto& parameter = parameters.find (assignment.title);
			std::string warning;
			const double normalized = setting.normalized
			                              ? parameters.fromNormalizedText (parameter, assignment.value, warning)
			                              : parameters.fromText (parameter, assignment.value, warning);
			if (!warning.empty ())
				warn (warning);
			values.push_back ({parameter.id, normalized});
		}
		catch (const Error& error)
		{
			throw UsageError (error.what ());
		}
	}
	if (options.bypass)
	{
		const auto* bypass = parameters.bypass ();
		if (!bypass)
			throw Error ("the plug-in has no bypass parameter");
		values.push_back ({bypass->id, 1.0});
	}
	for (const auto& value : values)
		parameters.setCurrent (value);
	return values;
}

PlotLabels plotLabels (const std::string& name, double sampleRate, const Parameters* parameters, int precision)
{
	PlotLabels labels;
	labels.title = name + ": impulse response at " + std::to_string (static_cast<long> (sampleRate)) + " Hz, " +
	               std::to_string (precision) + "-bit processing";
	if (!parameters)
		labels.settings.push_back ("the plug-in's own settings (it has no edit controller)");
	for (const auto& info : parameters ? parameters->all () : std::vector<kaliro::tools::ParameterInfo> ())
		if (!info.isBypass || parameters->current (info.id) > 0.5)
			labels.settings.push_back (info.title + " " + parameters->display (info.id, parameters->current (info.id)));
	return labels;
}

/** The pre-delay the plug-in is set to, from its Predelay parameter, if it has one. */
std::optional<double> predelaySeconds (const Parameters* parameters)
{
	if (!parameters)
		return std::nullopt;
	for (const auto& row : parameters->rows ())
	{
		if (!kaliro::tools::sameLetters (row.info.title, "Predelay"))
			continue;
		if (row.info.units == "ms")
			return row.currentPlain / 1000.0;
		if (row.info.units == "s")
			return row.currentPlain;
	}
	return std::nullopt;
}

std::int64_t framesOf (double seconds, double sampleRate)
{
	return static_cast<std::int64_t> (std::llround (seconds * sampleRate));
}

/** What the renders share once the command line has been checked. */
struct Session
{
	Session (const Options& commandLine, const Module& loaded, std::string name)
	: options (commandLine), module (loaded), pluginName (std::move (name))
	{
	}

	const Options& options;
	const Module& module;
	std::string pluginName;
	const Parameters* parameters = nullptr;
	std::vector<ParameterValue> values; // from the command line, for every instance
	std::vector<AutomationEntry> automation;
	RenderSetup setup;
	std::FILE* text = stdout; // summaries and listings
	std::optional<double> inputRate; // the first INPUT's, for an impulse response
	std::vector<RenderReport> reports;
	std::vector<std::pair<std::string, std::string>> failures; // input, error
	std::string savedPreset; // where --save-preset wrote
};

/** One INPUT and where it goes. */
struct Job
{
	std::string input, output;
};

std::string fileName (const std::string& path)
{
	std::string name = path;
	while (name.size () > 1 && name.back () == '/')
		name.pop_back ();
	return name.substr (name.rfind ('/') == std::string::npos ? 0 : name.rfind ('/') + 1);
}

/** INPUT's name in the output folder, with --suffix before its extension;
    with --format, the extension follows the format. */
std::string outputInFolder (const Options& options, const std::string& input)
{
	const std::string name = fileName (input);
	const auto dot = name.rfind ('.');
	const bool hasExtension = dot != std::string::npos && dot != 0;
	const std::string stem = hasExtension ? name.substr (0, dot) : name;
	std::string extension = hasExtension ? name.substr (dot) : "";
	if (!options.format.empty ())
		extension = "." + extensionFor (chooseOutputFormat ("", true, 0, options.format, options.bits, 0));
	return options.outputFolder + "/" + stem + options.suffix + extension;
}

std::vector<Job> jobsOf (const Options& options)
{
	std::vector<Job> jobs;
	for (const auto& input : options.inputs)
		jobs.push_back ({input, options.outputFolder.empty () ? options.output : outputInFolder (options, input)});
	for (size_t a = 0; a < jobs.size (); ++a)
		for (size_t b = a + 1; b < jobs.size (); ++b)
			if (jobs[a].output == jobs[b].output)
				throw UsageError (quoted (jobs[a].input, 200) + " and " + quoted (jobs[b].input, 200) +
				                  " would both be written to " + quoted (jobs[a].output, 200));
	if (!options.outputFolder.empty ())
	{
		// -o onto the inputs' own folder would write files over inputs.
		const std::string remedy = "choose another folder with -o, or add --suffix (e.g. --suffix -plate)";
		for (const auto& job : jobs)
		{
			struct stat out {};
			if (stat (job.output.c_str (), &out) != 0)
				continue;
			for (const auto& other : jobs)
			{
				struct stat in {};
				if (stat (other.input.c_str (), &in) != 0 || in.st_dev != out.st_dev || in.st_ino != out.st_ino)
					continue;
				if (&other == &job)
					throw UsageError (quoted (job.input, 200) + " would be written over itself: -o " +
					                  quoted (options.outputFolder, 200) + " is the folder it is in; " + remedy);
				throw UsageError (quoted (job.input, 200) + " would be written over the INPUT " +
				                  quoted (other.input, 200) + "; " + remedy);
			}
		}
	}
	return jobs;
}

std::string oneDecimal (double value)
{
	char text[32];
	std::snprintf (text, sizeof (text), "%.1f", value);
	return text;
}

/** The gain that brings a render to the level asked for, from what the
    measuring pass found; warnings say where it cannot. */
double levelGainDb (const Options& options, const std::string& name, double peak, const Loudness& measured)
{
	double gainDb = options.gainDb.value_or (0.0);
	if (options.normalizeDbfs)
	{
		if (peak > 0.0)
			gainDb = *options.normalizeDbfs - 20.0 * std::log10 (peak);
		else
			warn (name + " renders to silence; --normalize leaves it as it is");
	}
	if (options.loudnessLufs)
	{
		if (measured.integratedLufs)
			gainDb = *options.loudnessLufs - *measured.integratedLufs;
		else
			warn (name + " renders below -70 LUFS, too quiet to measure; --loudness leaves it as it is");
	}
	const auto truePeak = measured.truePeakDbtp ();
	if (options.truePeakDbtp && truePeak && *truePeak + gainDb > *options.truePeakDbtp)
	{
		// Only ever lower: the ceiling is a limit on the gain, not a limiter.
		const double lowered = *options.truePeakDbtp - *truePeak;
		if (options.loudnessLufs && measured.integratedLufs)
			warn (name + " reaches " + oneDecimal (*measured.integratedLufs + lowered) + " LUFS, not " +
			      kaliro::tools::shortestText (*options.loudnessLufs) +
			      ": more gain would take its true peak past " + kaliro::tools::shortestText (*options.truePeakDbtp) +
			      " dBTP");
		gainDb = lowered;
	}
	return gainDb;
}

/** An output besides the audio, drawn once the render is done. */
std::optional<OutputTarget> examineOptional (const std::string& name, bool force)
{
	if (name.empty ())
		return std::nullopt;
	return OutputTarget::examine (name, force);
}

void renderFile (Session& session, const Job& job, bool showProgress, const std::string& progressLabel)
{
	const Options& options = session.options;
	InputFile input (job.input);
	const OutputTarget target = OutputTarget::examine (job.output, options.force);
	if (target.isFile (input.device (), input.inode ()))
		throw UsageError (quoted (job.input, 200) + " is also the output; name another OUTPUT");
	int format = chooseOutputFormat (job.output, target.isStream (), input.format (), options.format, options.bits,
	                                 input.sampleRate ());
	checkEncoderOptions (options, format);
	const std::optional<OutputTarget> spectrogramTarget = examineOptional (options.spectrogram, options.force);
	RenderSetup setup = session.setup;
	setup.sampleRate = input.sampleRate ();
	if (!session.inputRate)
		session.inputRate = setup.sampleRate;

	std::vector<AutomationPoint> points;
	if (!session.automation.empty ())
		points = automationPoints (session.automation, *session.parameters, setup.sampleRate, options.automation, warn);
	auto schedule = [&] { return AutomationSchedule (points, session.values); };
	// The length is fixed before the first frame: input plus the tail the
	// plug-in reports with the values in force once the input has gone through.
	std::int64_t tailFrames = 0;
	if (options.tailSeconds)
		tailFrames = framesOf (*options.tailSeconds, setup.sampleRate);
	else
	{
		std::vector<ParameterValue> finalValues = session.values;
		for (const auto& value : schedule ().finalValues ())
			finalValues.push_back (value);
		tailFrames = reportedTail (session.module, setup, finalValues);
	}
	const std::int64_t frames = input.frames () + tailFrames;
	// Past 4 GiB WAV turns into RF64; AIFF and FLAC say now what they cannot hold.
	format = formatForLength (format, frames);
	const auto read = [&] (double* left, double* right, int count) { return input.read (left, right, count); };

	// One progress line for the whole job: a measuring pass and the writing one.
	const int passes = options.measuresFirst () ? 2 : 1;
	ProgressBar bar (stderr, showProgress, progressLabel, setup.sampleRate);
	auto progress = [&] (int pass) {
		return [&bar, pass, passes] (std::int64_t done, std::int64_t total) {
			bar.update (pass * total + done, passes * total);
		};
	};
	const auto start = std::chrono::steady_clock::now ();
	double gainDb = options.gainDb.value_or (0.0);
	if (options.measuresFirst ())
	{
		// The plug-in renders the same file the same way twice: measure, then write.
		LoudnessMeter meter (setup.sampleRate);
		auto plugin = createPlugin (session.module);
		AutomationSchedule automation = schedule ();
		Renderer renderer (*plugin, setup, session.values);
		const StreamResult measured = renderStream (
		    renderer, read, input.frames (), tailFrames,
		    [&] (const double* left, const double* right, int count) { meter.add (left, right, static_cast<size_t> (count)); },
		    &automation, progress (0));
		input.rewind ();
		gainDb = levelGainDb (options, job.input, measured.peak, meter.result ());
	}

	OutputSettings settings;
	settings.gain = std::pow (10.0, gainDb / 20.0);
	settings.dither = options.dither;
	settings.quality = options.quality;
	settings.compression = options.compression;
	OutputFile output (target, format, input.sampleRate (), frames, settings);
	LoudnessMeter meter (setup.sampleRate);
	std::optional<Spectrogram> spectrogram;
	if (spectrogramTarget)
		spectrogram.emplace (setup.sampleRate, frames, kSpectrogramColumns, kSpectrogramRows);
	output.observe ([&] (const double* left, const double* right, int count) {
		meter.add (left, right, static_cast<size_t> (count));
		if (spectrogram)
			spectrogram->add (left, right, static_cast<size_t> (count));
	});
	auto plugin = createPlugin (session.module);
	AutomationSchedule automation = schedule ();
	Renderer renderer (*plugin, setup, session.values);
	const StreamResult result = renderStream (
	    renderer, read, input.frames (), tailFrames,
	    [&] (const double* left, const double* right, int count) { output.write (left, right, count); }, &automation,
	    progress (passes - 1));
	bar.finish ();

	// Both are complete before either appears under its name.
	std::unique_ptr<Destination> spectrogramFile;
	if (spectrogram)
	{
		spectrogram->finish ();
		spectrogramFile = std::make_unique<Destination> (*spectrogramTarget);
		writeSpectrogramPlot (*spectrogram,
		                      session.pluginName + ": spectrogram of " +
		                          (target.isStandardOutput () ? std::string ("standard output") : fileName (job.output)),
		                      spectrogramFile->descriptor (), options.spectrogram);
	}
	output.commit (options.force);
	if (spectrogramFile)
		spectrogramFile->commit (options.force);

	if (result.missingFrames > 0)
		warn (job.input + " ended " + std::to_string (result.missingFrames) +
		      " frames before the length its header gives; silence stands in for them");
	if (automation.pending () > 0)
		warn (std::to_string (automation.pending ()) + " automation point(s) lie past the end of the output");
	if (output.peak () > 1.0 && !holdsFloatSamples (format))
		warn (job.output + " peaks at " + formatPeak (output.peak ()) +
		      " and is clipped; lower it with --gain, --normalize, --loudness or --true-peak");

	RenderReport report;
	report.input = input.name ();
	report.output = target.isStandardOutput () ? "standard output" : job.output;
	report.format = describeFormat (format);
	report.encoding = qualityText (format, options.quality.value_or (kDefaultQuality));
	if (report.encoding.empty () && options.compression)
		report.encoding = "compression " + std::to_string (*options.compression);
	report.sampleRate = setup.sampleRate;
	report.inputFrames = result.inputFrames;
	report.tailFrames = result.tailFrames;
	report.peak = output.peak ();
	report.gainDb = gainDb;
	report.loudness = meter.result ();
	report.secondsTaken = secondsSince (start);
	session.reports.push_back (report);
	if (!options.quiet && !options.json)
		std::fprintf (session.text, "%s\n", renderSummary (report).c_str ());
}

void renderImpulse (Session& session, double sampleRate)
{
	const Options& options = session.options;
	// Every output is examined before anything is rendered.
	std::optional<OutputTarget> responseTarget = examineOptional (options.impulseResponse, options.force);
	const std::optional<OutputTarget> plotTarget = examineOptional (options.plot, options.force);
	// With an INPUT, the spectrogram is of its output.
	const std::optional<OutputTarget> spectrogramTarget =
	    options.inputs.empty () ? examineOptional (options.spectrogram, options.force) : std::nullopt;
	int format = 0;
	if (responseTarget)
	{
		format = chooseOutputFormat (options.impulseResponse, responseTarget->isStream (), 0, options.format,
		                             options.bits, static_cast<int> (sampleRate));
		if (options.inputs.empty ()) // else --quality and --compression are the INPUT's
			checkEncoderOptions (options, format);
	}

	RenderSetup setup = session.setup;
	setup.sampleRate = sampleRate;
	const auto start = std::chrono::steady_clock::now ();
	auto plugin = createPlugin (session.module);
	Renderer renderer (*plugin, setup, session.values);
	const std::int64_t frames = std::max<std::int64_t> (
	    1, options.tailSeconds ? framesOf (*options.tailSeconds, sampleRate) : renderer.tailFrames ());
	if (responseTarget)
		format = formatForLength (format, frames);
	const ImpulseResponse response = renderImpulseResponse (renderer, frames);
	const DecayAnalysis decay = analyseDecay (response.left, response.right, sampleRate, response.directFrames);
	const auto octaves = decayByOctave (response.left, response.right, sampleRate, response.directFrames);
	const auto onset = onsetSeconds (response.left, response.right, sampleRate, response.directFrames);
	const auto brightness = brightnessHz (response.left, response.right, sampleRate, response.directFrames);
	const std::string measures = formatOnsetAndBrightness (onset, brightness);

	// All are complete before any appears under its name.
	std::unique_ptr<OutputFile> responseFile;
	std::unique_ptr<Destination> plotFile, spectrogramFile;
	if (responseTarget)
	{
		OutputSettings settings;
		settings.dither = options.dither;
		settings.quality = options.quality;
		settings.compression = options.compression;
		responseFile = std::make_unique<OutputFile> (*responseTarget, format, static_cast<int> (sampleRate), frames,
		                                             settings);
		responseFile->write (response.left.data (), response.right.data (), static_cast<int> (frames));
	}
	if (plotTarget)
	{
		plotFile = std::make_unique<Destination> (*plotTarget);
		PlotLabels labels = plotLabels (session.pluginName, sampleRate, session.parameters, options.precision);
		labels.measures = measures;
		labels.predelaySeconds = predelaySeconds (session.parameters);
		labels.onsetSeconds = onset;
		writeImpulsePlot (response, decay, octaves, labels, plotFile->descriptor (), options.plot);
	}
	if (spectrogramTarget)
	{
		Spectrogram spectrogram (sampleRate, frames, kSpectrogramColumns, kSpectrogramRows);
		spectrogram.add (response.left.data (), response.right.data (), response.left.size ());
		spectrogram.finish ();
		spectrogramFile = std::make_unique<Destination> (*spectrogramTarget);
		writeSpectrogramPlot (spectrogram, session.pluginName + ": spectrogram of the impulse response",
		                      spectrogramFile->descriptor (), options.spectrogram);
	}
	if (responseFile)
		responseFile->commit (options.force);
	if (plotFile)
		plotFile->commit (options.force);
	if (spectrogramFile)
		spectrogramFile->commit (options.force);

	RenderReport report;
	report.output = !options.impulseResponse.empty () ? options.impulseResponse
	                : !options.plot.empty ()          ? options.plot
	                                                  : options.spectrogram;
	report.format = format ? describeFormat (format) : "PNG";
	report.sampleRate = sampleRate;
	report.tailFrames = frames;
	report.peak = responseFile ? responseFile->peak () : 0.0;
	report.secondsTaken = secondsSince (start);
	if (decay.measured)
		report.decaySeconds = decay.decaySeconds;
	report.onsetSeconds = onset;
	report.brightnessHz = brightness;
	report.octaves = octaves;
	session.reports.push_back (report);

	std::string line = report.output + ": impulse response, " + formatSeconds (static_cast<double> (frames) / sampleRate) +
	                   " at " + std::to_string (static_cast<long> (sampleRate)) + " Hz";
	line += decay.measured ? ", decay time T60 " + formatSeconds (decay.decaySeconds)
	                       : ", decay time not measured (the response is too short or does not decay; see --tail)";
	if (!measures.empty ())
		line += ", " + measures;
	line += "\n  decay by octave band: " + formatOctaves (octaves);
	if (!options.quiet && !options.json)
		std::fprintf (session.text, "%s\n", line.c_str ());
}

/** The document --json prints: whatever was done, and how the command
    ended (exitCode, and error when it failed). */
void printJson (const Session* session, const std::string& bundle,
                const std::vector<kaliro::tools::ParameterRow>* rows, int exitCode, const std::string& error)
{
	JsonWriter json;
	json.beginObject ();
	if (session)
		json.key ("plugin").value (session->pluginName);
	if (!bundle.empty ())
		json.fileName ("bundle", bundle);
	if (rows)
	{
		json.key ("parameters");
		kaliro::tools::writeParameters (json, *rows);
	}
	if (session && session->options.listPresets)
	{
		json.key ("presets");
		writePresetListing (json, *session->parameters);
		json.key ("userPresets");
		writeUserPresetListing (json, *session->parameters);
	}
	if (session && !session->savedPreset.empty ())
		json.fileName ("savedPreset", session->savedPreset);
	json.key ("renders").beginArray ();
	for (const auto& report : session ? session->reports : std::vector<RenderReport> ())
		writeReport (json, report);
	json.endArray ();
	json.key ("failures").beginArray ();
	for (const auto& [input, failure] : session ? session->failures : std::vector<std::pair<std::string, std::string>> ())
	{
		json.beginObject ().fileName ("input", input);
		json.key ("error").value (failure).endObject ();
	}
	json.endArray ();
	json.key ("warnings").beginArray ();
	for (const auto& warning : warningsGiven)
		json.value (warning);
	json.endArray ();
	json.key ("exitCode").value (exitCode);
	if (!error.empty ())
		json.key ("error").value (error);
	json.endObject ();
	std::fputs (json.text ().c_str (), stdout);
	std::fflush (stdout);
	jsonPrinted = true;
}

int run (int argc, char** argv)
{
	const Options options = parseOptions (argc, argv);
	if (kaliro::tools::answerHelpOrVersion (options.help, options.version, manual (), "kaliro-render " KALIRO_VERSION))
		return 0;
	removeTemporaryFilesOnSignal ();

	// What can be checked before loading anything is checked first.
	const std::vector<Job> jobs = jobsOf (options);
	std::string presetNote;
	const std::string presetPath = options.savePreset.empty () ? "" : presetSavePath (options.savePreset, presetNote);
	std::vector<std::string> outputs = {options.impulseResponse, options.plot, options.spectrogram, presetPath};
	if (options.outputFolder.empty () && !jobs.empty ())
		outputs.push_back (jobs[0].output); // in a batch, each file stands alone
	for (const auto& name : outputs)
	{
		if (name.empty ())
			continue;
		const OutputTarget target = OutputTarget::examine (name, options.force);
		if (name != options.plot && name != options.spectrogram && name != presetPath)
		{
			const int format = chooseOutputFormat (name, target.isStream (), 0, options.format, options.bits, 0);
			if (name == options.output && !target.isStream ())
				checkEncoderOptions (options, format);
		}
	}
	if (!options.outputFolder.empty ())
	{
		struct stat status {};
		if (stat (options.outputFolder.c_str (), &status) != 0 && mkdir (options.outputFolder.c_str (), 0777) != 0)
			throw Error ("cannot make the folder " + quoted (options.outputFolder, 200) + ": " + std::strerror (errno));
		if (stat (options.outputFolder.c_str (), &status) == 0 && !S_ISDIR (status.st_mode))
			throw UsageError (quoted (options.outputFolder, 200) + " is not a folder");
	}
	std::vector<AutomationEntry> automation;
	if (!options.automation.empty ())
		automation = readAutomationFile (options.automation);

	const std::string bundle = kaliro::tools::findBundle (options.bundle, kBundleName);
	Module module;
	kaliro::tools::loadBundle (module, bundle);
	auto plugin = createPlugin (module);

	Session session (options, module, pluginName (module));
	// From here on --json tells what was done, whatever happens next.
	std::vector<kaliro::tools::ParameterRow> rows;
	std::optional<Parameters> parameters; // the session's, to the end
	try
	{
		session.automation = std::move (automation);
		session.text = options.writesToStandardOutput () ? stderr : stdout;
		session.setup.blockSize = options.blockSize;
		session.setup.sixtyFourBit = options.precision == 64;
		session.setup.prerollSeconds = options.prerollSeconds;
		const bool needsParameters = !options.settings.empty () || options.bypass || options.list ||
		                             !options.automation.empty () || !options.preset.empty () || options.listPresets;
		if (plugin->controller () || needsParameters)
			parameters.emplace (plugin->controller ());
		session.parameters = parameters ? &*parameters : nullptr;
		if (parameters)
			session.values = commandLineValues (options, *parameters);
		if (options.list)
		{
			rows = parameters->rows ();
			if (!options.json)
				std::fprintf (session.text, "%s (%s)\n%s", session.pluginName.c_str (), bundle.c_str (),
				              kaliro::tools::parameterTable (rows, 2).c_str ());
		}
		if (options.listPresets && !options.json)
			std::fprintf (session.text, "%s", presetListing (*parameters).c_str ());

		const bool onTerminal = !options.quiet && isatty (STDERR_FILENO);
		for (size_t i = 0; i < jobs.size (); ++i)
		{
			const std::string label = jobs.size () > 1 ? std::to_string (i + 1) + "/" + std::to_string (jobs.size ()) +
			                                                 " " + fileName (jobs[i].input)
			                                           : fileName (jobs[i].output);
			try
			{
				renderFile (session, jobs[i], onTerminal, label);
			}
			catch (const Error& error)
			{
				if (jobs.size () == 1)
					throw;
				// One file's failure does not stop the others.
				complain (error.what ());
				session.failures.emplace_back (jobs[i].input, error.what ());
			}
		}
		if (!options.impulseResponse.empty () || !options.plot.empty () ||
		    (!options.spectrogram.empty () && options.inputs.empty ()))
			renderImpulse (session, session.inputRate.value_or (options.sampleRate.value_or (kDefaultImpulseRate)));
		if (!presetPath.empty ())
		{
			// The user's preset folder is made when the first preset goes there.
			const auto folder = std::filesystem::path (presetPath).parent_path ();
			std::error_code ignored;
			if (options.savePreset.find ('/') == std::string::npos && presetPath != "-")
				std::filesystem::create_directories (folder, ignored);
			savePreset (module, session.setup, session.values, OutputTarget::examine (presetPath, options.force),
			            options.force);
			session.savedPreset = presetPath;
			if (!options.quiet && !options.json)
				std::fprintf (session.text, "%s: preset saved%s\n", presetPath.c_str (),
				              presetNote.empty () ? "" : (" (" + presetNote + ")").c_str ());
		}
	}
	catch (const UsageError& error)
	{
		if (options.json)
			printJson (&session, bundle, options.list ? &rows : nullptr, 2, error.what ());
		throw;
	}
	catch (const std::exception& error)
	{
		if (options.json)
			printJson (&session, bundle, options.list ? &rows : nullptr, 1, error.what ());
		throw;
	}

	if (!session.failures.empty ())
	{
		const std::string summary =
		    std::to_string (session.failures.size ()) + " of " + std::to_string (jobs.size ()) + " files failed";
		if (options.json)
			printJson (&session, bundle, options.list ? &rows : nullptr, 1, summary);
		complain (summary + ":");
		for (const auto& failure : session.failures)
			std::fprintf (stderr, "  %s\n", failure.first.c_str ());
		return 1;
	}
	if (options.json)
		printJson (&session, bundle, options.list ? &rows : nullptr, 0, "");
	return 0;
}

/** run(), and for --json a document on standard output even when the
    command fails before it has a session to report on. */
int runAnswering (int argc, char** argv)
{
	try
	{
		return run (argc, argv);
	}
	catch (const std::exception& error)
	{
		// run() prints its own document once it has a session; before
		// that, a document with the error alone.
		if (asksForJson (argc, argv) && !jsonPrinted)
			printJson (nullptr, "", nullptr, dynamic_cast<const UsageError*> (&error) ? 2 : 1, error.what ());
		throw;
	}
}

} // namespace

int main (int argc, char** argv)
{
	return kaliro::tools::runTool ("kaliro-render", [&] { return runAnswering (argc, argv); });
}
