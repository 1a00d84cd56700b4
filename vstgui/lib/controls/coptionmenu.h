// SPDX-License-Identifier: GPL-3.0-or-later
// A display of the chosen entry of a list. A click opens the list over the
// editor, drawn by the UI layer itself as a view of the frame (no window of
// the platform's), where the mouse or the keys choose an entry; the choice
// is the control's value (the entry's index), sent as one edit.
#pragma once

#include "vstgui/lib/controls/cparamdisplay.h"

#include <memory>
#include <string>
#include <vector>

namespace VSTGUI {

class COptionMenu;
class COptionMenuList;

class CMenuItem
{
public:
	enum Flags : int32_t
	{
		kNoFlags = 0,
		kDisabled = 1 << 0,  // shown, not chosen
		kTitle = 1 << 1,     // a heading for the entries below it
		kChecked = 1 << 2,   // marked as the present one
		kSeparator = 1 << 3, // a line between groups
	};

	explicit CMenuItem (std::string title, int32_t flags = kNoFlags) : text (std::move (title)), itemFlags (flags) {}

	const std::string& getTitle () const { return text; }
	void setTitle (std::string title) { text = std::move (title); }
	int32_t getFlags () const { return itemFlags; }
	void setFlags (int32_t flags) { itemFlags = flags; }
	/** Whether the user can choose it: not disabled, no heading, no line. */
	bool isEnabled () const { return !(itemFlags & (kDisabled | kTitle | kSeparator)); }
	bool isTitle () const { return (itemFlags & kTitle) != 0; }
	bool isSeparator () const { return (itemFlags & kSeparator) != 0; }
	bool isChecked () const { return (itemFlags & kChecked) != 0; }
	void setChecked (bool state) { itemFlags = state ? (itemFlags | kChecked) : (itemFlags & ~kChecked); }

private:
	std::string text;
	int32_t itemFlags;
};

/** Told when a menu's list opens and closes. */
class IOptionMenuListener
{
public:
	virtual ~IOptionMenuListener () noexcept = default;
	/** The list is about to open: the moment to fill it. */
	virtual void onOptionMenuPrePopup (COptionMenu* menu) = 0;
	/** The list has closed, after the choice if there was one. */
	virtual void onOptionMenuPostPopup (COptionMenu* menu) = 0;
	/** The open list is about to show count entries from first on: the
	    moment to complete them (titles and flags; not their number), for a
	    list whose entries cost something to know. */
	virtual void onOptionMenuRowsShown (COptionMenu* /*menu*/, int32_t /*first*/, int32_t /*count*/) {}
};

class COptionMenu : public CParamDisplay
{
public:
	explicit COptionMenu (const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1);

	//--- entries; the value is the chosen one's index
	CMenuItem* addEntry (const std::string& title, int32_t flags = CMenuItem::kNoFlags);
	CMenuItem* addSeparator ();
	void removeAllEntry ();
	int32_t getNbEntries () const { return static_cast<int32_t> (entries.size ()); }
	CMenuItem* getEntry (int32_t index) const;
	int32_t getCurrentIndex () const;
	void setCurrent (int32_t index);

	void registerOptionMenuListener (IOptionMenuListener* listener) { menuListeners.add (listener); }
	void unregisterOptionMenuListener (IOptionMenuListener* listener) { menuListeners.remove (listener); }

	/** Opens the list in the frame, below the menu, with the keys; false
	    without a frame, with the list open already, or when it is empty. */
	bool popup ();
	/** The open list, or nullptr. */
	COptionMenuList* getOpenList () const { return openList; }
	/** Closes the list without a choice. */
	void closePopup ();
	/** Chooses an entry as the user does (one gesture); false for one that
	    cannot be chosen. */
	bool chooseEntry (int32_t index);

	/** The text function's text if there is one, else the chosen entry's title. */
	std::string getDisplayText () override;
	void draw (CDrawContext* context) override;
	CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override;
	bool removed (CView* parent) override;

private:
	friend class COptionMenuList;

	std::vector<std::unique_ptr<CMenuItem>> entries;
	DispatchList<IOptionMenuListener> menuListeners;
	COptionMenuList* openList {nullptr};
};

/** The open list of a COptionMenu: it covers the frame, draws its entries in
    a box below the menu (scrolled when they do not fit) and closes on a
    choice, Escape, a click beside the box or the loss of the keys. */
class COptionMenuList : public CView
{
public:
	COptionMenuList (COptionMenu* menu, const CRect& frameSize);

	/** Where the entries are drawn, in frame coordinates. */
	const CRect& getBox () const { return box; }
	CCoord getRowHeight () const { return rowHeight; }
	int32_t getFirstVisible () const { return firstVisible; }
	int32_t getVisibleRows () const { return visibleRows; }
	/** The entry the keys or the mouse point at, -1 for none. */
	int32_t getHighlighted () const { return highlighted; }
	/** The entry at a point of the frame, -1 outside the rows. */
	int32_t entryAt (const CPoint& where) const;

	/** Chooses the entry (if it can be chosen) and closes. */
	void choose (int32_t index);
	/** Closes without a choice. */
	void cancel ();

	void draw (CDrawContext* context) override;
	CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override;
	CMouseEventResult onMouseMoved (CPoint& where, const CButtonState& buttons) override;
	CMouseEventResult onMouseUp (CPoint& where, const CButtonState& buttons) override;
	CMouseEventResult onMouseCancel () override;
	bool onWheel (const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
	              const CButtonState& buttons) override;
	bool onKeyDown (const VstKeyCode& key) override;
	void looseFocus () override;
	bool removed (CView* parent) override;

private:
	void finish (int32_t chosen);
	/** Shows the rows from first on (within the list), announcing them first. */
	void scrollTo (int32_t first);
	void highlight (int32_t index);
	/** The next entry that can be chosen from index on, in direction (+1 or -1); -1 for none. */
	int32_t nextEnabled (int32_t index, int32_t direction) const;

	COptionMenu* menu;
	CRect box;
	CCoord rowHeight;
	int32_t firstVisible {-1}; // none shown yet
	int32_t visibleRows {0};
	int32_t highlighted {-1};
	bool finished {false};
};

} // namespace VSTGUI
