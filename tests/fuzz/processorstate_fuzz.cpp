// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a restored processor state, then the bytes after the state as
// parameter changes, one block of audio and the state written back: the
// processor must answer sensibly, its audio stay finite and bounded, and a
// state it accepted come back byte for byte.
#include "fuzzcheck.h"
#include "hostobjects.h"
#include "paramids.h"
#include "parameterchanges.h"
#include "pluginhost.h"
#include "plugprocessor.h"
#include "processorstate.h"

#include <cmath>
#include <cstdint>
#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;
using kaliro::test::require;

namespace {

constexpr int32 kFrames = 256;
constexpr size_t kPointBytes = 1 + sizeof (double); // parameter id, normalized value

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
	IPtr<PlugProcessor> processor = owned (new PlugProcessor);
	require (processor->initialize (nullptr) == kResultOk, "initialize");
	// The rate comes from the input too, among a few hosts use and the validator's.
	static const double rates[] = {8000.0, 44100.0, 22050.0, 1234.5678};
	ProcessSetup setup {kRealtime, kSample32, kFrames, rates[size % 4]};
	require (processor->setupProcessing (setup) == kResultOk, "setupProcessing");

	kaliro::host::HostStream restored (data, static_cast<TSize> (size));
	const tresult readResult = processor->setState (&restored);
	require (readResult == (size >= static_cast<size_t> (kProcessorStateSize) ? kResultOk : kResultFalse),
	         "setState answers by the length");
	require (processor->setActive (true) == kResultOk, "setActive");

	// What follows the state: parameter changes for one block.
	kaliro::host::ParameterChanges changes;
	bool changed = false;
	for (size_t at = kProcessorStateSize; at + kPointBytes <= size; at += kPointBytes)
	{
		double value = 0.0;
		std::memcpy (&value, data + at + 1, sizeof value);
		changes.add (data[at] % (kNumParams + 1), value); // one id beyond the parameters
		changed = true;
	}
	kaliro::host::AudioBuffers buffers (2, kFrames, false, false);
	for (int32 i = 0; i < kFrames; ++i)
	{
		buffers.setInput (0, i, i % 2 ? 0.5 : -0.5);
		buffers.setInput (1, i, i == 0 ? 1.0 : 0.0);
	}
	for (int block = 0; block < 4; ++block)
	{
		ProcessData data32 = kaliro::host::Plugin::makeProcessData (buffers, kFrames, block == 0 ? &changes : nullptr);
		require (processor->process (data32) == kResultOk, "process");
		for (int32 c = 0; c < 2; ++c)
			for (int32 i = 0; i < kFrames; ++i)
			{
				const double sample = buffers.output (c, i);
				// Full-scale input, +12 dB at most and a reverberation that never builds up.
				require (std::isfinite (sample) && std::fabs (sample) < 100.0, "finite, bounded output");
			}
	}
	require (processor->getTailSamples () < kInfiniteTail, "a finite tail");

	kaliro::host::HostStream written;
	require (processor->getState (&written) == kResultOk, "getState");
	const auto bytes = written.bytes ();
	require (bytes.size () == static_cast<size_t> (kProcessorStateSize), "a whole state");
	if (readResult == kResultOk && !changed)
	{
		// The values as they came (the header is written as 0, bypass as 0 or 1).
		require (std::memcmp (bytes.data () + 8, data + 8, 64) == 0, "values kept byte for byte");
		int32 bypass = 0;
		std::memcpy (&bypass, data + 72, sizeof bypass);
		require (bytes[72] == (bypass > 0 ? 1 : 0), "bypass written as 0 or 1");
	}
	processor->setActive (false);
	processor->terminate ();
	return 0;
}
