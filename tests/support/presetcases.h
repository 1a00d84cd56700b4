// SPDX-License-Identifier: GPL-3.0-or-later
// Preset files good, damaged and foreign, each with the one verdict every
// reader of presets (the editor's list, kaliro-render --preset) must give.
#pragma once

#include "factorypresets.h"
#include "plugids.h"
#include "presetfile.h"
#include "processorstate.h"
#include "vstpreset.h"

#include "hostobjects.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace kaliro {
namespace test {

struct PresetCase
{
	const char* name;                 // also a file name
	std::vector<unsigned char> bytes;
	const char* problem;              // nullptr: taken, with these values
	Steinberg::Vst::PresetValues values {};
};

inline std::vector<unsigned char> presetStateBytes (const Steinberg::Vst::ProcessorParams& params)
{
	host::HostStream stream;
	Steinberg::Vst::writeProcessorState (params, &stream);
	return stream.bytes ();
}

inline std::vector<PresetCase> presetCases ()
{
	using namespace Steinberg::Vst;
	const PresetValues some = {0.8, 0.3, 0.5, 0.6, 0.9, 0.2, 0.7};
	// The plug-in's file: a 48-byte header, the 76-byte state, then the list
	// ("List", count, and per chunk its id, offset and size) at 124.
	const std::vector<unsigned char> good = presetFileBytes (presetState (some));
	constexpr size_t kListAt = 124, kCountAt = kListAt + 4, kCompOffsetAt = kListAt + 12, kCompSizeAt = kListAt + 20;
	auto patched = [&] (std::vector<std::pair<size_t, std::int64_t>> changes, size_t width = 8) {
		std::vector<unsigned char> bytes = good;
		for (auto [at, value] : changes)
			std::memcpy (bytes.data () + at, &value, width); // little-endian, as the file
		return bytes;
	};
	auto withValue = [&] (ParamID id, double value) {
		PresetValues values = some;
		values[id] = value;
		return presetFileBytes (presetState (values));
	};
	auto clamped = [&] (ParamID id, double value) {
		PresetValues values = some;
		values[id] = value;
		return values;
	};
	// A second chunk ("Cont") over the last bytes of the settings.
	std::vector<unsigned char> twoChunks (good.begin (), good.begin () + kListAt);
	const unsigned char list[] = {'L', 'i', 's', 't', 2, 0, 0, 0,
	                              'C', 'o', 'm', 'p', 48, 0, 0, 0, 0, 0, 0, 0, 76, 0, 0, 0, 0, 0, 0, 0,
	                              'C', 'o', 'n', 't', 100, 0, 0, 0, 0, 0, 0, 0, 24, 0, 0, 0, 0, 0, 0, 0};
	twoChunks.insert (twoChunks.end (), std::begin (list), std::end (list));
	// The list inside the header, where the class id is.
	std::vector<unsigned char> listInHeader = good;
	const unsigned char shortList[] = {'L', 'i', 's', 't', 1, 0, 0, 0, 'C', 'o', 'm', 'p',
	                                   48, 0, 0, 0, 0, 0, 0, 0, 76, 0, 0, 0, 0, 0, 0, 0};
	std::memcpy (listInHeader.data () + 8, shortList, sizeof (shortList));
	const std::int64_t eight = 8;
	std::memcpy (listInHeader.data () + 40, &eight, 8);
	listInHeader.resize (kListAt);

	std::vector<unsigned char> shortState = presetStateBytes (presetState (some));
	shortState.resize (40);
	const std::string text = "just some text, no preset";
	const double inf = std::numeric_limits<double>::infinity ();

	return {
	    {"Good", good, nullptr, some},
	    {"Beyond the range", withValue (kMixId, 1.5), nullptr, clamped (kMixId, 1.0)},
	    {"Below the range", withValue (kLPCutId, -0.25), nullptr, clamped (kLPCutId, 0.0)},
	    {"Empty", {}, "is not a VST 3 preset"},
	    {"Text", {text.begin (), text.end ()}, "is not a VST 3 preset"},
	    {"Another plug-in", makePresetFile (Steinberg::FUID (1, 2, 3, 4), presetStateBytes (presetState (some))),
	     "is a preset of another plug-in"},
	    {"Cut short", {good.begin (), good.begin () + 100}, "is damaged: it is cut short or its list of contents is broken"},
	    {"List longer than the file", patched ({{kCountAt, 2}}, 4),
	     "is damaged: it is cut short or its list of contents is broken"},
	    {"Settings beyond the end", patched ({{kCompOffsetAt, 1 << 30}}), "is damaged: its settings lie outside the file"},
	    {"Settings before the start", patched ({{kCompOffsetAt, -8}}), "is damaged: its settings lie outside the file"},
	    {"Settings too long", patched ({{kCompSizeAt, 4096}}), "is damaged: its settings lie outside the file"},
	    {"Settings over the header", patched ({{kCompOffsetAt, 0}}), "is damaged: its parts overlap"},
	    {"Settings over the list", patched ({{kCompOffsetAt, 100}, {kCompSizeAt, 40}}), "is damaged: its parts overlap"},
	    {"Chunks over each other", twoChunks, "is damaged: its parts overlap"},
	    {"List over the header", listInHeader, "is damaged: its parts overlap"},
	    {"Settings cut short", makePresetFile (kPlugProcessorUID, shortState), "is damaged: its settings are cut short"},
	    {"Not a number", withValue (kLevelId, std::numeric_limits<double>::quiet_NaN ()),
	     "is damaged: it holds a value that is not a number"},
	    {"Infinite", withValue (kRvbTimeId, inf), "is damaged: it holds a value that is not a number"},
	    {"Minus infinite", withValue (kHFDampId, -inf), "is damaged: it holds a value that is not a number"},
	    {"Too large", std::vector<unsigned char> (kMaxPresetFileSize + 1, 'V'),
	     "is too large to be a preset of this plug-in"},
	};
}

} // namespace test
} // namespace kaliro
