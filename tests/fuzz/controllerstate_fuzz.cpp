// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as the processor state a host hands the controller on restore:
// the controller must hold, show and report only usable values; then the
// processor restored from the same bytes and driven with the controller's
// values, as a host syncing both, must process and write a whole state.
#include "fuzzcheck.h"
#include "hostobjects.h"
#include "paramids.h"
#include "parameterchanges.h"
#include "pluginhost.h"
#include "plugcontroller.h"
#include "plugprocessor.h"
#include "processorstate.h"

#include <cmath>
#include <cstdint>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;
using kaliro::test::require;

namespace {

std::string ascii (const String128 text)
{
	std::string result;
	for (int i = 0; i < 128 && text[i]; ++i)
		result += static_cast<char> (text[i] < 128 ? text[i] : '?');
	return result;
}

constexpr int32 kFrames = 128;

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
	IPtr<PlugController> controller = owned (new PlugController);
	require (controller->initialize (nullptr) == kResultOk, "initialize");
	kaliro::host::HostStream stream (data, static_cast<TSize> (size));
	const tresult result = controller->setComponentState (&stream);
	require (result == (size >= static_cast<size_t> (kProcessorStateSize) ? kResultOk : kResultFalse),
	         "setComponentState answers by the length");

	kaliro::host::ParameterChanges changes;
	for (ParamID id = 0; id < kNumParams; ++id)
	{
		const ParamValue value = controller->getParamNormalized (id);
		require (value >= 0.0 && value <= 1.0, "a normalized value");
		require (std::isfinite (controller->normalizedParamToPlain (id, value)), "a finite plain value");
		String128 text {};
		require (controller->getParamStringByValue (id, value, text) == kResultOk, "a text");
		const std::string shown = ascii (text);
		require (!shown.empty () && shown.find ("nan") == std::string::npos && shown.find ("inf") == std::string::npos,
		         "a number shown");
		changes.add (id, value);
	}

	IPtr<PlugProcessor> processor = owned (new PlugProcessor);
	require (processor->initialize (nullptr) == kResultOk, "processor initialize");
	ProcessSetup setup {kRealtime, kSample64, kFrames, 8000.0};
	require (processor->setupProcessing (setup) == kResultOk, "setupProcessing");
	kaliro::host::HostStream restored (data, static_cast<TSize> (size));
	processor->setState (&restored);
	require (processor->setActive (true) == kResultOk, "setActive");
	kaliro::host::AudioBuffers buffers (2, kFrames, true, true);
	for (int32 i = 0; i < kFrames; ++i)
		buffers.setInput (0, i, i == 0 ? 1.0 : 0.0);
	ProcessData data64 = kaliro::host::Plugin::makeProcessData (buffers, kFrames, &changes);
	require (processor->process (data64) == kResultOk, "process");
	for (int32 c = 0; c < 2; ++c)
		for (int32 i = 0; i < kFrames; ++i)
			require (std::isfinite (buffers.output (c, i)) && std::fabs (buffers.output (c, i)) < 100.0,
			         "finite, bounded output");
	kaliro::host::HostStream written;
	require (processor->getState (&written) == kResultOk && written.bytes ().size () == 76u, "a whole state");
	processor->setActive (false);
	processor->terminate ();
	controller->terminate ();
	return 0;
}
