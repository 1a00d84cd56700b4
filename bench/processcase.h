// SPDX-License-Identifier: GPL-3.0-or-later
// The benchmarks' cases: an active instance loaded through the bundle, its
// input, and one parameter changed per block.
#pragma once

#include "paramids.h"
#include "pluginhost.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace kaliro {
namespace bench {

using namespace Steinberg;
using namespace Steinberg::Vst;

inline host::Module& module ()
{
	static host::Module loaded;
	if (!loaded.loaded ())
	{
		std::string error;
		if (!loaded.load (KALIRO_BUNDLE_PATH, error))
			throw std::runtime_error (error);
	}
	return loaded;
}

inline std::unique_ptr<host::Plugin> activePlugin (double sampleRate, int32 block, bool is64)
{
	std::string error;
	auto plugin = host::Plugin::create (module (), error);
	if (!plugin)
		throw std::runtime_error (error);
	plugin->setup (sampleRate, block, is64 ? kSample64 : kSample32);
	if (plugin->activate (true) != kResultOk)
		throw std::runtime_error ("activation failed");
	return plugin;
}

/** An instance past its activation fade, so that the whole network carries
    signal, with steady input in its buffers; automate is 0 for steady
    parameters or a parameter's id plus 1 to change it in every block. */
class ProcessCase
{
public:
	ProcessCase (double sampleRate, int32 frames, bool is64, int64_t changed)
	: plugin (activePlugin (sampleRate, frames, is64)), buffers (2, frames, is64, false), block (frames),
	  automate (changed)
	{
		for (int32 i = 0; i < block; ++i)
		{
			buffers.setInput (0, i, (i % 97) / 97.0 - 0.5);
			buffers.setInput (1, i, (i % 89) / 89.0 - 0.5);
		}
		const auto warmUp = static_cast<int64_t> (sampleRate) / block;
		for (int64_t i = 0; i < warmUp; ++i)
			plugin->process (buffers, block, nullptr);
	}

	/** One block; a changed parameter moves across the middle of its range. */
	void processBlock ()
	{
		host::ParameterChanges* queue = nullptr;
		if (automate != 0)
		{
			changes.clear ();
			changes.add (static_cast<ParamID> (automate - 1), 0.3 + 0.4 * static_cast<double> (blocks % 64) / 64.0);
			queue = &changes;
		}
		plugin->process (buffers, block, queue);
		++blocks;
	}

	int64_t processedBlocks () const { return blocks; }
	host::AudioBuffers& audio () { return buffers; }

private:
	std::unique_ptr<host::Plugin> plugin;
	host::AudioBuffers buffers;
	host::ParameterChanges changes;
	int32 block;
	int64_t automate;
	int64_t blocks = 0;
};

} // namespace bench
} // namespace kaliro
