// SPDX-License-Identifier: GPL-3.0-or-later
// The VST 3 preset file (.vstpreset) around a component state, written and
// read with the SDK's preset file support. Knows nothing of what the state
// holds: the plug-in (presetfile.h) and the tools, loading the plug-in as
// a host does, share it.
#pragma once

#include "pluginterfaces/base/funknown.h"

#include <cstddef>
#include <string>
#include <vector>

namespace Steinberg {
namespace Vst {

/** Larger files are refused unread: a preset of this plug-in is a few hundred
    bytes, with a host's additions a few kilobytes. */
constexpr std::size_t kMaxPresetFileSize = 1 << 20;

/** A complete preset file: classId's header, componentState as its
    component state chunk and the chunk list. Empty if the SDK's writer fails. */
std::vector<unsigned char> makePresetFile (const FUID& classId, const std::vector<unsigned char>& componentState);

struct PresetFileContents
{
	bool ok = false;
	/** Why the file was refused, to follow its name: "is not a VST 3 preset". */
	std::string problem;
	std::vector<unsigned char> componentState;
};

/** The component state of a preset file for classId. Refused: other files,
    presets of another class, files cut short, and chunks that lie outside
    the file. */
PresetFileContents readPresetFile (const std::vector<unsigned char>& bytes, const FUID& classId);

} // namespace Vst
} // namespace Steinberg
