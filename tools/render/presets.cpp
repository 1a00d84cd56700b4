// SPDX-License-Identifier: GPL-3.0-or-later
#include "presets.h"

#include "fileio.h"

#include "common/error.h"
#include "common/json.h"
#include "common/texttools.h"

#include "factorypresets.h"
#include "presetfile.h"
#include "presetfolder.h"
#include "presetlibrary.h"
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
	// Resolves a preset name or file into a full set of parameter values, lists the factory and
	// user presets as text or JSON, chooses where a saved preset goes, and saves the plug-in's
	// state as a preset file. Lookup tries the factory presets first, then the user presets read
	// from the user folder, and only then a file on disk. Saving creates a plug-in, applies the
	// values through a Renderer, takes the component state, wraps it with the processor's class
	// id, and writes it through a Destination that is committed only after the whole file is
	// written.
	PClassInfo info;
	// A negative index means the module has no audio processor class. Getting the class info then
	// supplies the cid that preset files carry.
	const int32 index = module.findClass (kVstAudioEffectClass);
	if (index < 0 || module.factory ()->getClassInfo (index, &info) != kResultOk)
		throw Error ("the plug-in offers no audio processor");
	return FUID::fromTUID (info.cid);
}

const Vst::FactoryPreset* findFactoryPreset (const std::string& name)
{
	// The first factory preset that sameLetters matches against the trimmed name wins.
	for (const auto& preset : Vst::factoryPresets ())
		if (tools::sameLetters (preset.name, tools::trim (name)))
			return &preset;
	return nullptr;
}

/** The user's presets as the editor lists them, after the factory ones. */
Vst::PresetLibrary userPresets ()
{
	Vst::PresetLibrary library;
	library.readUserFolder (Vst::userPresetFolder ());
	return library;
}

// Every kind other than factory counts as the user's, refused entries included.
bool isUsers (const Vst::PresetEntry& entry) { return entry.kind != Vst::PresetEntry::Kind::factory; }

std::vector<ParameterValue> valuesOf (const Vst::PresetValues& preset)
{
	std::vector<ParameterValue> values;
	// One value for each id from 0 to kPresetParameterCount - 1, in id order.
	for (Vst::ParamID id = 0; id < Vst::kPresetParameterCount; ++id)
		values.push_back ({id, preset[id]});
	return values;
}

std::string fileText (const std::filesystem::path& file) { return file.string (); }

} // namespace

std::vector<ParameterValue> presetValues (const std::string& nameOrFile)
{
	if (const Vst::FactoryPreset* preset = findFactoryPreset (nameOrFile))
		return valuesOf (preset->values);
	Vst::PresetLibrary library = userPresets ();
	const auto& entries = library.entries ();
	// The loop uses an index because library.load takes the entry's position in the list.
	for (size_t i = 0; i < entries.size (); ++i)
	{
		if (!isUsers (entries[i]) || !tools::sameLetters (entries[i].name, tools::trim (nameOrFile)))
			continue;
		const std::string file = fileText (entries[i].file);
		// Only the entry that matches is loaded, and it is loaded here rather than when the folder
		// is read.
		const Vst::PresetFileReading reading = library.load (static_cast<int> (i));
		if (!reading.ok)
			throw Error (quoted (file, 200) + " " + reading.problem);
		return valuesOf (reading.values);
	}
	// stat only tests whether a file exists at the path. If it does not, the error suggests the
	// closest known name, leaving out refused entries.
	struct stat status {};
	if (stat (nameOrFile.c_str (), &status) != 0)
	{
		std::vector<std::string> names;
		for (const auto& entry : entries)
			if (entry.kind != Vst::PresetEntry::Kind::refused)
				names.push_back (entry.name);
		const std::string near = tools::closestName (nameOrFile, names);
		throw UsageError ("no factory preset, none of yours and no file is named " + quoted (nameOrFile, 200) +
		                  (near.empty () ? "" : "; did you mean " + quoted (near, 200) + "?") +
		                  " (--list-presets lists them)");
	}
	// The plug-in's own reader: the editor's verdict on the same file.
	const Vst::PresetFileReading reading = Vst::readPresetValues (std::filesystem::path (nameOrFile));
	if (!reading.ok)
		throw Error (quoted (nameOrFile, 200) + " " + reading.problem);
	return valuesOf (reading.values);
}

namespace {

std::string presetValueText (const tools::Parameters& parameters, const Vst::PresetValues& preset)
{
	std::string text;
	// The outer loop over ids keeps the text in id order whatever the order of parameters.all().
	// Ids that have no parameter info are left out.
	for (Vst::ParamID id = 0; id < Vst::kPresetParameterCount; ++id)
		for (const auto& info : parameters.all ())
			if (info.id == id)
				text += (text.empty () ? "" : ", ") + info.title + " " + parameters.display (id, preset[id]);
	return text;
}

void writeValues (tools::JsonWriter& json, const tools::Parameters& parameters, const Vst::PresetValues& preset)
{
	json.key ("values").beginArray ();
	for (Vst::ParamID id = 0; id < Vst::kPresetParameterCount; ++id)
		for (const auto& info : parameters.all ())
			if (info.id == id)
				json.beginObject ()
				    .key ("parameter")
				    .value (info.title)
				    .key ("normalized")
				    .value (preset[id])
				    .key ("text")
				    .value (parameters.display (id, preset[id]))
				    .endObject ();
	json.endArray ();
}

/** The user's presets, each read. */
Vst::PresetLibrary readUserPresets ()
{
	Vst::PresetLibrary library = userPresets ();
	// Every entry from 0 to the count is read, so the listings below can show values or notes for
	// each one.
	library.read (0, static_cast<int> (library.entries ().size ()));
	return library;
}

} // namespace

std::string presetListing (const tools::Parameters& parameters)
{
	std::string listing = "Factory presets (--preset NAME):\n";
	for (const auto& preset : Vst::factoryPresets ())
		listing += std::string ("  ") + preset.name + "\n      " + preset.purpose + "\n      " +
		           presetValueText (parameters, preset.values) + "\n";
	const std::string folder = fileText (Vst::userPresetFolder ());
	const Vst::PresetLibrary library = readUserPresets ();
	std::string yours;
	for (const auto& entry : library.entries ())
		if (isUsers (entry))
			yours += "  " + entry.name + "\n      " +
			         (entry.kind == Vst::PresetEntry::Kind::user ? presetValueText (parameters, entry.values)
			                                                    : "not usable: " + entry.note) +
			         "\n";
	if (yours.empty ())
		return listing + "Your presets: none yet in " + folder + " (--save-preset NAME saves one there)\n";
	return listing + "Your presets (--preset NAME), in " + folder + ":\n" + yours;
}

void writePresetListing (tools::JsonWriter& json, const tools::Parameters& parameters)
{
	// Only factory presets are written here; writeUserPresetListing writes the user's presets.
	json.beginArray ();
	for (const auto& preset : Vst::factoryPresets ())
	{
		json.beginObject ().key ("name").value (preset.name).key ("purpose").value (preset.purpose);
		writeValues (json, parameters, preset.values);
		json.endObject ();
	}
	json.endArray ();
}

void writeUserPresetListing (tools::JsonWriter& json, const tools::Parameters& parameters)
{
	const Vst::PresetLibrary library = readUserPresets ();
	json.beginArray ();
	for (const auto& entry : library.entries ())
	{
		if (!isUsers (entry))
			continue;
		json.beginObject ().key ("name").value (entry.name).fileName ("file", fileText (entry.file));
		if (entry.kind == Vst::PresetEntry::Kind::user)
			writeValues (json, parameters, entry.values);
		else
			json.key ("error").value (entry.note);
		json.endObject ();
	}
	json.endArray ();
}

std::string presetSavePath (const std::string& given, std::string& note)
{
	note.clear ();
	// "-" is returned unchanged, with no folder and no extension added.
	if (given == "-")
		return given;
	std::string path = given;
	const std::string extension = ".vstpreset";
	// The path must be longer than the extension, so a bare ".vstpreset" still gets the extension
	// added.
	const bool hasExtension =
	    path.size () > extension.size () && tools::sameLetters (path.substr (path.size () - extension.size ()), extension);
	// A name with no slash goes into the user preset folder. For example, "Warm" becomes that
	// folder's "Warm.vstpreset", and both notes are joined with "; ".
	if (given.find ('/') == std::string::npos)
	{
		const std::filesystem::path folder = Vst::userPresetFolder ();
		if (folder.empty ())
			throw Error ("there is no home folder to hold your presets: give --save-preset a path");
		path = fileText (folder / path);
		note = "in your preset folder, where hosts and the editor list it";
	}
	if (!hasExtension)
	{
		path += extension;
		note += std::string (note.empty () ? "" : "; ") + extension + " added: hosts list only files that end so";
	}
	return path;
}

void savePreset (const host::Module& module, const RenderSetup& setup, const std::vector<ParameterValue>& values,
                 const OutputTarget& target, bool overwrite)
{
	std::vector<unsigned char> state;
	{
		auto plugin = createPlugin (module);
		RenderSetup quick = setup;
		// With no preroll, the values are applied without rendering any lead-in audio.
		quick.prerollSeconds = 0.0;
		// The processor takes the values as in a render, then gives its state.
		{
			// The Renderer is created and destroyed in its own scope, so the state read below
			// comes after it is gone.
			Renderer renderer (*plugin, quick, values);
		}
		state = plugin->componentState ();
	}
	if (state.empty ())
		throw Error ("the plug-in gave no state to save");
	const std::vector<unsigned char> file = Vst::makePresetFile (processorClassId (module), state);
	if (file.empty ())
		throw Error ("cannot make a preset file of the plug-in's state");
	// The Destination is committed only after the whole file has been written, and overwrite
	// decides whether an existing file may be replaced.
	Destination destination (target);
	if (!writeAll (destination.descriptor (), reinterpret_cast<const char*> (file.data ()), file.size ()))
		throw Error (systemError ("cannot write " + quoted (target.label (), 200)));
	destination.commit (overwrite);
}

} // namespace render
} // namespace kaliro
