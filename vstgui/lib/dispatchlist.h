// SPDX-License-Identifier: GPL-3.0-or-later
// A list of listeners that may add or remove listeners, themselves or others,
// while they are being called.
#pragma once

#include <algorithm>
#include <vector>

namespace VSTGUI {

template <typename T>
class DispatchList
{
public:
	void add (T* entry)
	{
		if (!contains (entry))
			entries.push_back (entry);
	}
	void remove (T* entry) { entries.erase (std::remove (entries.begin (), entries.end (), entry), entries.end ()); }
	bool contains (T* entry) const { return std::find (entries.begin (), entries.end (), entry) != entries.end (); }
	bool empty () const { return entries.empty (); }

	/** Calls f for every entry that is still in the list when its turn comes. */
	template <typename F>
	void forEach (F f) const
	{
		const std::vector<T*> snapshot = entries;
		for (T* entry : snapshot)
			if (contains (entry))
				f (entry);
	}

private:
	std::vector<T*> entries;
};

} // namespace VSTGUI
