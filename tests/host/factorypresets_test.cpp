// SPDX-License-Identifier: GPL-3.0-or-later
// The factory preset files the build writes, as a host finds and loads them:
// one per preset in the vendor's and plug-in's folders, each loaded with the
// SDK's preset loading into the built bundle's processor and controller,
// its state byte for byte, and a sound of its own.
#include "bundle.h"
#include "factorypresets.h"
#include "paramids.h"

#include "public.sdk/source/vst/vstpresetfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

using namespace Steinberg;
using namespace Steinberg::Vst;
namespace fs = std::filesystem;

namespace {

const fs::path kFolder = fs::path (KALIRO_PRESETS_DIR) / "ORVELA Soft" / "kv KALIRO Plate";

std::vector<unsigned char> bytesOf (const fs::path& file)
{
	std::ifstream stream (file, std::ios::binary);
	return {std::istreambuf_iterator<char> (stream), std::istreambuf_iterator<char> ()};
}

/** The processor's class id, as the factory gives it to hosts. */
FUID processorClass ()
{
	auto& module = kaliro::test::loadedModule ();
	PClassInfo info;
	EXPECT_EQ (module.factory ()->getClassInfo (module.findClass (kVstAudioEffectClass), &info), kResultOk);
	return FUID::fromTUID (info.cid);
}

TEST (FactoryPresetFiles, OneFilePerPresetInTheVendorsAndPlugInsFolders)
{
	std::set<std::string> files, expected;
	for (const auto& entry : fs::directory_iterator (kFolder))
		files.insert (entry.path ().filename ().string ());
	for (const FactoryPreset& preset : factoryPresets ())
		expected.insert (std::string (preset.name) + ".vstpreset");
	EXPECT_EQ (files, expected);
	EXPECT_EQ (std::distance (fs::directory_iterator (KALIRO_PRESETS_DIR), fs::directory_iterator ()), 1);
}

TEST (FactoryPresetFiles, EachLoadsThroughTheBundleAndSoundsOfItsOwn)
{
	constexpr double rate = 48000.0;
	constexpr int32 block = 480;
	std::vector<std::vector<float>> responses;
	for (const FactoryPreset& preset : factoryPresets ())
	{
		const std::vector<unsigned char> file = bytesOf (kFolder / (std::string (preset.name) + ".vstpreset"));
		auto plugin = kaliro::test::createPlugin ();
		ASSERT_EQ (plugin->setup (rate, block, kSample32), kResultOk);
		ASSERT_EQ (plugin->activate (true), kResultOk);

		// As a host loads a preset into a running plug-in.
		kaliro::host::HostStream stream (file.data (), static_cast<TSize> (file.size ()));
		ASSERT_TRUE (PresetFile::loadPreset (&stream, processorClass (), plugin->component (), plugin->controller ()))
		    << preset.name;
		for (ParamID id = 0; id < static_cast<ParamID> (kPresetParameterCount); ++id)
			EXPECT_EQ (plugin->controller ()->getParamNormalized (id), preset.values[id]) << preset.name << " " << id;
		EXPECT_EQ (plugin->controller ()->getParamNormalized (kBypassId), 0.0) << preset.name;
		// The processor gives back the file's state, byte for byte.
		const std::vector<unsigned char> state (file.begin () + 48, file.begin () + 48 + 76);
		EXPECT_EQ (plugin->componentState (), state) << preset.name;

		// Settled (glides, the pre-delay's fade), then an impulse.
		kaliro::host::AudioBuffers buffers (2, block, false, false);
		for (int i = 0; i < 60; ++i)
			plugin->process (buffers, block);
		std::vector<float> response;
		for (int i = 0; i < 150; ++i)
		{
			for (int32 frame = 0; frame < block; ++frame)
				for (int32 channel = 0; channel < 2; ++channel)
					buffers.setInput (channel, frame, i == 0 && frame == 0 ? 1.0 : 0.0);
			plugin->process (buffers, block);
			for (int32 frame = 0; frame < block; ++frame)
				response.push_back (static_cast<float> (buffers.output (0, frame) + buffers.output (1, frame)));
		}
		responses.push_back (response);
		plugin->activate (false);
	}

	const auto& presets = factoryPresets ();
	for (size_t a = 0; a < responses.size (); ++a)
		for (size_t b = a + 1; b < responses.size (); ++b)
		{
			// The reverberation's: the direct sound (frame 0) left out.
			double difference = 0.0, energy = 0.0;
			for (size_t i = 1; i < responses[a].size (); ++i)
			{
				difference += std::pow (responses[a][i] - responses[b][i], 2);
				energy += std::pow (responses[a][i], 2) + std::pow (responses[b][i], 2);
			}
			EXPECT_GT (difference, 0.1 * energy) << presets[a].name << " and " << presets[b].name;
		}
}

} // namespace
