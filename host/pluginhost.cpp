// SPDX-License-Identifier: GPL-3.0-or-later
#include "pluginhost.h"

#include <cstring>
#include <filesystem>

namespace kaliro {
namespace host {

using namespace Steinberg;
using namespace Steinberg::Vst;

std::string libraryPath (const std::string& bundlePath)
{
	// Windows paths may use either separator.
	const std::string separators = {'/', static_cast<char> (std::filesystem::path::preferred_separator)};
	std::string bundle = bundlePath;
	while (bundle.size () > 1 && separators.find (bundle.back ()) != std::string::npos)
		bundle.pop_back ();
	const auto lastSeparator = bundle.find_last_of (separators);
	std::string name = bundle.substr (lastSeparator == std::string::npos ? 0 : lastSeparator + 1);
	const std::string suffix = ".vst3";
	if (name.size () > suffix.size () && name.compare (name.size () - suffix.size (), suffix.size (), suffix) == 0)
		name.resize (name.size () - suffix.size ());
	return bundle + "/Contents/" + platformFolder () + "/" + name + libraryExtension ();
}

//--- Module -----------------------------------------------------------------

Module::~Module () { unload (); }

bool Module::load (const std::string& bundlePath, std::string& error)
{
	unload ();
	library = host::libraryPath (bundlePath);
	handle = openLibrary (library, error);
	if (!handle)
		return false;
	void* entry = librarySymbol (handle, moduleEntryName ());
	moduleExit = librarySymbol (handle, moduleExitName ());
	auto getFactory = reinterpret_cast<GetFactoryProc> (librarySymbol (handle, "GetPluginFactory"));
	if (!entry || !moduleExit || !getFactory)
	{
		error = library + " does not export " + moduleEntryName () + ", " + moduleExitName () +
		        " and GetPluginFactory";
		moduleExit = nullptr;
		unload ();
		return false;
	}
	if (!enterModule (handle, entry))
	{
		error = std::string (moduleEntryName ()) + " of " + library + " failed";
		moduleExit = nullptr;
		unload ();
		return false;
	}
	pluginFactory = owned (getFactory ());
	if (!pluginFactory)
	{
		error = "GetPluginFactory of " + library + " returned no factory";
		unload ();
		return false;
	}
	return true;
}

void Module::unload ()
{
	pluginFactory = nullptr;
	if (moduleExit)
		leaveModule (moduleExit);
	moduleExit = nullptr;
	closeLibrary (handle);
	handle = nullptr;
}

void* Module::symbol (const char* name) const { return librarySymbol (handle, name); }

int32 Module::findClass (const char* category) const
{
	if (!pluginFactory)
		return -1;
	for (int32 i = 0; i < pluginFactory->countClasses (); ++i)
	{
		PClassInfo info;
		if (pluginFactory->getClassInfo (i, &info) == kResultOk && strcmp (info.category, category) == 0)
			return i;
	}
	return -1;
}

//--- AudioBuffers -------------------------------------------------------------

AudioBuffers::AudioBuffers (int32 channels, int32 maxSamples, bool is64, bool inPlace)
: sixtyFour (is64), sharedBuffers (inPlace), numChannels (channels), maxFrames (maxSamples)
{
	const auto frames = static_cast<size_t> (maxSamples);
	const auto count = static_cast<size_t> (channels);
	if (is64)
	{
		in64.assign (count, std::vector<double> (frames, 0.0));
		if (!inPlace)
			out64.assign (count, std::vector<double> (frames, 0.0));
		for (size_t c = 0; c < count; ++c)
		{
			inPtr64.push_back (in64[c].data ());
			outPtr64.push_back (inPlace ? in64[c].data () : out64[c].data ());
		}
		inBus.channelBuffers64 = inPtr64.data ();
		outBus.channelBuffers64 = outPtr64.data ();
	}
	else
	{
		in32.assign (count, std::vector<float> (frames, 0.0f));
		if (!inPlace)
			out32.assign (count, std::vector<float> (frames, 0.0f));
		for (size_t c = 0; c < count; ++c)
		{
			inPtr32.push_back (in32[c].data ());
			outPtr32.push_back (inPlace ? in32[c].data () : out32[c].data ());
		}
		inBus.channelBuffers32 = inPtr32.data ();
		outBus.channelBuffers32 = outPtr32.data ();
	}
	inBus.numChannels = channels;
	outBus.numChannels = channels;
}

void AudioBuffers::setInput (int32 channel, int32 frame, double value)
{
	if (sixtyFour)
		inPtr64[static_cast<size_t> (channel)][frame] = value;
	else
		inPtr32[static_cast<size_t> (channel)][frame] = static_cast<float> (value);
}

double AudioBuffers::input (int32 channel, int32 frame) const
{
	return sixtyFour ? inPtr64[static_cast<size_t> (channel)][frame]
	                 : static_cast<double> (inPtr32[static_cast<size_t> (channel)][frame]);
}

double AudioBuffers::output (int32 channel, int32 frame) const
{
	return sixtyFour ? outPtr64[static_cast<size_t> (channel)][frame]
	                 : static_cast<double> (outPtr32[static_cast<size_t> (channel)][frame]);
}

//--- Plugin -------------------------------------------------------------------

std::unique_ptr<Plugin> Plugin::create (const Module& module, std::string& error, int32 classIndex)
{
	IPluginFactory* factory = module.factory ();
	if (!factory)
	{
		error = "no module loaded";
		return nullptr;
	}
	if (classIndex < 0)
		classIndex = module.findClass (kVstAudioEffectClass);
	PClassInfo info;
	if (classIndex < 0 || factory->getClassInfo (classIndex, &info) != kResultOk)
	{
		error = "the factory offers no audio processor class";
		return nullptr;
	}

	std::unique_ptr<Plugin> plugin (new Plugin);
	plugin->hostContext = owned (new HostContext);
	plugin->handler = owned (new ComponentHandler);

	IComponent* component = nullptr;
	if (factory->createInstance (info.cid, IComponent::iid, reinterpret_cast<void**> (&component)) != kResultOk ||
	    !component)
	{
		error = "the factory did not create the processor";
		return nullptr;
	}
	plugin->componentPtr = owned (component);
	if (component->initialize (static_cast<IHostApplication*> (plugin->hostContext.get ())) != kResultOk)
	{
		error = "the processor did not initialize";
		plugin->componentPtr = nullptr;
		return nullptr;
	}
	plugin->processorPtr = FUnknownPtr<IAudioProcessor> (component);
	if (!plugin->processorPtr)
	{
		error = "the processor offers no IAudioProcessor";
		return nullptr;
	}

	TUID controllerCid;
	IEditController* controller = nullptr;
	if (component->getControllerClassId (controllerCid) == kResultOk &&
	    factory->createInstance (controllerCid, IEditController::iid,
	                             reinterpret_cast<void**> (&controller)) == kResultOk &&
	    controller)
	{
		if (controller->initialize (static_cast<IHostApplication*> (plugin->hostContext.get ())) == kResultOk)
		{
			plugin->controllerPtr = owned (controller);
			plugin->componentConnection = FUnknownPtr<IConnectionPoint> (component);
			plugin->controllerConnection = FUnknownPtr<IConnectionPoint> (controller);
			if (plugin->componentConnection && plugin->controllerConnection)
			{
				plugin->componentConnection->connect (plugin->controllerConnection);
				plugin->controllerConnection->connect (plugin->componentConnection);
			}
			controller->setComponentHandler (plugin->handler);
			// Hosts start the controller from the processor's state.
			HostStream stream;
			if (component->getState (&stream) == kResultOk)
			{
				stream.seek (0, IBStream::kIBSeekSet, nullptr);
				controller->setComponentState (&stream);
			}
		}
		else
		{
			controller->release ();
		}
	}
	return plugin;
}

Plugin::~Plugin ()
{
	if (active)
		activate (false);
	if (componentConnection && controllerConnection)
	{
		componentConnection->disconnect (controllerConnection);
		controllerConnection->disconnect (componentConnection);
	}
	componentConnection = nullptr;
	controllerConnection = nullptr;
	if (controllerPtr)
	{
		controllerPtr->setComponentHandler (nullptr);
		controllerPtr->terminate ();
	}
	controllerPtr = nullptr;
	processorPtr = nullptr;
	if (componentPtr)
		componentPtr->terminate ();
	componentPtr = nullptr;
}

tresult Plugin::setup (double sampleRate, int32 maxBlock, int32 sampleSize, int32 mode)
{
	ProcessSetup setup {mode, sampleSize, maxBlock, sampleRate};
	const tresult result = processorPtr->setupProcessing (setup);
	if (result == kResultOk)
	{
		symbolicSampleSize = sampleSize;
		processMode = mode;
	}
	return result;
}

tresult Plugin::activate (bool state)
{
	if (state)
	{
		const tresult result = componentPtr->setActive (true);
		if (result != kResultOk)
			return result;
		active = true;
		processorPtr->setProcessing (true);
		return kResultOk;
	}
	processorPtr->setProcessing (false);
	active = false;
	return componentPtr->setActive (false);
}

ProcessData Plugin::makeProcessData (AudioBuffers& buffers, int32 numSamples, ParameterChanges* changes)
{
	ProcessData data;
	data.processMode = kRealtime;
	data.symbolicSampleSize = buffers.is64Bit () ? kSample64 : kSample32;
	data.numSamples = numSamples;
	data.numInputs = 1;
	data.numOutputs = 1;
	data.inputs = &buffers.inputBus ();
	data.outputs = &buffers.outputBus ();
	data.inputParameterChanges = changes;
	return data;
}

tresult Plugin::process (AudioBuffers& buffers, int32 numSamples, ParameterChanges* changes)
{
	ProcessData data = makeProcessData (buffers, numSamples, changes);
	data.processMode = processMode;
	return processorPtr->process (data);
}

std::vector<unsigned char> Plugin::componentState () const
{
	HostStream stream;
	if (componentPtr->getState (&stream) != kResultOk)
		return {};
	return stream.bytes ();
}

tresult Plugin::setComponentState (const std::vector<unsigned char>& bytes)
{
	HostStream stream (bytes.data (), static_cast<TSize> (bytes.size ()));
	const tresult result = componentPtr->setState (&stream);
	if (controllerPtr)
	{
		HostStream controllerStream (bytes.data (), static_cast<TSize> (bytes.size ()));
		controllerPtr->setComponentState (&controllerStream);
	}
	return result;
}

} // namespace host
} // namespace kaliro
