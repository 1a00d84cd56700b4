// SPDX-License-Identifier: GPL-3.0-or-later
// A VST 3 plug-in view built from a UI description file and a template name.
// Controls whose tag names a parameter of the edit controller edit that
// parameter; the controller, as the editor's delegate, may take part. The
// view follows the host's scale factor, asks to resize in the template's
// aspect ratio but draws centred at whatever size the host gives, takes the
// keys the host passes on (and after a click the keyboard itself, see
// CFrame::setFocusView), and shows each parameter's range as a tooltip.
#pragma once

#include "vstgui/lib/cframe.h"
#include "vstgui/lib/dispatchlist.h"
#include "vstgui/uidescription/icontroller.h"

#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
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

/** Told on every tick of an editor's timer while registered with it: a
    sub-controller that watches something outside its views. */
class IEditorIdleListener
{
public:
	virtual ~IEditorIdleListener () noexcept = default;
	virtual void onEditorIdle () = 0;
	/** The editor's views are gone and it tells no more: a listener that
	    outlives them must not reach the editor any more. */
	virtual void onEditorClosed () = 0;
};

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
                   public Steinberg::IPlugViewContentScaleSupport,
                   public VSTGUIEditorInterface,
                   public IController,
                   public ViewListenerAdapter
{
public:
	/** The largest template, in either direction, and the largest view. */
	static constexpr double kMaxSize = 8192;
	/** The host's scale factors that the view follows; others are clamped. */
	static constexpr double kMinContentScale = 1;
	static constexpr double kMaxContentScale = 3;
	/** How far the user may enlarge the view: up to this many times its
	    template's size at the host's scale factor. */
	static constexpr double kMaxZoom = 3;

	/** uiDescriptionFile: a path, or a file name in the resource folder. */
	VST3Editor (Steinberg::Vst::EditController* controller, UTF8StringPtr templateName,
	            UTF8StringPtr uiDescriptionFile);
	~VST3Editor () override;

	/** Whether the description gives a view to show: the template exists,
	    its views can be built and its size is 1 to kMaxSize either way. A
	    view without one refuses to attach. */
	bool hasUsableDescription () const { return templateSize.x > 0; }

	//--- IPlugView (main thread)
	Steinberg::tresult PLUGIN_API isPlatformTypeSupported (Steinberg::FIDString type) override;
	Steinberg::tresult PLUGIN_API attached (void* parent, Steinberg::FIDString type) override;
	Steinberg::tresult PLUGIN_API removed () override;
	/** The host's new size for the view, whatever checkSizeConstraint said:
	    the views are drawn as large as fits, centred, the rest of the window
	    in their background colour. */
	Steinberg::tresult PLUGIN_API onSize (Steinberg::ViewRect* newSize) override;
	Steinberg::tresult PLUGIN_API canResize () override { return Steinberg::kResultTrue; }
	/** The nearest size in the template's aspect ratio, 1 to kMaxZoom times
	    the template's size at the host's scale factor. */
	Steinberg::tresult PLUGIN_API checkSizeConstraint (Steinberg::ViewRect* rect) override;
	/** Keys the host passes on: to the text field being typed into, else the
	    control under the mouse. */
	Steinberg::tresult PLUGIN_API onKeyDown (Steinberg::char16 key, Steinberg::int16 keyCode,
	                                         Steinberg::int16 modifiers) override;

	//--- IPlugViewContentScaleSupport (main thread)
	/** The host's scale factor: the view asks the host for a size that
	    much larger (keeping any zoom of the user) and draws at it. */
	Steinberg::tresult PLUGIN_API setContentScaleFactor (ScaleFactor factor) override;

	CFrame* getFrame () const { return frame; }

	/** What the pointer resting on a parameter's knob or value shows: its
	    title, range and a value to type, e.g. "LPCut: 500 Hz – 16 kHz.
	    Click the value to type, e.g. 8k". */
	std::string tooltipText (Steinberg::Vst::ParamID id) const;

	//--- VSTGUIEditorInterface
	int32_t getKnobMode () const override;
	/** Timer tick: host-side parameter changes reach the controls, then the
	    idle listeners are told. */
	void doIdleStuff () override;
	/** A listener stays registered until it is removed or the editor ends. */
	void addIdleListener (IEditorIdleListener* listener) { idleListeners.add (listener); }
	void removeIdleListener (IEditorIdleListener* listener) { idleListeners.remove (listener); }

	//--- IController, for the description's top part
	void valueChanged (CControl* control) override;
	void controlBeginEdit (CControl* control) override;
	void controlEndEdit (CControl* control) override;
	CView* createView (const UIAttributes& attributes, const IUIDescription* description) override;
	CView* verifyView (CView* view, const UIAttributes& attributes, const IUIDescription* description) override;
	IController* createSubController (UTF8StringPtr name, const IUIDescription* description) override;

	//--- IViewListener, for bound controls
	void viewWillDelete (CView* view) override;

	OBJ_METHODS (VST3Editor, EditorView)
	DEFINE_INTERFACES
		DEF_INTERFACE (Steinberg::IPlugViewContentScaleSupport)
	END_DEFINE_INTERFACES (EditorView)
	REFCOUNT_METHODS (EditorView)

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
	/** A typed value: the parameter's own conversion, then one edit gesture. */
	bool enterText (Steinberg::Vst::ParamID id, const std::string& text);
	void closeFrame ();

	double minScale () const;
	double maxScale () const;
	Steinberg::ViewRect rectAt (double newScale) const;

	VST3EditorDelegate* delegate;
	std::unique_ptr<UIDescription> description;
	std::string templateName;
	CPoint templateSize; // zero without a usable description
	double contentScale {1}; // the host's
	double scale {1};        // device pixels per unit of the template: the host's times the user's zoom
	CFrame* frame {nullptr};
	std::map<Steinberg::Vst::ParamID, ParameterBinding> bindings;
	DispatchList<IEditorIdleListener> idleListeners;
};

} // namespace VSTGUI
