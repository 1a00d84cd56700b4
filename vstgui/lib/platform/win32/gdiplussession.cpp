// SPDX-License-Identifier: GPL-3.0-or-later
#include "vstgui/lib/platform/win32/gdiplussession.h"

#include "vstgui/lib/vstguiinit.h"

namespace VSTGUI {
namespace Win32 {

std::wstring widen (const std::string& text)
{
	const int size = MultiByteToWideChar (CP_UTF8, 0, text.data (), static_cast<int> (text.size ()), nullptr, 0);
	std::wstring wide (static_cast<size_t> (size > 0 ? size : 0), L'\0');
	if (size > 0)
		MultiByteToWideChar (CP_UTF8, 0, text.data (), static_cast<int> (text.size ()), wide.data (), size);
	return wide;
}

namespace {

// Faces that every Windows has, for a description naming a face that is
// neither shipped nor installed. Not GDI+'s generic sans serif: Wine has
// none, and MinGW's wrapper keeps it past the session that made it.
constexpr const wchar_t* kSystemFaces[] = {L"Segoe UI", L"Tahoma", L"Arial", L"Microsoft Sans Serif"};

INT styleOf (int32_t faces)
{
	INT style = Gdiplus::FontStyleRegular;
	if (faces & kBoldFace)
		style |= Gdiplus::FontStyleBold;
	if (faces & kItalicFace)
		style |= Gdiplus::FontStyleItalic;
	return style;
}

} // namespace

std::shared_ptr<GdiplusSession> GdiplusSession::acquire ()
{
	// UI thread only, like everything of the editor.
	static std::weak_ptr<GdiplusSession> running;
	if (auto session = running.lock ())
		return session;
	std::shared_ptr<GdiplusSession> session (new GdiplusSession);
	if (!session->start ())
		return nullptr;
	running = session;
	return session;
}

bool GdiplusSession::start ()
{
	// No thread of GDI+'s own: the hook runs its work from this thread.
	Gdiplus::GdiplusStartupInput input;
	input.SuppressBackgroundThread = TRUE;
	if (Gdiplus::GdiplusStartup (&token, &input, &startupOutput) != Gdiplus::Ok)
	{
		token = 0;
		return false;
	}
	hooked = startupOutput.NotificationHook && startupOutput.NotificationHook (&hookToken) == Gdiplus::Ok;
	// A copy of the session's own: the generic format is GDI+'s, and
	// MinGW's wrapper keeps it from one session to the next.
	textFormat = std::make_unique<Gdiplus::StringFormat> (Gdiplus::StringFormat::GenericTypographic ());
	if (textFormat->GetLastStatus () != Gdiplus::Ok)
		return false;
	textFormat->SetFormatFlags (textFormat->GetFormatFlags () | Gdiplus::StringFormatFlagsMeasureTrailingSpaces |
	                            Gdiplus::StringFormatFlagsNoWrap);
	loadShippedFaces ();
	return true;
}

GdiplusSession::~GdiplusSession ()
{
	// Every GDI+ object goes before GDI+ itself.
	fonts.clear ();
	familyByName.clear ();
	families.clear ();
	shippedFaces.reset ();
	textFormat.reset ();
	if (!token)
		return;
	if (hooked)
		startupOutput.NotificationUnhook (hookToken);
	Gdiplus::GdiplusShutdown (token);
}

void GdiplusSession::loadShippedFaces ()
{
	const std::string& folder = getResourceBasePath ();
	if (folder.empty ())
		return;
	const std::wstring wideFolder = widen (folder);
	WIN32_FIND_DATAW found {};
	HANDLE search = FindFirstFileW ((wideFolder + L"*.ttf").c_str (), &found);
	if (search == INVALID_HANDLE_VALUE)
		return;
	shippedFaces = std::make_unique<Gdiplus::PrivateFontCollection> ();
	do
		shippedFaces->AddFontFile ((wideFolder + found.cFileName).c_str ());
	while (FindNextFileW (search, &found));
	FindClose (search);
}

int GdiplusSession::shippedFamilyCount () const { return shippedFaces ? shippedFaces->GetFamilyCount () : 0; }

const Gdiplus::FontFamily* GdiplusSession::findFamily (const std::wstring& name, bool shippedOnly)
{
	if (shippedOnly && !shippedFaces)
		return nullptr;
	const std::wstring key = (shippedOnly ? L"shipped:" : L"installed:") + name;
	if (auto known = families.find (key); known != families.end ())
		return known->second.get ();
	auto candidate =
	    std::make_unique<Gdiplus::FontFamily> (name.c_str (), shippedOnly ? shippedFaces.get () : nullptr);
	if (candidate->GetLastStatus () != Gdiplus::Ok || !candidate->IsAvailable ())
		return nullptr;
	const Gdiplus::FontFamily* result = candidate.get ();
	families[key] = std::move (candidate);
	return result;
}

const Gdiplus::FontFamily* GdiplusSession::family (const std::string& name)
{
	auto known = familyByName.find (name);
	if (known != familyByName.end ())
		return known->second;
	const std::wstring wideName = widen (name);
	const Gdiplus::FontFamily* result = findFamily (wideName, true);
	if (!result)
		result = findFamily (wideName, false);
	if (!result && shippedFamilyCount () > 0 && families.count (L"shipped-first"))
		result = families[L"shipped-first"].get ();
	if (!result && shippedFamilyCount () > 0)
	{
		auto first = std::make_unique<Gdiplus::FontFamily> ();
		INT count = 0;
		if (shippedFaces->GetFamilies (1, first.get (), &count) == Gdiplus::Ok && count == 1 &&
		    first->IsAvailable ())
		{
			result = first.get ();
			families[L"shipped-first"] = std::move (first);
		}
	}
	for (const wchar_t* face : kSystemFaces)
		if (!result)
			result = findFamily (face, false);
	familyByName[name] = result;
	return result;
}

const Gdiplus::Font* GdiplusSession::font (const CFontDesc& desc)
{
	const auto key = std::make_tuple (desc.getName (), desc.getSize (), desc.getStyle ());
	auto known = fonts.find (key);
	if (known != fonts.end ())
		return known->second.get ();
	std::unique_ptr<Gdiplus::Font> result;
	if (const Gdiplus::FontFamily* face = family (desc.getName ()); face && desc.getSize () > 0)
	{
		// A style the face lacks falls back to its regular style.
		for (INT style : {styleOf (desc.getStyle ()), INT (Gdiplus::FontStyleRegular)})
		{
			if (!face->IsStyleAvailable (style))
				continue;
			result = std::make_unique<Gdiplus::Font> (face, static_cast<Gdiplus::REAL> (desc.getSize ()), style,
			                                          Gdiplus::UnitWorld);
			if (result->GetLastStatus () == Gdiplus::Ok && result->IsAvailable ())
				break;
			result.reset ();
		}
	}
	const Gdiplus::Font* font = result.get ();
	fonts[key] = std::move (result);
	return font;
}

} // namespace Win32
} // namespace VSTGUI
