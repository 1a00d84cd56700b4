// SPDX-License-Identifier: GPL-3.0-or-later
#include "vstgui/lib/controls/coptionmenu.h"

#include "vstgui/lib/cdrawcontext.h"
#include "vstgui/lib/cframe.h"

#include <algorithm>
#include <cmath>

namespace VSTGUI {

namespace {

constexpr CCoord kFrameMargin = 4;  // between the box and the frame's edge
constexpr CCoord kBoxPadding = 4;   // between the box's edge and its rows
constexpr CCoord kTextIndent = 18;  // room for the mark of the chosen entry
constexpr CCoord kArrowWidth = 14;  // the menu's open-me arrow
constexpr CCoord kAverageCharWidth = 0.62; // of the font size: the box's width is estimated before any drawing
constexpr int32_t kPreferredRows = 6; // fewer than these below the menu: the box moves up

CColor withAlpha (CColor color, uint8_t alpha)
{
	color.alpha = alpha;
	return color;
}

size_t characters (const std::string& utf8)
{
	return static_cast<size_t> (
	    std::count_if (utf8.begin (), utf8.end (), [] (char c) { return (static_cast<unsigned char> (c) & 0xc0) != 0x80; }));
}

} // namespace

//------------------------------------------------------------------------
COptionMenu::COptionMenu (const CRect& rect, IControlListener* owner, int32_t tag) : CParamDisplay (rect)
{
	setListener (owner);
	if (tag != -1)
		setTag (tag);
	setMin (0.f);
	setMax (0.f);
}

CMenuItem* COptionMenu::addEntry (const std::string& title, int32_t flags)
{
	entries.push_back (std::make_unique<CMenuItem> (title, flags));
	setMax (static_cast<float> (entries.size () - 1));
	return entries.back ().get ();
}

CMenuItem* COptionMenu::addSeparator () { return addEntry ({}, CMenuItem::kSeparator); }

void COptionMenu::removeAllEntry ()
{
	entries.clear ();
	setMax (0.f);
	bounceValue ();
}

CMenuItem* COptionMenu::getEntry (int32_t index) const
{
	return index >= 0 && index < getNbEntries () ? entries[static_cast<size_t> (index)].get () : nullptr;
}

int32_t COptionMenu::getCurrentIndex () const
{
	if (!std::isfinite (value))
		return -1;
	const auto index = static_cast<int32_t> (std::lround (value));
	return index < getNbEntries () ? index : -1;
}

void COptionMenu::setCurrent (int32_t index) { setValue (static_cast<float> (index)); }

bool COptionMenu::popup ()
{
	CFrame* frame = getFrame ();
	if (openList || !frame)
		return false;
	menuListeners.forEach ([this] (IOptionMenuListener* listener) { listener->onOptionMenuPrePopup (this); });
	if (entries.empty () || !isAttached ())
		return false;
	const CRect& frameSize = frame->getViewSize ();
	openList = new COptionMenuList (this, CRect (0, 0, frameSize.getWidth (), frameSize.getHeight ()));
	// Over everything else: the frame's last child, with the keys.
	COptionMenuList* list = openList;
	frame->addView (list);
	frame->setFocusView (list);
	return openList == list;
}

void COptionMenu::closePopup ()
{
	if (openList)
		openList->cancel ();
}

bool COptionMenu::chooseEntry (int32_t index)
{
	const CMenuItem* entry = getEntry (index);
	if (!entry || !entry->isEnabled ())
		return false;
	beginEdit ();
	setCurrent (index);
	valueChanged ();
	endEdit ();
	invalid ();
	return true;
}

std::string COptionMenu::getDisplayText ()
{
	if (hasValueToStringFunction ())
		return CParamDisplay::getDisplayText ();
	const CMenuItem* entry = getEntry (getCurrentIndex ());
	return entry ? entry->getTitle () : std::string ();
}

void COptionMenu::draw (CDrawContext* context)
{
	drawBack (context);
	const CRect& rect = getViewSize ();
	CRect textRect (rect.left + 8, rect.top, rect.right - kArrowWidth - 4, rect.bottom);
	context->setFont (getFont ());
	context->setFontColor (getFontColor ());
	context->drawString (getDisplayText (), textRect, getHoriAlign ());

	// A chevron pointing down: there is a list to open.
	const CPoint centre (rect.right - 4 - kArrowWidth / 2, rect.getCenter ().y);
	context->setFrameColor (getFontColor ());
	context->setLineWidth (1.5);
	context->setLineCap (kLineCapRound);
	context->drawLine (CPoint (centre.x - 4, centre.y - 2), CPoint (centre.x, centre.y + 2));
	context->drawLine (CPoint (centre.x, centre.y + 2), CPoint (centre.x + 4, centre.y - 2));
}

CMouseEventResult COptionMenu::onMouseDown (CPoint&, const CButtonState& buttons)
{
	if (!buttons.isLeftButton ())
		return kMouseEventNotHandled;
	popup ();
	return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

bool COptionMenu::removed (CView* parent)
{
	// The list lives in the frame; it must not outlive the menu it reports to.
	closePopup ();
	return CParamDisplay::removed (parent);
}

//------------------------------------------------------------------------
COptionMenuList::COptionMenuList (COptionMenu* owner, const CRect& frameSize) : CView (frameSize), menu (owner)
{
	const CRect anchor = menu->getFrameRect ();
	const CCoord fontSize = menu->getFont ().getSize ();
	rowHeight = std::ceil (fontSize * 1.7);
	const int32_t count = menu->getNbEntries ();

	// Below the menu if a fair part fits there, else as high as the frame allows.
	const CCoord below = frameSize.bottom - kFrameMargin - (anchor.bottom + 2) - 2 * kBoxPadding;
	const CCoord whole = frameSize.getHeight () - 2 * kFrameMargin - 2 * kBoxPadding;
	const auto rowsBelow = static_cast<int32_t> (std::max (0.0, std::floor (below / rowHeight)));
	const auto rowsInFrame = static_cast<int32_t> (std::max (1.0, std::floor (whole / rowHeight)));
	visibleRows = std::min (count, rowsBelow >= std::min (count, kPreferredRows) ? rowsBelow : rowsInFrame);

	// The rows around the present entry, complete before anything is measured.
	const int32_t current = menu->getCurrentIndex ();
	scrollTo (current >= visibleRows ? current - visibleRows + 1 : 0);

	size_t longest = 0;
	for (int32_t i = 0; i < count; ++i)
		longest = std::max (longest, characters (menu->getEntry (i)->getTitle ()));
	const CCoord wanted = static_cast<CCoord> (longest) * fontSize * kAverageCharWidth + kTextIndent + 12 + 2 * kBoxPadding;
	const CCoord width = std::min (std::max (anchor.getWidth (), wanted), frameSize.getWidth () - 2 * kFrameMargin);
	const CCoord height = visibleRows * rowHeight + 2 * kBoxPadding;
	const CCoord top = std::clamp (anchor.bottom + 2, kFrameMargin, frameSize.bottom - kFrameMargin - height);
	const CCoord left = std::clamp (anchor.left, kFrameMargin, frameSize.right - kFrameMargin - width);
	box = CRect (left, top, left + width, top + height);

	// The present entry first, else the first that can be chosen.
	const CMenuItem* entry = menu->getEntry (current);
	highlight (entry && entry->isEnabled () ? current : nextEnabled (0, 1));
}

int32_t COptionMenuList::entryAt (const CPoint& where) const
{
	if (!menu || where.x < box.left || where.x >= box.right || where.y < box.top + kBoxPadding ||
	    where.y >= box.bottom - kBoxPadding)
		return -1;
	const auto row = static_cast<int32_t> (std::floor ((where.y - box.top - kBoxPadding) / rowHeight));
	const int32_t index = firstVisible + row;
	return row < visibleRows && index < menu->getNbEntries () ? index : -1;
}

int32_t COptionMenuList::nextEnabled (int32_t index, int32_t direction) const
{
	for (; menu && index >= 0 && index < menu->getNbEntries (); index += direction)
		if (menu->getEntry (index)->isEnabled ())
			return index;
	return -1;
}

void COptionMenuList::scrollTo (int32_t first)
{
	const int32_t last = menu ? std::max (0, menu->getNbEntries () - visibleRows) : 0;
	first = std::clamp (first, 0, last);
	if (first == firstVisible)
		return;
	firstVisible = first;
	if (COptionMenu* owner = menu)
		owner->menuListeners.forEach ([&] (IOptionMenuListener* listener) {
			listener->onOptionMenuRowsShown (owner, firstVisible, visibleRows);
		});
	invalid ();
}

void COptionMenuList::highlight (int32_t index)
{
	if (index != highlighted)
	{
		highlighted = index;
		invalid ();
	}
	if (index >= 0 && index < firstVisible)
		scrollTo (index);
	else if (index >= firstVisible + visibleRows)
		scrollTo (index - visibleRows + 1);
}

void COptionMenuList::choose (int32_t index)
{
	const CMenuItem* entry = menu ? menu->getEntry (index) : nullptr;
	if (entry && entry->isEnabled ())
		finish (index);
}

void COptionMenuList::cancel () { finish (-1); }

void COptionMenuList::finish (int32_t chosen)
{
	if (finished)
		return;
	finished = true;
	remember (); // whole until the end of this call, whoever lets go of it
	COptionMenu* owner = menu;
	menu = nullptr;
	if (owner)
	{
		owner->remember ();
		owner->openList = nullptr;
	}
	if (CFrame* frame = getFrame (); frame && frame->getFocusView () == this)
		frame->setFocusView (nullptr);
	if (CView* parent = getParentView (); parent && parent->asViewContainer ())
		parent->asViewContainer ()->removeView (this);
	if (owner)
	{
		if (chosen >= 0)
			owner->chooseEntry (chosen);
		owner->menuListeners.forEach ([owner] (IOptionMenuListener* listener) { listener->onOptionMenuPostPopup (owner); });
		owner->invalid ();
		owner->forget ();
	}
	forget ();
}

bool COptionMenuList::removed (CView* parent)
{
	// Taken away by someone else (the editor closing): no choice.
	if (!finished)
	{
		finished = true;
		if (menu)
		{
			COptionMenu* owner = menu;
			menu = nullptr;
			owner->openList = nullptr;
			owner->menuListeners.forEach ([owner] (IOptionMenuListener* listener) { listener->onOptionMenuPostPopup (owner); });
		}
	}
	return CView::removed (parent);
}

void COptionMenuList::looseFocus ()
{
	CView::looseFocus ();
	cancel ();
}

CMouseEventResult COptionMenuList::onMouseDown (CPoint& where, const CButtonState& buttons)
{
	if (!box.pointInside (where))
	{
		// A click beside the list closes it, and goes no further.
		cancel ();
		return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
	}
	if (!buttons.isLeftButton ())
		return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
	const int32_t index = entryAt (where);
	highlight (nextEnabled (index, 1) == index ? index : -1);
	return kMouseEventHandled;
}

CMouseEventResult COptionMenuList::onMouseMoved (CPoint& where, const CButtonState&)
{
	const int32_t index = entryAt (where);
	highlight (index >= 0 && nextEnabled (index, 1) == index ? index : -1);
	return kMouseEventHandled;
}

CMouseEventResult COptionMenuList::onMouseUp (CPoint& where, const CButtonState&)
{
	// Released where it was pressed down on an entry: that one.
	const int32_t index = entryAt (where);
	if (index >= 0 && index == highlighted)
		choose (index);
	return kMouseEventHandled;
}

CMouseEventResult COptionMenuList::onMouseCancel ()
{
	highlight (-1);
	return kMouseEventHandled;
}

bool COptionMenuList::onWheel (const CPoint&, const CMouseWheelAxis& axis, const float& distance, const CButtonState&)
{
	if (axis != kMouseWheelAxisY || distance == 0.f)
		return true;
	scrollTo (firstVisible + (distance > 0.f ? -1 : 1));
	return true;
}

bool COptionMenuList::onKeyDown (const VstKeyCode& key)
{
	// Key commands with Control or Command stay the host's.
	if (!menu || (key.modifier & (MODIFIER_CONTROL | MODIFIER_COMMAND)))
		return false;
	const int32_t last = menu->getNbEntries () - 1;
	auto step = [this, last] (int32_t from, int32_t direction) {
		// Showing an entry's row may complete it: one that can no longer
		// be chosen is passed over.
		for (int32_t found = nextEnabled (std::clamp (from, 0, last), direction); found >= 0;
		     found = nextEnabled (found + direction, direction))
		{
			highlight (found);
			if (!menu || menu->getEntry (found)->isEnabled ())
				return;
		}
	};
	switch (key.virt)
	{
		case VKEY_ESCAPE: cancel (); return true;
		case VKEY_RETURN:
		case VKEY_ENTER: choose (highlighted); return true;
		case VKEY_UP: step (highlighted < 0 ? last : highlighted - 1, -1); return true;
		case VKEY_DOWN: step (highlighted + 1, 1); return true;
		case VKEY_PAGEUP: step (highlighted - visibleRows, -1); return true;
		case VKEY_PAGEDOWN: step (highlighted + visibleRows, 1); return true;
		case VKEY_HOME: step (0, 1); return true;
		case VKEY_END: step (last, -1); return true;
		default: break;
	}
	if (key.character == ' ')
	{
		choose (highlighted);
		return true;
	}
	// Other keys do nothing while the list is open.
	return true;
}

void COptionMenuList::draw (CDrawContext* context)
{
	if (!menu)
		return;
	CColor background = menu->getBackColor ();
	if (background.alpha == 0)
		background = CColor (30, 33, 38);
	background.alpha = 255;
	const CColor text = menu->getFontColor ();
	const CColor accent = menu->getFrameColor ().alpha > 0 ? menu->getFrameColor () : text;

	context->setFillColor (background);
	context->setFrameColor (accent);
	context->setLineWidth (1);
	CRect outline = box;
	outline.inset (0.5, 0.5);
	context->drawRect (outline, kDrawFilledAndStroked);

	context->setFont (menu->getFont ());
	const int32_t count = menu->getNbEntries ();
	for (int32_t row = 0; row < visibleRows && firstVisible + row < count; ++row)
	{
		const int32_t index = firstVisible + row;
		const CMenuItem& entry = *menu->getEntry (index);
		const CCoord top = box.top + kBoxPadding + row * rowHeight;
		const CRect rowRect (box.left + kBoxPadding, top, box.right - kBoxPadding - 6, top + rowHeight);
		if (entry.isSeparator ())
		{
			context->setFrameColor (withAlpha (text, 60));
			const CCoord y = std::floor (rowRect.getCenter ().y) + 0.5;
			context->drawLine (CPoint (rowRect.left + 4, y), CPoint (rowRect.right - 4, y));
			continue;
		}
		if (index == highlighted && entry.isEnabled ())
		{
			context->setFillColor (withAlpha (accent, 80));
			context->drawRect (rowRect, kDrawFilled);
		}
		if (entry.isChecked ())
		{
			context->setFillColor (accent);
			const CPoint centre (rowRect.left + kTextIndent / 2, rowRect.getCenter ().y);
			context->drawEllipse (CRect (centre.x - 3, centre.y - 3, centre.x + 3, centre.y + 3), kDrawFilled);
		}
		context->setFontColor (entry.isEnabled () ? text : withAlpha (text, entry.isTitle () ? 150 : 110));
		const CRect textRect (rowRect.left + (entry.isTitle () ? 4 : kTextIndent), rowRect.top, rowRect.right - 4,
		                      rowRect.bottom);
		context->drawString (entry.getTitle (), textRect, kLeftText);
	}

	// More entries than rows: where the shown ones lie in the list.
	if (count > visibleRows && visibleRows > 0)
	{
		const CCoord trackTop = box.top + kBoxPadding, trackHeight = box.getHeight () - 2 * kBoxPadding;
		const CCoord thumbTop = trackTop + trackHeight * firstVisible / count;
		const CCoord thumbHeight = std::max (8.0, trackHeight * visibleRows / count);
		context->setFillColor (withAlpha (text, 40));
		context->drawRect (CRect (box.right - kBoxPadding - 3, trackTop, box.right - kBoxPadding, trackTop + trackHeight),
		                   kDrawFilled);
		context->setFillColor (withAlpha (text, 140));
		context->drawRect (CRect (box.right - kBoxPadding - 3, thumbTop, box.right - kBoxPadding,
		                          std::min (trackTop + trackHeight, thumbTop + thumbHeight)),
		                   kDrawFilled);
	}
}

} // namespace VSTGUI
