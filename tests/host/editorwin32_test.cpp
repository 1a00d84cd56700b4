// SPDX-License-Identifier: GPL-3.0-or-later
// What only the editor's Windows window does, through the bundle: a drag
// that loses the mouse to another window (the host beginning a drag of its
// own, a dialog) is undone and ended, as Escape ends one.
#include "editorfixture.h"
#include "paramids.h"
#include "syntheticinput.h"

#include <windows.h>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace kaliro::test;

namespace {

TEST_F (EditorTest, ADragThatLosesTheMouseIsUndone)
{
	open ();
	SyntheticInput input;
	controller->setParamNormalized (kLevelId, 0.75);
	window.runFor (std::chrono::milliseconds (50));
	const VSTGUI::CPoint knob = layout ().knobs.at (kLevelId).getCenter ();
	const int x = static_cast<int> (knob.x);
	const int y = static_cast<int> (knob.y);
	input.moveTo (x, y);
	input.press ();
	input.moveTo (x, y - 20);
	ASSERT_TRUE (waitFor ([&] { return count (EditKind::Perform, kLevelId) > 0; }));
	ASSERT_NE (controller->getParamNormalized (kLevelId), 0.75);

	SetCapture (static_cast<HWND> (window.parentWindow ()));
	ASSERT_TRUE (waitFor ([&] { return count (EditKind::End, kLevelId) == 1; }));
	EXPECT_EQ (count (EditKind::Begin, kLevelId), 1u);
	EXPECT_EQ (handler->edits.back ().kind, EditKind::End);
	EXPECT_DOUBLE_EQ (handler->edits[handler->edits.size () - 2].value, 0.75);
	EXPECT_DOUBLE_EQ (controller->getParamNormalized (kLevelId), 0.75);

	// The rest of the drag goes nowhere.
	ReleaseCapture ();
	input.moveTo (x, y - 40);
	input.release ();
	window.runFor (std::chrono::milliseconds (100));
	EXPECT_EQ (count (EditKind::End, kLevelId), 1u);
	EXPECT_DOUBLE_EQ (controller->getParamNormalized (kLevelId), 0.75);
}

} // namespace
