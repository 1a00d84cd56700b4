// SPDX-License-Identifier: GPL-3.0-or-later
#include "vstgui/uidescription/uiviewfactory.h"

#include "vstgui/lib/controls/cbuttons.h"
#include "vstgui/lib/controls/cknob.h"
#include "vstgui/lib/controls/coptionmenu.h"
#include "vstgui/lib/controls/ctextlabel.h"
#include "vstgui/lib/cviewcontainer.h"
#include "vstgui/uidescription/iuidescription.h"
#include "vstgui/uidescription/uiattributes.h"

#include <cmath>

namespace VSTGUI {

namespace {

CRect viewRect (const UIAttributes& attributes)
{
	CPoint origin, size;
	attributes.getPointAttribute ("origin", origin);
	attributes.getPointAttribute ("size", size);
	return CRect (origin, size);
}

bool readColor (const UIAttributes& attributes, const char* name, const IUIDescription* description, CColor& color)
{
	const std::string* value = attributes.getAttributeValue (name);
	return value && description && description->getColor (value->c_str (), color);
}

const CFontDesc* readFont (const UIAttributes& attributes, const IUIDescription* description)
{
	const std::string* name = attributes.getAttributeValue ("font");
	return name && description ? description->getFont (name->c_str ()) : nullptr;
}

bool readFloat (const UIAttributes& attributes, const char* name, float& value)
{
	double number = 0;
	if (!attributes.getDoubleAttribute (name, number))
		return false;
	value = static_cast<float> (number);
	return true;
}

/** Sets or clears flag in flags when the boolean attribute is given. */
void readFlag (const UIAttributes& attributes, const char* name, int32_t flag, int32_t& flags)
{
	bool state = false;
	if (attributes.getBooleanAttribute (name, state))
		flags = state ? (flags | flag) : (flags & ~flag);
}

void applyKnob (CKnob& knob, const UIAttributes& attributes, const IUIDescription* description)
{
	constexpr double toRadians = M_PI / 180.;
	double number = 0;
	if (attributes.getDoubleAttribute ("angle-start", number))
		knob.setStartAngle (static_cast<float> (number * toRadians));
	if (attributes.getDoubleAttribute ("angle-range", number))
		knob.setRangeAngle (static_cast<float> (number * toRadians));
	if (attributes.getDoubleAttribute ("value-inset", number))
		knob.setInsetValue (number);
	if (attributes.getDoubleAttribute ("corona-inset", number))
		knob.setCoronaInset (number);
	if (attributes.getDoubleAttribute ("handle-line-width", number))
		knob.setHandleLineWidth (number);
	float factor = 0;
	if (readFloat (attributes, "zoom-factor", factor))
		knob.setZoomFactor (factor);
	CColor color;
	if (readColor (attributes, "corona-color", description, color))
		knob.setCoronaColor (color);
	if (readColor (attributes, "handle-color", description, color))
		knob.setColorHandle (color);
	if (readColor (attributes, "handle-shadow-color", description, color))
		knob.setColorShadowHandle (color);
	int32_t style = knob.getDrawStyle ();
	readFlag (attributes, "circle-drawing", CKnob::kHandleCircleDrawing, style);
	readFlag (attributes, "corona-drawing", CKnob::kCoronaDrawing, style);
	readFlag (attributes, "corona-from-center", CKnob::kCoronaFromCenter, style);
	readFlag (attributes, "corona-inverted", CKnob::kCoronaInverted, style);
	readFlag (attributes, "corona-outline", CKnob::kCoronaOutline, style);
	readFlag (attributes, "corona-line-cap-butt", CKnob::kCoronaLineCapButt, style);
	readFlag (attributes, "skip-handle-drawing", CKnob::kSkipHandleDrawing, style);
	knob.setDrawStyle (style);
}

void applyParamDisplay (CParamDisplay& display, const UIAttributes& attributes, const IUIDescription* description)
{
	if (const CFontDesc* font = readFont (attributes, description))
		display.setFont (*font);
	CColor color;
	if (readColor (attributes, "font-color", description, color))
		display.setFontColor (color);
	if (readColor (attributes, "back-color", description, color))
		display.setBackColor (color);
	if (readColor (attributes, "frame-color", description, color))
		display.setFrameColor (color);
	double number = 0;
	if (attributes.getDoubleAttribute ("frame-width", number))
		display.setFrameWidth (number);
	if (attributes.getDoubleAttribute ("round-rect-radius", number))
		display.setRoundRectRadius (number);
	int32_t precision = 0;
	if (attributes.getIntegerAttribute ("value-precision", precision) && precision >= 0 && precision < 16)
		display.setPrecision (static_cast<uint8_t> (precision));
	if (const std::string* align = attributes.getAttributeValue ("text-alignment"))
		display.setHoriAlign (*align == "left" ? kLeftText : *align == "right" ? kRightText : kCenterText);
	int32_t style = display.getStyle ();
	readFlag (attributes, "style-no-frame", kNoFrame, style);
	readFlag (attributes, "style-no-draw", kNoDrawStyle, style);
	readFlag (attributes, "style-no-text", kNoTextStyle, style);
	readFlag (attributes, "style-round-rect", kRoundRectStyle, style);
	display.setStyle (style);
}

void applyTextButton (CTextButton& button, const UIAttributes& attributes, const IUIDescription* description)
{
	if (const std::string* title = attributes.getAttributeValue ("title"))
		button.setTitle (*title);
	if (const CFontDesc* font = readFont (attributes, description))
		button.setFont (*font);
	CColor color;
	if (readColor (attributes, "text-color", description, color))
		button.setTextColor (color);
	if (readColor (attributes, "frame-color", description, color))
		button.setFrameColor (color);
	double number = 0;
	if (attributes.getDoubleAttribute ("round-radius", number))
		button.setRoundRadius (number);
}

void applyControl (CControl& control, const UIAttributes& attributes)
{
	float number = 0;
	if (readFloat (attributes, "min-value", number))
		control.setMin (number);
	if (readFloat (attributes, "max-value", number))
		control.setMax (number);
	if (readFloat (attributes, "default-value", number))
		control.setDefaultValue (number);
	if (readFloat (attributes, "wheel-inc-value", number))
		control.setWheelInc (number);
}

} // namespace

void applyViewAttributes (CView* view, const UIAttributes& attributes, const IUIDescription* description)
{
	if (attributes.hasAttribute ("origin") || attributes.hasAttribute ("size"))
		view->setViewSize (viewRect (attributes), false);
	bool state = false;
	if (attributes.getBooleanAttribute ("transparent", state))
		view->setTransparency (state);
	if (attributes.getBooleanAttribute ("mouse-enabled", state))
		view->setMouseEnabled (state);

	if (CViewContainer* container = view->asViewContainer ())
	{
		CColor color;
		if (readColor (attributes, "background-color", description, color))
			container->setBackgroundColor (color);
	}
	if (auto control = dynamic_cast<CControl*> (view))
		applyControl (*control, attributes);
	if (auto knob = dynamic_cast<CKnob*> (view))
		applyKnob (*knob, attributes, description);
	if (auto display = dynamic_cast<CParamDisplay*> (view))
		applyParamDisplay (*display, attributes, description);
	if (auto button = dynamic_cast<CTextButton*> (view))
		applyTextButton (*button, attributes, description);
	if (auto label = dynamic_cast<CTextLabel*> (view))
	{
		if (const std::string* title = attributes.getAttributeValue ("title"))
			label->setText (*title);
	}
}

CView* createViewOfClass (const UIAttributes& attributes, const IUIDescription* description)
{
	const std::string* className = attributes.getAttributeValue ("class");
	if (!className)
		return nullptr;
	const CRect rect = viewRect (attributes);
	CView* view = nullptr;
	if (*className == "CViewContainer")
		view = new CViewContainer (rect);
	else if (*className == "CView")
		view = new CView (rect);
	else if (*className == "CKnob")
		view = new CKnob (rect);
	else if (*className == "COnOffButton")
		view = new COnOffButton (rect);
	else if (*className == "CParamDisplay")
		view = new CParamDisplay (rect);
	else if (*className == "CTextLabel")
		view = new CTextLabel (rect);
	else if (*className == "COptionMenu")
		view = new COptionMenu (rect);
	else if (*className == "CTextButton")
		view = new CTextButton (rect);
	if (view)
		applyViewAttributes (view, attributes, description);
	return view;
}

} // namespace VSTGUI
