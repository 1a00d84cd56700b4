// SPDX-License-Identifier: GPL-3.0-or-later
#include "vstgui/lib/platform/iplatformframe.h"

namespace VSTGUI {

// GDI+ is Windows' own and stays loaded; the editors start and end their
// session themselves (GdiplusSession).
void initPlatform () {}

} // namespace VSTGUI
