// SPDX-License-Identifier: GPL-3.0-or-later
#include "vstgui/plugin-bindings/vst3editor.h"

#include "vstgui/lib/controls/cknob.h"
#include "vstgui/lib/controls/cparamdisplay.h"
#include "vstgui/lib/controls/ctextlabel.h"
#include "vstgui/lib/vstguiinit.h"
#include "vstgui/uidescription/uiattributes.h"
#include "vstgui/uidescription/uidescription.h"

#include "base/source/fstring.h"
#include "public.sdk/source/main/moduleinit.h"
#include "pluginterfaces/gui/iplugview.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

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
	if (!path.empty () && std::filesystem::u8path (path).is_relative ())
		path = getResourceBasePath () + path;
	description = std::make_unique<UIDescription> (path);
	if (!description->parse ())
		return;
	const UIAttributes* attributes = description->getViewAttributes (templateName.c_str ());
	CPoint size;
	if (!attributes || !attributes->getPointAttribute ("size", size) || !(size.x >= 1 && size.x <= kMaxSize) ||
	    !(size.y >= 1 && size.y <= kMaxSize))
		return;
	// Built once without a controller: a template whose root cannot be made
	// gives no view to show.
	CView* probe = description->createView (templateName.c_str (), nullptr);
	if (!probe)
		return;
	probe->forget ();
	templateSize = size;
	rect = rectAt (scale);
}

VST3Editor::~VST3Editor () { closeFrame (); }

namespace {

std::optional<PlatformType> platformTypeOf (FIDString type)
{
	if (type && std::strcmp (type, kPlatformTypeX11EmbedWindowID) == 0)
		return PlatformType::kX11EmbedWindowID;
	if (type && std::strcmp (type, kPlatformTypeHWND) == 0)
		return PlatformType::kHWND;
	return {};
}

} // namespace

tresult PLUGIN_API VST3Editor::isPlatformTypeSupported (FIDString type)
{
	const auto platformType = platformTypeOf (type);
	return platformType && VSTGUI::isPlatformTypeSupported (*platformType) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API VST3Editor::attached (void* parent, FIDString type)
{
	if (frame || !parent || isPlatformTypeSupported (type) != kResultTrue || !hasUsableDescription ())
		return kResultFalse;
	CView* root = description->createView (templateName.c_str (), this);
	if (!root)
		return kResultFalse;
	frame = new CFrame (CRect (0, 0, templateSize.x, templateSize.y), this);
	// The margins of a window off the template's aspect ratio look like the editor's own.
	if (CViewContainer* container = root->asViewContainer ())
		frame->setBackgroundColor (container->getBackgroundColor ());
	frame->setScaleFactor (scale);
	frame->setWindowSize (CPoint (rect.getWidth (), rect.getHeight ()));
	frame->addView (root);
	// The platform asks the host's frame for what it needs (on Linux the run loop).
	if (!frame->open (parent, *platformTypeOf (type), plugFrame))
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
	// Gestures still open end here, while the bindings that send them exist.
	closing->close ();
	bindings.clear ();
	idleListeners.forEach ([this] (IEditorIdleListener* listener) {
		idleListeners.remove (listener);
		listener->onEditorClosed ();
	});
}

double VST3Editor::maxScale () const
{
	const double largest = std::min (kMaxSize / templateSize.x, kMaxSize / templateSize.y);
	return std::min (contentScale * kMaxZoom, largest);
}

double VST3Editor::minScale () const { return std::min (contentScale, maxScale ()); }

ViewRect VST3Editor::rectAt (double newScale) const
{
	return ViewRect (rect.left, rect.top, rect.left + static_cast<int32> (std::lround (templateSize.x * newScale)),
	                 rect.top + static_cast<int32> (std::lround (templateSize.y * newScale)));
}

tresult PLUGIN_API VST3Editor::onSize (ViewRect* newSize)
{
	if (!newSize || newSize->getWidth () < 1 || newSize->getHeight () < 1 || !hasUsableDescription ())
		return kResultFalse;
	rect = *newSize;
	// As large as fits, whatever the constraints said (hosts such as Ardour
	// resize without asking): a size off the aspect ratio leaves margins
	// around the centred views, and a host that keeps the window smaller
	// than asked gets all of it, smaller.
	const double fits = std::min (rect.getWidth () / templateSize.x, rect.getHeight () / templateSize.y);
	scale = std::min (fits, std::min (kMaxSize / templateSize.x, kMaxSize / templateSize.y));
	if (frame)
	{
		frame->setScaleFactor (scale);
		frame->setWindowSize (CPoint (rect.getWidth (), rect.getHeight ()));
	}
	return kResultTrue;
}

tresult PLUGIN_API VST3Editor::checkSizeConstraint (ViewRect* newSize)
{
	if (!newSize)
		return kInvalidArgument;
	if (!hasUsableDescription ())
		return kResultFalse;
	// The side that was dragged further decides.
	const double byWidth = newSize->getWidth () / templateSize.x;
	const double byHeight = newSize->getHeight () / templateSize.y;
	const double wanted = std::fabs (byWidth - scale) >= std::fabs (byHeight - scale) ? byWidth : byHeight;
	const ViewRect sized = rectAt (std::clamp (wanted, minScale (), maxScale ()));
	newSize->right = static_cast<int32> (std::min<int64> (int64 (newSize->left) + sized.getWidth (), INT32_MAX));
	newSize->bottom = static_cast<int32> (std::min<int64> (int64 (newSize->top) + sized.getHeight (), INT32_MAX));
	return kResultTrue;
}

tresult PLUGIN_API VST3Editor::setContentScaleFactor (ScaleFactor factor)
{
	if (!std::isfinite (factor) || factor <= 0 || !hasUsableDescription ())
		return kResultFalse;
	const double zoom = scale / contentScale;
	contentScale = std::clamp (static_cast<double> (factor), kMinContentScale, kMaxContentScale);
	const double newScale = std::clamp (contentScale * zoom, minScale (), maxScale ());
	ViewRect newRect = rectAt (newScale);
	if (frame && plugFrame)
	{
		// The host resizes its window and then calls onSize, perhaps within this call.
		plugFrame->resizeView (this, &newRect);
		return kResultTrue;
	}
	rect = newRect;
	scale = newScale;
	return kResultTrue;
}

tresult PLUGIN_API VST3Editor::onKeyDown (char16 key, int16 keyCode, int16 modifiers)
{
	if (!frame)
		return kResultFalse;
	// The VST 3 virtual key codes and modifiers have the layer's numbers.
	VstKeyCode code;
	if (keyCode == VKEY_SPACE)
		code.character = ' ';
	else if (keyCode > 0 && keyCode <= VKEY_DELETE)
		code.virt = static_cast<uint8_t> (keyCode);
	else
		code.character = key;
	code.modifier = static_cast<uint8_t> (modifiers & (MODIFIER_SHIFT | MODIFIER_ALTERNATE | MODIFIER_COMMAND |
	                                                   MODIFIER_CONTROL));
	if (!code.virt && !code.character)
		return kResultFalse;
	return frame->onKeyDown (code) ? kResultTrue : kResultFalse;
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
	const bool isDisplay = dynamic_cast<CParamDisplay*> (control) && !dynamic_cast<CTextLabel*> (control);
	if ((isDisplay || dynamic_cast<CKnob*> (control)) && parameter->getInfo ().stepCount == 0)
		control->setTooltipText (tooltipText (id));
	// A value display shows the parameter's text and takes a typed one.
	if (auto display = dynamic_cast<CParamDisplay*> (control); display && !dynamic_cast<CTextLabel*> (control))
	{
		display->setValueToStringFunction2 ([this, id] (float value, std::string& result, CParamDisplay*) {
			result = displayText (id, value);
			return true;
		});
		display->setTextInputFunction (
		    [this, id] (const std::string& text, CParamDisplay*) { return enterText (id, text); });
	}
	control->registerViewListener (this);
}

bool VST3Editor::enterText (ParamID id, const std::string& text)
{
	auto it = bindings.find (id);
	if (it == bindings.end ())
		return false;
	String converted (text.c_str ());
	converted.toWideString (kCP_Utf8);
	String128 typed {};
	if (converted.text16 ())
		strncpy16 (typed, converted.text16 (), 127);
	ParamValue normalized = 0;
	if (controller->getParamValueByString (id, typed, normalized) != kResultOk)
		return false;
	ParameterBinding& binding = it->second;
	if (!binding.isPrivate)
		controller->beginEdit (id);
	controller->setParamNormalized (id, normalized);
	if (!binding.isPrivate)
	{
		controller->performEdit (id, controller->getParamNormalized (id));
		controller->endEdit (id);
	}
	binding.value = controller->getParamNormalized (id);
	showValue (binding, nullptr);
	return true;
}

namespace {

/** A plain value as people write it: "%g", kilohertz from 1000 Hz on
    ("16 kHz", or "16k" in short). */
std::string writtenValue (double plain, const std::string& units, bool shorthand)
{
	char number[32];
	if (units == "Hz" && std::fabs (plain) >= 1000)
	{
		std::snprintf (number, sizeof (number), "%g", plain / 1000);
		return std::string (number) + (shorthand ? "k" : " kHz");
	}
	std::snprintf (number, sizeof (number), "%g", plain);
	return units.empty () ? number : std::string (number) + " " + units;
}

} // namespace

std::string VST3Editor::tooltipText (ParamID id) const
{
	Parameter* parameter = controller->getParameterObject (id);
	if (!parameter)
		return {};
	const ParameterInfo& info = parameter->getInfo ();
	const std::string units = toUtf8 (info.units);
	auto written = [&] (ParamValue normalized, bool shorthand) {
		return writtenValue (parameter->toPlain (normalized), units, shorthand);
	};
	// The default makes the example: a value the parameter takes as typed.
	return toUtf8 (info.title) + ": " + written (0, false) + " \u2013 " + written (1, false) +
	       ". Click the value to type, e.g. " + written (info.defaultNormalizedValue, true);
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
	idleListeners.forEach ([] (IEditorIdleListener* listener) { listener->onEditorIdle (); });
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
