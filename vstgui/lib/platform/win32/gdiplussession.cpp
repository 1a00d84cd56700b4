// SPDX-License-Identifier: GPL-3.0-or-later
#include "vstgui/lib/platform/win32/gdiplussession.h"

#include "vstgui/lib/vstguiinit.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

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

/** What tells one release of a TrueType face from another, and how GDI
    names it. */
struct FaceIdentity
{
	std::wstring family;
	bool bold = false;
	bool italic = false;
	std::string head; // the 'head' table: revision, checksum, dates
};

constexpr size_t kHeadSize = 54;

uint32_t bigEndian (const std::string& bytes, size_t at, size_t length)
{
	uint32_t value = 0;
	for (size_t i = 0; i < length && at + i < bytes.size (); ++i)
		value = (value << 8) | static_cast<unsigned char> (bytes[at + i]);
	return value;
}

/** The identity of a TrueType file: its 'head' table and its Windows family
    name; an empty family when the file cannot tell. */
FaceIdentity faceIdentity (const std::wstring& file)
{
	FaceIdentity identity;
	std::ifstream stream (std::filesystem::path (file), std::ios::binary);
	auto read = [&stream] (uint32_t offset, uint32_t length) {
		std::string bytes (length, '\0');
		stream.seekg (offset);
		stream.read (bytes.data (), length);
		return stream ? bytes : std::string ();
	};
	const std::string header = read (0, 12);
	const uint32_t tableCount = bigEndian (header, 4, 2);
	const std::string directory = read (12, 16 * tableCount);
	std::string name;
	for (uint32_t i = 0; i < tableCount && !directory.empty (); ++i)
	{
		const std::string tag = directory.substr (16 * i, 4);
		const uint32_t offset = bigEndian (directory, 16 * i + 8, 4);
		const uint32_t length = bigEndian (directory, 16 * i + 12, 4);
		if (tag == "head" && length >= kHeadSize)
			identity.head = read (offset, kHeadSize);
		else if (tag == "name" && length <= 1 << 20)
			name = read (offset, length);
	}
	// macStyle: bit 0 bold, bit 1 italic.
	const uint32_t style = bigEndian (identity.head, 44, 2);
	identity.bold = (style & 1) != 0;
	identity.italic = (style & 2) != 0;
	// The family (name 1) for Windows (platform 3, Unicode BMP, encoding 1), in UTF-16 big-endian.
	const uint32_t count = bigEndian (name, 2, 2), strings = bigEndian (name, 4, 2);
	for (uint32_t i = 0; i < count && identity.family.empty (); ++i)
	{
		const size_t record = 6 + 12 * i;
		if (bigEndian (name, record, 2) != 3 || bigEndian (name, record + 2, 2) != 1 || bigEndian (name, record + 6, 2) != 1)
			continue;
		const uint32_t length = bigEndian (name, record + 8, 2), offset = strings + bigEndian (name, record + 10, 2);
		if (offset + length > name.size ())
			break;
		for (uint32_t at = offset; at + 1 < offset + length; at += 2)
			identity.family += static_cast<wchar_t> (bigEndian (name, at, 2));
	}
	return identity;
}

/** Whether GDI gives the process this very face already: installed, or
    left by an earlier load of this module (Wine's GDI+ never lets go of a
    private collection's faces). */
bool processHasFace (const FaceIdentity& identity)
{
	if (identity.family.empty () || identity.family.size () >= LF_FACESIZE || identity.head.size () != kHeadSize)
		return false;
	LOGFONTW description {};
	description.lfHeight = -16;
	description.lfWeight = identity.bold ? FW_BOLD : FW_NORMAL;
	description.lfItalic = identity.italic ? TRUE : FALSE;
	description.lfCharSet = DEFAULT_CHARSET;
	description.lfOutPrecision = OUT_TT_ONLY_PRECIS;
	std::copy (identity.family.begin (), identity.family.end (), description.lfFaceName);
	HFONT font = CreateFontIndirectW (&description);
	HDC context = CreateCompatibleDC (nullptr);
	std::string head (kHeadSize, '\0');
	DWORD got = GDI_ERROR;
	if (font && context)
	{
		HGDIOBJ previous = SelectObject (context, font);
		got = GetFontData (context, 0x64616568 /* 'head' */, 0, head.data (), static_cast<DWORD> (kHeadSize));
		SelectObject (context, previous);
	}
	if (context)
		DeleteDC (context);
	if (font)
		DeleteObject (font);
	return got == kHeadSize && head == identity.head;
}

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
	const std::vector<std::wstring> files = shippedFiles ();
	shippedFacesInstalled = !files.empty () && std::all_of (files.begin (), files.end (), [] (const std::wstring& file) {
		return processHasFace (faceIdentity (file));
	});
	if (!shippedFacesInstalled)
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

std::vector<std::wstring> GdiplusSession::shippedFiles () const
{
	std::vector<std::wstring> files;
	const std::string& folder = getResourceBasePath ();
	if (folder.empty ())
		return files;
	const std::wstring wideFolder = widen (folder);
	WIN32_FIND_DATAW found {};
	HANDLE search = FindFirstFileW ((wideFolder + L"*.ttf").c_str (), &found);
	if (search == INVALID_HANDLE_VALUE)
		return files;
	do
		files.push_back (wideFolder + found.cFileName);
	while (FindNextFileW (search, &found));
	FindClose (search);
	return files;
}

void GdiplusSession::loadShippedFaces ()
{
	if (shippedFaces)
		return;
	const std::vector<std::wstring> files = shippedFiles ();
	if (files.empty ())
		return;
	shippedFaces = std::make_unique<Gdiplus::PrivateFontCollection> ();
	for (const std::wstring& file : files)
		shippedFaces->AddFontFile (file.c_str ());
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
	// The process's own copy of a shipped face that GDI+ does not list
	// (its list of installed faces is made once): the shipped file after all.
	if (!result && shippedFacesInstalled && !shippedFaces)
	{
		loadShippedFaces ();
		result = findFamily (wideName, true);
	}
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
