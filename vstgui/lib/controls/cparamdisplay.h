// SPDX-License-Identifier: GPL-3.0-or-later
// Shows a value as text over an optional background and frame.
#pragma once

#include "vstgui/lib/cdrawcontext.h"
#include "vstgui/lib/controls/ccontrol.h"

#include <functional>
#include <string>

namespace VSTGUI {

enum CParamDisplayStyle : int32_t
{
	kNoTextStyle = 1 << 3,
	kNoDrawStyle = 1 << 4,
	kRoundRectStyle = 1 << 5,
	kNoFrame = 1 << 6,
};

class CTextEdit;

class CParamDisplay : public CControl
{
public:
	using ValueToStringFunction2 = std::function<bool (float value, std::string& result, CParamDisplay* display)>;
	/** Takes a text the user typed; true when it was understood. */
	using TextInputFunction = std::function<bool (const std::string& text, CParamDisplay* display)>;

	explicit CParamDisplay (const CRect& size, int32_t style = 0);

	void setFont (const CFontDesc& desc);
	const CFontDesc& getFont () const { return font; }
	void setFontColor (const CColor& color);
	const CColor& getFontColor () const { return fontColor; }
	void setBackColor (const CColor& color);
	const CColor& getBackColor () const { return backColor; }
	void setFrameColor (const CColor& color);
	const CColor& getFrameColor () const { return frameColor; }
	void setFrameWidth (CCoord width) { frameWidth = width; }
	void setRoundRectRadius (CCoord radius) { roundRectRadius = radius; }
	void setHoriAlign (CHoriTxtAlign align) { horiAlign = align; }
	CHoriTxtAlign getHoriAlign () const { return horiAlign; }
	void setStyle (int32_t newStyle) { displayStyle = newStyle; }
	int32_t getStyle () const { return displayStyle; }
	void setPrecision (uint8_t digits) { precision = digits; }

	/** How the value becomes text; without one the value is printed with
	    the display's precision. */
	void setValueToStringFunction2 (ValueToStringFunction2&& function) { valueToString = std::move (function); }
	bool hasValueToStringFunction () const { return static_cast<bool> (valueToString); }
	/** The text the display shows for its present value. */
	virtual std::string getDisplayText ();

	/** With a text input function, a click opens a text field over the
	    display, starting with the display's text; what the user enters there
	    (changed, and confirmed with Enter) goes to the function. */
	void setTextInputFunction (TextInputFunction&& function) { textInput = std::move (function); }
	/** Opens a text field over the display starting with start; the text
	    entered with Enter (changed or not) goes to entered. False when a
	    field is open already or the display is in no frame. */
	bool openTextField (const std::string& start, TextInputFunction entered);
	/** The open text field, or nullptr. */
	CTextEdit* getTextEdit () const { return textEdit; }
	/** Closes the text field without taking its text. */
	void cancelTextEdit ();

	void draw (CDrawContext* context) override;
	CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override;
	bool removed (CView* parent) override;

protected:
	void drawBack (CDrawContext* context);
	void drawText (CDrawContext* context, const std::string& text);

private:
	CFontDesc font;
	CColor fontColor {kWhiteCColor};
	CColor backColor {kBlackCColor};
	CColor frameColor {kBlackCColor};
	CCoord frameWidth {1};
	CCoord roundRectRadius {6};
	CHoriTxtAlign horiAlign {kCenterText};
	int32_t displayStyle;
	uint8_t precision {2};
	ValueToStringFunction2 valueToString;
	TextInputFunction textInput;
	CTextEdit* textEdit {nullptr};
};

} // namespace VSTGUI
