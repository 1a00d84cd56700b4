// SPDX-License-Identifier: GPL-3.0-or-later
// The controller's editor: VSTGUI builds it from the UI description.
#include "plugcontroller.h"

#include "plugaboutcontroller.h"
#include "presetcontroller.h"
#include "presetfolder.h"

#include <cstring>
#include <new>

namespace Steinberg {
namespace Vst {

IPlugView* PLUGIN_API PlugController::createView (FIDString name)
{
	if (!name || std::strcmp (name, ViewType::kEditor) != 0)
		return nullptr;
	// Knobs of every editor opened from now on are dragged linearly.
	static_cast<IEditController2*> (this)->setKnobMode (kLinearMode);
	auto* editor = new (std::nothrow) VSTGUI::VST3Editor (this, "view", "plug.uidesc");
	// No view to show (a missing or broken description): the host falls
	// back to its own editor.
	if (editor && !editor->hasUsableDescription ())
	{
		editor->release ();
		return nullptr;
	}
	return editor;
}

VSTGUI::IController* PlugController::createSubController (VSTGUI::UTF8StringPtr name,
                                                          const VSTGUI::IUIDescription* /*description*/,
                                                          VSTGUI::VST3Editor* editor)
{
	// The editor owns them from here and destroys each with its view.
	if (name && std::strcmp (name, "AboutController") == 0)
		return new (std::nothrow) PlugAboutController<PlugController>;
	if (name && std::strcmp (name, "PresetController") == 0)
		return new (std::nothrow) PresetController (this, userPresetFolder (), editor);
	return nullptr;
}

} // namespace Vst
} // namespace Steinberg
