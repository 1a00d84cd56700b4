// SPDX-License-Identifier: GPL-3.0-or-later
#include "presets.h"

#include "fileio.h"

#include "common/error.h"
#include "common/json.h"
#include "common/texttools.h"

#include "factorypresets.h"
#include "presetfile.h"
#include "vstpreset.h"

#include <filesystem>
#include <sys/stat.h>

namespace kaliro {
namespace render {

using namespace Steinberg;
using tools::Error;
using tools::UsageError;
using tools::quoted;

namespace {

/** The class id of the module's audio processor, as preset files name it. */
FUID processorClassId (const host::Module& module)
{
	PClassInfo info;
	const int32 index = module.findClass (kVstAudioEffectClass);
	if (index < 0 || module.factory ()->getClassInfo (index, &info) != kResultOk)
		throw Error ("the plug-in offers no audio processor");
	return FUID::fromTUID (info.cid);
}

const Vst::FactoryPreset* findFactoryPreset (const std::string& name)
{
	for (const auto& preset : Vst::factoryPresets ())
		if (tools::sameLetters (preset.name, tools::trim (name)))
			return &preset;
	return nullptr;
}

} // namespace

std::vector<ParameterValue> presetValues (const std::string& nameOrFile)
{
	std::vector<ParameterValue> values;
	if (const Vst::FactoryPreset* preset = findFactoryPreset (nameOrFile))
	{
		for (Vst::ParamID id = 0; id < Vst::kPresetParameterCount; ++id)
			values.push_back ({id, preset->values[id]});
		return values;
	}
	struct stat status {};
	if (stat (nameOrFile.c_str (), &status) != 0)
		throw UsageError ("no factory preset and no file is named " + quoted (nameOrFile, 200) +
		                  " (--list-presets lists the factory presets)");
	// The plug-in's own reader: the editor's verdict on the same file.
	const Vst::PresetFileReading reading = Vst::readPresetValues (std::filesystem::path (nameOrFile));
	if (!reading.ok)
		throw Error (quoted (nameOrFile, 200) + " " + reading.problem);
	for (Vst::ParamID id = 0; id < Vst::kPresetParameterCount; ++id)
		values.push_back ({id, reading.values[id]});
	return values;
}

namespace {

std::string presetValueText (const tools::Parameters& parameters, const Vst::FactoryPreset& preset)
{
	std::string text;
	for (Vst::ParamID id = 0; id < Vst::kPresetParameterCount; ++id)
		for (const auto& info : parameters.all ())
			if (info.id == id)
				text += (text.empty () ? "" : ", ") + info.title + " " + parameters.display (id, preset.values[id]);
	return text;
}

} // namespace

std::string presetListing (const tools::Parameters& parameters)
{
	std::string listing = "Factory presets (--preset NAME):\n";
	for (const auto& preset : Vst::factoryPresets ())
		listing += std::string ("  ") + preset.name + "\n      " + preset.purpose + "\n      " +
		           presetValueText (parameters, preset) + "\n";
	return listing;
}

void writePresetListing (tools::JsonWriter& json, const tools::Parameters& parameters)
{
	json.beginArray ();
	for (const auto& preset : Vst::factoryPresets ())
	{
		json.beginObject ().key ("name").value (preset.name).key ("purpose").value (preset.purpose);
		json.key ("values").beginArray ();
		for (Vst::ParamID id = 0; id < Vst::kPresetParameterCount; ++id)
			for (const auto& info : parameters.all ())
				if (info.id == id)
					json.beginObject ()
					    .key ("parameter")
					    .value (info.title)
					    .key ("normalized")
					    .value (preset.values[id])
					    .key ("text")
					    .value (parameters.display (id, preset.values[id]))
					    .endObject ();
		json.endArray ().endObject ();
	}
	json.endArray ();
}

void savePreset (const host::Module& module, const RenderSetup& setup, const std::vector<ParameterValue>& values,
                 const OutputTarget& target, bool overwrite)
{
	std::vector<unsigned char> state;
	{
		auto plugin = createPlugin (module);
		RenderSetup quick = setup;
		quick.prerollSeconds = 0.0;
		// The processor takes the values as in a render, then gives its state.
		{
			Renderer renderer (*plugin, quick, values);
		}
		state = plugin->componentState ();
	}
	if (state.empty ())
		throw Error ("the plug-in gave no state to save");
	const std::vector<unsigned char> file = Vst::makePresetFile (processorClassId (module), state);
	if (file.empty ())
		throw Error ("cannot make a preset file of the plug-in's state");
	Destination destination (target);
	if (!writeAll (destination.descriptor (), reinterpret_cast<const char*> (file.data ()), file.size ()))
		throw Error (systemError ("cannot write " + quoted (target.label (), 200)));
	destination.commit (overwrite);
}

} // namespace render
} // namespace kaliro
