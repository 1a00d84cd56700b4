// SPDX-License-Identifier: GPL-3.0-or-later
// kaliro-render: renders audio files and impulse responses through the
// plug-in, loaded from its bundle by the in-project host as a host does.
// See --help (render/options.cpp) for the manual.
#include "render/audiofile.h"
#include "render/automation.h"
#include "render/decay.h"
#include "render/error.h"
#include "render/options.h"
#include "render/parameters.h"
#include "render/plot.h"
#include "render/progress.h"
#include "render/renderer.h"

#include "pluginhost.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <unistd.h>

using namespace kaliro::render;
using kaliro::host::Module;
using kaliro::host::Plugin;

namespace {

constexpr double kDefaultImpulseRate = 48000.0;

std::string defaultBundle ()
{
	const char* home = std::getenv ("HOME");
	return std::string (home ? home : ".") + "/.vst3/" KALIRO_BUNDLE_NAME ".vst3";
}

void warn (const std::string& message) { std::fprintf (stderr, "kaliro-render: warning: %s\n", message.c_str ()); }

double secondsSince (std::chrono::steady_clock::time_point start)
{
	return std::chrono::duration<double> (std::chrono::steady_clock::now () - start).count ();
}

std::unique_ptr<Plugin> createPlugin (const Module& module)
{
	std::string error;
	auto plugin = Plugin::create (module, error);
	if (!plugin)
		throw Error (error);
	return plugin;
}

std::string pluginName (const Module& module)
{
	Steinberg::PClassInfo info;
	const auto index = module.findClass (kVstAudioEffectClass);
	if (index >= 0 && module.factory ()->getClassInfo (index, &info) == Steinberg::kResultOk)
		return info.name;
	return "plug-in";
}

/** The values of the command line, converted by the controller. */
std::vector<ParameterValue> commandLineValues (const Options& options, const Parameters& parameters)
{
	std::vector<ParameterValue> values;
	for (const auto& setting : options.settings)
	{
		const Assignment assignment = parseAssignment (setting.assignment);
		const ParameterInfo& parameter = parameters.find (assignment.title);
		std::string warning;
		const double normalized = setting.normalized
		                              ? parameters.fromNormalizedText (parameter, assignment.value, warning)
		                              : parameters.fromText (parameter, assignment.value, warning);
		if (!warning.empty ())
			warn (warning);
		values.push_back ({parameter.id, normalized});
	}
	if (options.bypass)
	{
		const ParameterInfo* bypass = parameters.bypass ();
		if (!bypass)
			throw Error ("the plug-in has no bypass parameter");
		values.push_back ({bypass->id, 1.0});
	}
	for (const auto& value : values)
		parameters.setCurrent (value);
	return values;
}

std::vector<AutomationPoint> automationPoints (const std::string& path, const Parameters& parameters,
                                               double sampleRate)
{
	std::vector<AutomationPoint> points;
	for (const auto& entry : readAutomationFile (path))
	{
		const std::string where = path + ":" + std::to_string (entry.line) + ": ";
		try
		{
			const ParameterInfo& parameter = parameters.find (entry.parameter);
			std::string warning;
			const double normalized = parameters.fromText (parameter, entry.value, warning);
			if (!warning.empty ())
				warn (where + warning);
			// Far beyond any output; kept in range of the frame counter.
			const double frame = std::min (entry.seconds * sampleRate, 1e18);
			points.push_back ({std::llround (frame), {parameter.id, normalized}});
		}
		catch (const Error& error)
		{
			throw Error (where + error.what ());
		}
	}
	return points;
}

void printParameters (const std::string& name, const std::string& bundle, const Parameters& parameters)
{
	std::printf ("%s (%s)\n", name.c_str (), bundle.c_str ());
	std::printf ("  %-10s %-24s %-12s %s\n", "parameter", "range", "default", "current");
	for (const auto& info : parameters.all ())
	{
		const std::string range = parameters.display (info.id, 0.0) + " to " + parameters.display (info.id, 1.0);
		std::printf ("  %-10s %-24s %-12s %s\n", info.title.c_str (), range.c_str (),
		             parameters.display (info.id, info.defaultNormalized).c_str (),
		             parameters.display (info.id, parameters.current (info.id)).c_str ());
	}
}

PlotLabels plotLabels (const std::string& name, double sampleRate, const Parameters* parameters, int precision)
{
	PlotLabels labels;
	labels.title = name + ": impulse response at " + std::to_string (static_cast<long> (sampleRate)) + " Hz, " +
	               std::to_string (precision) + "-bit processing";
	if (!parameters)
		labels.settings.push_back ("the plug-in's own settings (it has no edit controller)");
	for (const auto& info : parameters ? parameters->all () : std::vector<ParameterInfo> ())
		if (!info.isBypass || parameters->current (info.id) > 0.5)
			labels.settings.push_back (info.title + " " + parameters->display (info.id, parameters->current (info.id)));
	return labels;
}

std::int64_t framesOf (double seconds, double sampleRate)
{
	return static_cast<std::int64_t> (std::llround (seconds * sampleRate));
}

/** What the renders share once the command line has been checked. */
struct Session
{
	const Options& options;
	const Module& module;
	std::string pluginName;
	std::vector<ParameterValue> values; // from the command line, for every instance
	RenderSetup setup;
	std::vector<std::string> summaries;
};

std::unique_ptr<OutputFile> renderFile (Session& session, Plugin& plugin, InputFile& input,
                                        const Parameters* parameters, int format)
{
	const Options& options = session.options;
	RenderSetup setup = session.setup;
	setup.sampleRate = input.sampleRate ();
	AutomationSchedule automation (options.automation.empty ()
	                                   ? std::vector<AutomationPoint> ()
	                                   : automationPoints (options.automation, *parameters, setup.sampleRate));
	auto output = std::make_unique<OutputFile> (options.output, format, input.sampleRate ());

	const auto start = std::chrono::steady_clock::now ();
	Renderer renderer (plugin, setup, session.values);
	ProgressBar bar (stderr, !options.quiet && isatty (fileno (stderr)), options.output);
	const StreamResult result = renderStream (
	    renderer, [&] (double* left, double* right, int frames) { return input.read (left, right, frames); },
	    input.frames (), options.tailSeconds ? framesOf (*options.tailSeconds, setup.sampleRate) : -1,
	    [&] (const double* left, const double* right, int frames) { output->write (left, right, frames); },
	    &automation, [&] (std::int64_t done, std::int64_t total) { bar.update (done, total); });
	bar.finish ();

	if (automation.pending () > 0)
		warn (std::to_string (automation.pending ()) + " automation point(s) lie past the end of the output");
	if (result.peak > 1.0 && !holdsFloatSamples (format))
		warn (options.output + " peaks at " + formatPeak (result.peak) + " and is clipped; lower Level");
	session.summaries.push_back (renderSummary (options.output, describeFormat (format), result.inputFrames,
	                                            result.tailFrames, setup.sampleRate, result.peak,
	                                            secondsSince (start)));
	return output;
}

struct ImpulseOutputs
{
	std::unique_ptr<OutputFile> response;
	std::unique_ptr<TemporaryFile> plot;
};

ImpulseOutputs renderImpulse (Session& session, double sampleRate, int format)
{
	const Options& options = session.options;
	RenderSetup setup = session.setup;
	setup.sampleRate = sampleRate;
	// A fresh instance: nothing of a file's automation lingers in it.
	auto plugin = createPlugin (session.module);
	std::optional<Parameters> parameters;
	if (plugin->controller ())
	{
		parameters.emplace (plugin->controller ());
		for (const auto& value : session.values)
			parameters->setCurrent (value);
	}
	Renderer renderer (*plugin, setup, session.values);
	const std::int64_t frames = std::max<std::int64_t> (
	    1, options.tailSeconds ? framesOf (*options.tailSeconds, sampleRate) : renderer.tailFrames ());
	const ImpulseResponse response = renderImpulseResponse (renderer, frames);
	const DecayAnalysis decay = analyseDecay (response.left, response.right, sampleRate, response.directFrames);

	ImpulseOutputs outputs;
	if (!options.impulseResponse.empty ())
	{
		outputs.response =
		    std::make_unique<OutputFile> (options.impulseResponse, format, static_cast<int> (sampleRate));
		outputs.response->write (response.left.data (), response.right.data (), static_cast<int> (frames));
	}
	if (!options.plot.empty ())
	{
		outputs.plot = std::make_unique<TemporaryFile> (options.plot);
		const PlotLabels labels =
		    plotLabels (session.pluginName, sampleRate, parameters ? &*parameters : nullptr, options.precision);
		writeImpulsePlot (response, decay, labels, outputs.plot->descriptor (), options.plot);
	}

	std::string line = (options.impulseResponse.empty () ? options.plot : options.impulseResponse) +
	                   ": impulse response, " + formatSeconds (static_cast<double> (frames) / sampleRate) + " at " +
	                   std::to_string (static_cast<long> (sampleRate)) + " Hz";
	line += decay.measured ? ", decay time T60 " + formatSeconds (decay.decaySeconds)
	                       : ", decay time not measured (the response is too short or does not decay; see --tail)";
	session.summaries.push_back (line);
	return outputs;
}

int run (int argc, char** argv)
{
	const Options options = parseOptions (argc, argv);
	if (options.help)
	{
		std::fputs (manual (defaultBundle ()).c_str (), stdout);
		return 0;
	}
	if (options.version)
	{
		std::puts ("kaliro-render " KALIRO_VERSION);
		return 0;
	}
	removeTemporaryFilesOnSignal ();

	// Everything that can be checked before rendering is checked first.
	std::unique_ptr<InputFile> input;
	if (!options.input.empty ())
		input = std::make_unique<InputFile> (options.input);
	const int outputFormat =
	    input ? chooseOutputFormat (options.output, input->format (), options.format, options.bits) : 0;
	const bool wantsImpulse = !options.impulseResponse.empty () || !options.plot.empty ();
	const int impulseFormat = options.impulseResponse.empty ()
	                              ? 0
	                              : chooseOutputFormat (options.impulseResponse, 0, options.format, options.bits);
	for (const std::string* path : {&options.output, &options.impulseResponse, &options.plot})
		if (!path->empty ())
			checkNotThere (*path, options.force);

	const std::string bundle = options.bundle.empty () ? defaultBundle () : options.bundle;
	Module module;
	std::string loadError;
	if (!module.load (bundle, loadError))
		throw Error (loadError);
	auto plugin = createPlugin (module);

	Session session {options, module, pluginName (module), {}, {}, {}};
	session.setup.blockSize = options.blockSize;
	session.setup.sixtyFourBit = options.precision == 64;
	session.setup.prerollSeconds = options.prerollSeconds;
	const bool needsParameters =
	    !options.settings.empty () || options.bypass || options.list || !options.automation.empty ();
	std::optional<Parameters> parameters;
	if (plugin->controller () || needsParameters)
		parameters.emplace (plugin->controller ());
	if (parameters)
		session.values = commandLineValues (options, *parameters);
	if (options.list)
		printParameters (session.pluginName, bundle, *parameters);

	std::unique_ptr<OutputFile> output;
	if (input)
		output = renderFile (session, *plugin, *input, parameters ? &*parameters : nullptr, outputFormat);
	ImpulseOutputs impulse;
	if (wantsImpulse)
		impulse = renderImpulse (session, input ? input->sampleRate () : options.sampleRate.value_or (kDefaultImpulseRate),
		                         impulseFormat);

	// Everything rendered: only now do the files appear under their names.
	if (output)
		output->commit (options.force);
	if (impulse.response)
		impulse.response->commit (options.force);
	if (impulse.plot)
		impulse.plot->commit (options.force);
	if (!options.quiet)
		for (const auto& line : session.summaries)
			std::puts (line.c_str ());
	return 0;
}

} // namespace

int main (int argc, char** argv)
{
	try
	{
		return run (argc, argv);
	}
	catch (const UsageError& error)
	{
		std::fprintf (stderr, "kaliro-render: %s\n", error.what ());
		return 2;
	}
	catch (const std::exception& error)
	{
		std::fprintf (stderr, "kaliro-render: %s\n", error.what ());
		return 1;
	}
}
