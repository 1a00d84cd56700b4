// SPDX-License-Identifier: GPL-3.0-or-later
// Creates the view classes that UI descriptions name and applies their
// attributes.
#pragma once

#include "vstgui/lib/vstguibase.h"

#include <string>

namespace VSTGUI {

class CView;
class IUIDescription;
class UIAttributes;

/** A new view of the class named by the "class" attribute, with its
    attributes applied; nullptr for a class this layer does not know. */
CView* createViewOfClass (const UIAttributes& attributes, const IUIDescription* description);

/** Applies the attributes that the view's class understands. */
void applyViewAttributes (CView* view, const UIAttributes& attributes, const IUIDescription* description);

} // namespace VSTGUI
