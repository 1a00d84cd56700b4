// SPDX-License-Identifier: GPL-3.0-or-later
// What views and controllers may ask of the UI description that builds them.
#pragma once

#include "vstgui/lib/cfont.h"
#include "vstgui/lib/vstguibase.h"

namespace VSTGUI {

class IControlListener;
class IController;
class UIAttributes;

class IUIDescription
{
public:
	static constexpr UTF8StringPtr kCustomViewName = "custom-view-name";

	virtual ~IUIDescription () noexcept = default;

	/** A named font of the description or a standard one ("~ NormalFont"). */
	virtual const CFontDesc* getFont (UTF8StringPtr name) const = 0;
	/** A named colour, a standard one ("~ WhiteCColor") or "#rrggbb[aa]". */
	virtual bool getColor (UTF8StringPtr name, CColor& color) const = 0;
	/** The number of a control tag name; -1 when it has none. */
	virtual int32_t getTagForName (UTF8StringPtr name) const = 0;
	virtual IControlListener* getControlListener (UTF8StringPtr name) const = 0;
	virtual IController* getController () const = 0;
	/** The attributes of a template's root view, or nullptr. */
	virtual const UIAttributes* getViewAttributes (UTF8StringPtr name) const = 0;
};

} // namespace VSTGUI
