// SPDX-License-Identifier: GPL-3.0-or-later
// A VST 3 plug-in view built from a UI description file and a template name.
// Controls whose tag names a parameter of the edit controller edit that
// parameter; the controller, as the editor's delegate, may take part.
#pragma once

#include "vstgui/lib/cframe.h"
#include "vstgui/uidescription/icontroller.h"

#include "public.sdk/source/vst/vsteditcontroller.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace VSTGUI {

class CControl;
class COptionMenu;
class UIDescription;
class VST3Editor;

/** Implemented by an edit controller that takes part in its editor. */
class VST3EditorDelegate
{
public:
	virtual ~VST3EditorDelegate () noexcept = default;

	virtual CView* createCustomView (UTF8StringPtr /*name*/, const UIAttributes& /*attributes*/,
	                                 const IUIDescription* /*description*/, VST3Editor* /*editor*/)
	{
		return nullptr;
	}
	virtual CView* verifyView (CView* view, const UIAttributes& /*attributes*/,
	                           const IUIDescription* /*description*/, VST3Editor* /*editor*/)
	{
		return view;
	}
	virtual bool findParameter (const CPoint& /*pos*/, Steinberg::Vst::ParamID& /*paramID*/, VST3Editor* /*editor*/)
	{
		return false;
	}
	/** A private parameter is shown but its edits are not sent to the host. */
	virtual bool isPrivateParameter (const Steinberg::Vst::ParamID /*paramID*/) { return false; }
	virtual void didOpen (VST3Editor* /*editor*/) {}
	virtual void willClose (VST3Editor* /*editor*/) {}
	virtual IController* createSubController (UTF8StringPtr /*name*/, const IUIDescription* /*description*/,
	                                          VST3Editor* /*editor*/)
	{
		return nullptr;
	}
	virtual COptionMenu* createContextMenu (const CPoint& /*pos*/, VST3Editor* /*editor*/) { return nullptr; }
};

class VST3Editor : public Steinberg::Vst::EditorView,
                   public VSTGUIEditorInterface,
                   public IController,
                   public ViewListenerAdapter
{
public:
	/** uiDescriptionFile: a path, or a file name in the resource folder. */
	VST3Editor (Steinberg::Vst::EditController* controller, UTF8StringPtr templateName,
	            UTF8StringPtr uiDescriptionFile);
	~VST3Editor () override;

	//--- IPlugView (main thread)
	Steinberg::tresult PLUGIN_API isPlatformTypeSupported (Steinberg::FIDString type) override;
	Steinberg::tresult PLUGIN_API attached (void* parent, Steinberg::FIDString type) override;
	Steinberg::tresult PLUGIN_API removed () override;
	Steinberg::tresult PLUGIN_API onSize (Steinberg::ViewRect* newSize) override;
	Steinberg::tresult PLUGIN_API checkSizeConstraint (Steinberg::ViewRect* rect) override;

	CFrame* getFrame () const { return frame; }
	const UIDescription* getUIDescription () const { return description.get (); }
	VST3EditorDelegate* getDelegate () const { return delegate; }

	//--- VSTGUIEditorInterface
	int32_t getKnobMode () const override;
	/** Timer tick: host-side parameter changes reach the controls. */
	void doIdleStuff () override;

	//--- IController, for the description's top part
	void valueChanged (CControl* control) override;
	void controlBeginEdit (CControl* control) override;
	void controlEndEdit (CControl* control) override;
	CView* createView (const UIAttributes& attributes, const IUIDescription* description) override;
	CView* verifyView (CView* view, const UIAttributes& attributes, const IUIDescription* description) override;
	IController* createSubController (UTF8StringPtr name, const IUIDescription* description) override;

	//--- IViewListener, for bound controls
	void viewWillDelete (CView* view) override;

private:
	struct ParameterBinding
	{
		Steinberg::Vst::ParamValue value {0};
		bool isPrivate {false};
		std::vector<CControl*> controls;
	};

	ParameterBinding* findBinding (const CControl* control);
	void bindControl (CControl* control);
	void showValue (ParameterBinding& binding, const CControl* except);
	std::string displayText (Steinberg::Vst::ParamID id, float value) const;
	void closeFrame ();

	VST3EditorDelegate* delegate;
	std::unique_ptr<UIDescription> description;
	std::string templateName;
	CFrame* frame {nullptr};
	std::map<Steinberg::Vst::ParamID, ParameterBinding> bindings;
};

} // namespace VSTGUI
