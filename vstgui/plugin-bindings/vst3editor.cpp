// SPDX-License-Identifier: GPL-3.0-or-later
#include "vstgui/plugin-bindings/vst3editor.h"

#include "vstgui/lib/controls/cparamdisplay.h"
#include "vstgui/lib/controls/ctextlabel.h"
#include "vstgui/lib/vstguiinit.h"
#include "vstgui/uidescription/uiattributes.h"
#include "vstgui/uidescription/uidescription.h"

#include "base/source/fstring.h"
#include "public.sdk/source/main/moduleinit.h"
#include "pluginterfaces/gui/iplugview.h"

#include <cmath>
#include <algorithm>
#include <cstring>

namespace VSTGUI {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The UI layer learns the module's handle and resource folder when the host
// enters the module.
ModuleInitializer initVSTGUI ([] {
	init (moduleHandle);
	setResourceBasePath (getModuleResourcePath ());
});
ModuleTerminator exitVSTGUI ([] { VSTGUI::exit (); });

std::string toUtf8 (const TChar* text)
{
	String converted (text);
	converted.toMultiByte (kCP_Utf8);
	return converted.text8 () ? converted.text8 () : "";
}

} // namespace

VST3Editor::VST3Editor (EditController* editController, UTF8StringPtr name, UTF8StringPtr uiDescriptionFile)
: EditorView (editController), delegate (dynamic_cast<VST3EditorDelegate*> (editController)),
  templateName (name ? name : "")
{
	std::string path = uiDescriptionFile ? uiDescriptionFile : "";
	if (!path.empty () && path.front () != '/')
		path = getResourceBasePath () + path;
	description = std::make_unique<UIDescription> (path);
	// The template's size is the view's, fixed; no template leaves it empty
	// and the view refuses to attach.
	if (description->parse ())
	{
		if (const UIAttributes* attributes = description->getViewAttributes (templateName.c_str ()))
		{
			CPoint size;
			if (attributes->getPointAttribute ("size", size) && size.x >= 1 && size.y >= 1)
				rect = ViewRect (0, 0, static_cast<int32> (std::lround (size.x)),
				                 static_cast<int32> (std::lround (size.y)));
		}
	}
}

VST3Editor::~VST3Editor () { closeFrame (); }

tresult PLUGIN_API VST3Editor::isPlatformTypeSupported (FIDString type)
{
	return type && std::strcmp (type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API VST3Editor::attached (void* parent, FIDString type)
{
	if (frame || !parent || isPlatformTypeSupported (type) != kResultTrue || rect.getWidth () < 1)
		return kResultFalse;
	// Everything the editor does later runs from the host's run loop.
	FUnknownPtr<Linux::IRunLoop> runLoop (plugFrame);
	if (!runLoop)
		return kResultFalse;
	CView* root = description->createView (templateName.c_str (), this);
	if (!root)
		return kResultFalse;
	frame = new CFrame (CRect (0, 0, rect.getWidth (), rect.getHeight ()), this);
	frame->addView (root);
	if (!frame->open (parent, PlatformType::kX11EmbedWindowID, runLoop))
	{
		closeFrame ();
		return kResultFalse;
	}
	EditorView::attached (parent, type);
	if (delegate)
		delegate->didOpen (this);
	return kResultTrue;
}

tresult PLUGIN_API VST3Editor::removed ()
{
	if (!frame)
		return kResultFalse;
	if (delegate)
		delegate->willClose (this);
	closeFrame ();
	return EditorView::removed ();
}

void VST3Editor::closeFrame ()
{
	if (!frame)
		return;
	CFrame* closing = frame;
	frame = nullptr;
	closing->close ();
	bindings.clear ();
}

tresult PLUGIN_API VST3Editor::onSize (ViewRect* newSize)
{
	if (!newSize || newSize->getWidth () != rect.getWidth () || newSize->getHeight () != rect.getHeight ())
		return kResultFalse;
	rect = *newSize;
	return kResultTrue;
}

tresult PLUGIN_API VST3Editor::checkSizeConstraint (ViewRect* newSize)
{
	if (!newSize)
		return kInvalidArgument;
	newSize->right = newSize->left + rect.getWidth ();
	newSize->bottom = newSize->top + rect.getHeight ();
	return kResultTrue;
}

int32_t VST3Editor::getKnobMode () const { return EditController::getHostKnobMode (); }

CView* VST3Editor::createView (const UIAttributes& attributes, const IUIDescription* uiDescription)
{
	const std::string* name = attributes.getAttributeValue (IUIDescription::kCustomViewName);
	if (!name || !delegate)
		return nullptr;
	return delegate->createCustomView (name->c_str (), attributes, uiDescription, this);
}

CView* VST3Editor::verifyView (CView* view, const UIAttributes& attributes, const IUIDescription* uiDescription)
{
	if (auto control = dynamic_cast<CControl*> (view))
		bindControl (control);
	return delegate ? delegate->verifyView (view, attributes, uiDescription, this) : view;
}

IController* VST3Editor::createSubController (UTF8StringPtr name, const IUIDescription* uiDescription)
{
	return delegate ? delegate->createSubController (name, uiDescription, this) : nullptr;
}

void VST3Editor::bindControl (CControl* control)
{
	if (control->getTag () < 0)
		return;
	const auto id = static_cast<ParamID> (control->getTag ());
	Parameter* parameter = controller->getParameterObject (id);
	if (!parameter)
		return;
	auto inserted = bindings.emplace (id, ParameterBinding {});
	ParameterBinding& binding = inserted.first->second;
	if (inserted.second)
	{
		binding.value = controller->getParamNormalized (id);
		binding.isPrivate = delegate && delegate->isPrivateParameter (id);
	}
	binding.controls.push_back (control);

	// Controls work in normalized values, the parameter's own.
	control->setMin (0.f);
	control->setMax (1.f);
	control->setDefaultValue (static_cast<float> (parameter->getInfo ().defaultNormalizedValue));
	control->setValueNormalized (static_cast<float> (binding.value));
	if (auto display = dynamic_cast<CParamDisplay*> (control); display && !dynamic_cast<CTextLabel*> (control))
		display->setValueToStringFunction2 ([this, id] (float value, std::string& result, CParamDisplay*) {
			result = displayText (id, value);
			return true;
		});
	control->registerViewListener (this);
}

std::string VST3Editor::displayText (ParamID id, float value) const
{
	String128 text {};
	controller->getParamStringByValue (id, value, text);
	std::string result = toUtf8 (text);
	if (Parameter* parameter = controller->getParameterObject (id))
	{
		const std::string units = toUtf8 (parameter->getInfo ().units);
		if (!units.empty () && !result.empty ())
			result += " " + units;
	}
	return result;
}

VST3Editor::ParameterBinding* VST3Editor::findBinding (const CControl* control)
{
	if (control->getTag () < 0)
		return nullptr;
	auto it = bindings.find (static_cast<ParamID> (control->getTag ()));
	if (it == bindings.end ())
		return nullptr;
	for (const CControl* bound : it->second.controls)
		if (bound == control)
			return &it->second;
	return nullptr;
}

void VST3Editor::showValue (ParameterBinding& binding, const CControl* except)
{
	for (CControl* control : binding.controls)
	{
		if (control == except || control->isEditing ())
			continue;
		control->setValueNormalized (static_cast<float> (binding.value));
		control->invalid ();
	}
}

void VST3Editor::valueChanged (CControl* control)
{
	ParameterBinding* binding = findBinding (control);
	if (!binding)
		return;
	const auto id = static_cast<ParamID> (control->getTag ());
	if (controller->setParamNormalized (id, control->getValueNormalized ()) == kResultTrue && !binding->isPrivate)
		controller->performEdit (id, controller->getParamNormalized (id));
	binding->value = controller->getParamNormalized (id);
	showValue (*binding, control);
}

void VST3Editor::controlBeginEdit (CControl* control)
{
	ParameterBinding* binding = findBinding (control);
	if (binding && !binding->isPrivate)
		controller->beginEdit (static_cast<ParamID> (control->getTag ()));
}

void VST3Editor::controlEndEdit (CControl* control)
{
	ParameterBinding* binding = findBinding (control);
	if (binding && !binding->isPrivate)
		controller->endEdit (static_cast<ParamID> (control->getTag ()));
}

void VST3Editor::doIdleStuff ()
{
	for (auto& [id, binding] : bindings)
	{
		const ParamValue value = controller->getParamNormalized (id);
		if (value != binding.value)
		{
			binding.value = value;
			showValue (binding, nullptr);
		}
	}
}

void VST3Editor::viewWillDelete (CView* view)
{
	for (auto& entry : bindings)
	{
		auto& controls = entry.second.controls;
		controls.erase (std::remove (controls.begin (), controls.end (), view), controls.end ());
	}
}

} // namespace VSTGUI
