// SPDX-License-Identifier: GPL-3.0-or-later
// GDI+ for the module's editors: started when the first window opens and
// shut down when the last one closes (never from the library entry, where
// Windows forbids it), with the typefaces shipped in the bundle's resource
// folder loaded privately, so that every Windows machine (and Wine, which
// has no Windows fonts) draws the same text.
#pragma once

#include "vstgui/lib/cfont.h"

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

// clang-format off
#include <windows.h>
#include <gdiplus.h>
// clang-format on

namespace VSTGUI {
namespace Win32 {

/** UTF-8 to UTF-16, for Windows' wide calls. */
std::wstring widen (const std::string& text);

class GdiplusSession
{
public:
	/** The running session, started when none runs; nullptr when GDI+
	    cannot start. Editors keep it while their windows are open. */
	static std::shared_ptr<GdiplusSession> acquire ();
	~GdiplusSession ();
	GdiplusSession (const GdiplusSession&) = delete;
	GdiplusSession& operator= (const GdiplusSession&) = delete;

	/** The font of a description: the face of that name shipped in the
	    resource folder, else installed, else the shipped face, else a face
	    every Windows has. nullptr when none of them exists (text is then
	    not drawn). The session owns it. */
	const Gdiplus::Font* font (const CFontDesc& desc);
	/** Lays text out by its glyphs' advances, without GDI+'s padding, as
	    the other platforms do. */
	const Gdiplus::StringFormat& typographic () const { return *textFormat; }

	/** Typefaces loaded from the resource folder. */
	int shippedFamilyCount () const;

private:
	GdiplusSession () = default;
	bool start ();
	/** The shipped typeface files in the resource folder. */
	std::vector<std::wstring> shippedFiles () const;
	void loadShippedFaces ();
	const Gdiplus::FontFamily* family (const std::string& name);
	const Gdiplus::FontFamily* findFamily (const std::wstring& name, bool shippedOnly);

	ULONG_PTR token {0};
	Gdiplus::GdiplusStartupOutput startupOutput {};
	ULONG_PTR hookToken {0};
	bool hooked {false};
	/** The process has every shipped face already, the same release: the
	    private collection is made only when a face is not found there. */
	bool shippedFacesInstalled {false};
	std::unique_ptr<Gdiplus::StringFormat> textFormat;
	std::unique_ptr<Gdiplus::PrivateFontCollection> shippedFaces;
	std::map<std::wstring, std::unique_ptr<Gdiplus::FontFamily>> families;
	std::map<std::string, const Gdiplus::FontFamily*> familyByName;
	std::map<std::tuple<std::string, CCoord, int32_t>, std::unique_ptr<Gdiplus::Font>> fonts;
};

} // namespace Win32
} // namespace VSTGUI
