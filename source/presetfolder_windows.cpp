// SPDX-License-Identifier: GPL-3.0-or-later
#include "presetfolder.h"

#include "version.h"

#include <shlobj.h>
#include <windows.h>

namespace Steinberg {
namespace Vst {

std::filesystem::path userPresetFolder ()
{
	// The Documents folder where it really is (it may be moved or synced).
	PWSTR documents = nullptr;
	std::filesystem::path folder;
	if (SUCCEEDED (SHGetKnownFolderPath (FOLDERID_Documents, KF_FLAG_DEFAULT, nullptr, &documents)) && documents)
		folder = std::filesystem::path (documents) / L"VST3 Presets" / KALIRO_VENDOR / KALIRO_PRODUCT_NAME;
	CoTaskMemFree (documents);
	return folder;
}

} // namespace Vst
} // namespace Steinberg
