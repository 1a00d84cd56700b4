// SPDX-License-Identifier: GPL-3.0-or-later
// kaliro-info: loads a VST 3 bundle through the in-project host and prints
// what a host finds in it.
#include "pluginhost.h"
#include "text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

std::string defaultBundle ()
{
	const char* home = std::getenv ("HOME");
	return std::string (home ? home : ".") + "/.vst3/" KALIRO_BUNDLE_NAME ".vst3";
}

void usage ()
{
	std::puts ("Usage: kaliro-info [BUNDLE]\n"
	           "Loads BUNDLE (default: ~/.vst3/" KALIRO_BUNDLE_NAME ".vst3) as a VST 3 host does and\n"
	           "prints its factory, its classes, the processor's buses and the parameters.");
}

} // namespace

int main (int argc, char** argv)
{
	std::string bundle = defaultBundle ();
	if (argc > 1)
	{
		if (!std::strcmp (argv[1], "-h") || !std::strcmp (argv[1], "--help"))
		{
			usage ();
			return 0;
		}
		bundle = argv[1];
	}

	kaliro::host::Module module;
	std::string error;
	if (!module.load (bundle, error))
	{
		std::fprintf (stderr, "kaliro-info: %s\n", error.c_str ());
		return 1;
	}

	PFactoryInfo factoryInfo;
	module.factory ()->getFactoryInfo (&factoryInfo);
	std::printf ("%s\n  vendor %s, %s, %s\n", module.libraryPath ().c_str (), factoryInfo.vendor,
	             factoryInfo.url, factoryInfo.email);
	FUnknownPtr<IPluginFactory2> factory2 (module.factory ());
	for (int32 i = 0; i < module.factory ()->countClasses (); ++i)
	{
		PClassInfo2 info;
		if (factory2 && factory2->getClassInfo2 (i, &info) == kResultOk)
			std::printf ("  class %d: \"%s\" (%s) %s, version %s, %s\n", i, info.name, info.category,
			             info.subCategories[0] ? info.subCategories : "-", info.version, info.sdkVersion);
	}

	auto plugin = kaliro::host::Plugin::create (module, error);
	if (!plugin)
	{
		std::fprintf (stderr, "kaliro-info: %s\n", error.c_str ());
		return 1;
	}
	for (BusDirection direction : {kInput, kOutput})
	{
		for (int32 b = 0; b < plugin->component ()->getBusCount (kAudio, direction); ++b)
		{
			BusInfo info {};
			plugin->component ()->getBusInfo (kAudio, direction, b, info);
			std::printf ("  %s bus %d: \"%s\", %d channels\n", direction == kInput ? "input" : "output", b,
			             kaliro::host::toUtf8 (info.name).c_str (), info.channelCount);
		}
	}
	plugin->setup (48000.0, 512);
	plugin->activate (true);
	std::printf ("  at 48000 Hz: latency %u samples, tail %u samples\n", plugin->processor ()->getLatencySamples (),
	             plugin->processor ()->getTailSamples ());
	plugin->activate (false);

	if (IEditController* controller = plugin->controller ())
	{
		std::printf ("  %d parameters:\n", controller->getParameterCount ());
		for (int32 i = 0; i < controller->getParameterCount (); ++i)
		{
			ParameterInfo info {};
			controller->getParameterInfo (i, info);
			String128 value {};
			controller->getParamStringByValue (info.id, controller->getParamNormalized (info.id), value);
			std::printf ("    %u %-10s %10s %s\n", info.id, kaliro::host::toUtf8 (info.title).c_str (), kaliro::host::toUtf8 (value).c_str (),
			             kaliro::host::toUtf8 (info.units).c_str ());
		}
	}
	else
	{
		std::printf ("  no edit controller\n");
	}
	return 0;
}
