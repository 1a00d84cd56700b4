// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "public.sdk/source/vst/vsteditcontroller.h"
#include "vstgui/plugin-bindings/vst3editor.h"

namespace Steinberg {
namespace Vst {

/** The edit controller: publishes the eight parameters, converts them to text
    and back, and takes over the processor's values when a project is
    restored, and creates the editor, whose delegate it is, with its about
    view. It keeps no state of its own. The host calls every operation on its
    main thread. */
class PlugController : public EditController, public VSTGUI::VST3EditorDelegate
{
public:
	PlugController () = default;
	~PlugController () override;

	static FUnknown* createInstance (void* context);

	//--- IPluginBase (main thread) ----------------------------------------
	tresult PLUGIN_API initialize (FUnknown* context) override;
	//--- IEditController (main thread) ------------------------------------
	tresult PLUGIN_API setComponentState (IBStream* state) override;
	/** Sets the value (a NaN taken as the parameter's default: the
	    controller never holds, shows or reports a value that is no number)
	    and tells the processor, whose state then holds it even before the
	    host has processed it. */
	tresult PLUGIN_API setParamNormalized (ParamID tag, ParamValue value) override;
	//--- EditController (main thread, from the editor) ----------------------
	/** Reports the edit to the host, and tells the processor. */
	tresult performEdit (ParamID tag, ParamValue valueNormalized) override;
	tresult PLUGIN_API getParameterInfo (int32 paramIndex, ParameterInfo& info) override;
	tresult PLUGIN_API getParamValueByString (ParamID id, TChar* string, ParamValue& valueNormalized) override;
	IPlugView* PLUGIN_API createView (FIDString name) override;
	//--- VST3EditorDelegate (main thread, while the editor builds its views)
	VSTGUI::IController* createSubController (VSTGUI::UTF8StringPtr name,
	                                          const VSTGUI::IUIDescription* description,
	                                          VSTGUI::VST3Editor* editor) override;

private:
	void registerParameters ();
	/** value, or the parameter's default for a NaN. */
	ParamValue numberOrDefault (ParamID tag, ParamValue value);
	/** The base's setParamNormalized, for a value that may be a NaN. */
	tresult applyNormalized (ParamID tag, ParamValue value);
	void sendEdit (ParamID tag, ParamValue value, bool performed);
};

} // namespace Vst
} // namespace Steinberg
