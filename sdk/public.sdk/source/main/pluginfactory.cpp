// SPDX-License-Identifier: GPL-3.0-or-later
#include "public.sdk/source/main/pluginfactory.h"

#include "pluginterfaces/base/ustring.h"
#include <cstring>

namespace Steinberg {

CPluginFactory* gPluginFactory = nullptr;

namespace {
void toUtf16 (char16* dest, const char8* source, int32 capacity)
{
	UString (dest, capacity).fromAscii (source);
}

void toUtf8 (char8* dest, const char16* source, int32 capacity)
{
	UString (const_cast<char16*> (source), capacity).toAscii (dest, capacity);
}

PClassInfoW widen (const PClassInfo2& info)
{
	PClassInfoW wide;
	memcpy (wide.cid, info.cid, sizeof (TUID));
	wide.cardinality = info.cardinality;
	memcpy (wide.category, info.category, sizeof (wide.category));
	toUtf16 (wide.name, info.name, PClassInfo::kNameSize);
	wide.classFlags = info.classFlags;
	memcpy (wide.subCategories, info.subCategories, sizeof (wide.subCategories));
	toUtf16 (wide.vendor, info.vendor, PClassInfoW::kVendorSize);
	toUtf16 (wide.version, info.version, PClassInfoW::kVersionSize);
	toUtf16 (wide.sdkVersion, info.sdkVersion, PClassInfoW::kVersionSize);
	return wide;
}

PClassInfo2 narrow (const PClassInfoW& info)
{
	PClassInfo2 narrowInfo;
	memcpy (narrowInfo.cid, info.cid, sizeof (TUID));
	narrowInfo.cardinality = info.cardinality;
	memcpy (narrowInfo.category, info.category, sizeof (narrowInfo.category));
	toUtf8 (narrowInfo.name, info.name, PClassInfo::kNameSize);
	narrowInfo.classFlags = info.classFlags;
	memcpy (narrowInfo.subCategories, info.subCategories, sizeof (narrowInfo.subCategories));
	toUtf8 (narrowInfo.vendor, info.vendor, PClassInfo2::kVendorSize);
	toUtf8 (narrowInfo.version, info.version, PClassInfo2::kVersionSize);
	toUtf8 (narrowInfo.sdkVersion, info.sdkVersion, PClassInfo2::kVersionSize);
	return narrowInfo;
}
} // namespace

CPluginFactory::CPluginFactory (const PFactoryInfo& info) : factoryInfo (info)
{
	FUNKNOWN_CTOR
}

CPluginFactory::~CPluginFactory ()
{
	if (gPluginFactory == this)
		gPluginFactory = nullptr;
	FUNKNOWN_DTOR
}

IMPLEMENT_REFCOUNT (CPluginFactory)

tresult PLUGIN_API CPluginFactory::queryInterface (const TUID iid, void** obj)
{
	QUERY_INTERFACE (iid, obj, IPluginFactory::iid, IPluginFactory)
	QUERY_INTERFACE (iid, obj, IPluginFactory2::iid, IPluginFactory2)
	QUERY_INTERFACE (iid, obj, IPluginFactory3::iid, IPluginFactory3)
	QUERY_INTERFACE (iid, obj, FUnknown::iid, IPluginFactory)
	*obj = nullptr;
	return kNoInterface;
}

bool CPluginFactory::registerClass (const PClassInfo* info, CreateFunction createFunc, void* context)
{
	if (!info || !createFunc)
		return false;
	PClassInfo2 info2;
	memcpy (info2.cid, info->cid, sizeof (TUID));
	info2.cardinality = info->cardinality;
	memcpy (info2.category, info->category, sizeof (info2.category));
	memcpy (info2.name, info->name, sizeof (info2.name));
	return registerClass (&info2, createFunc, context);
}

bool CPluginFactory::registerClass (const PClassInfo2* info, CreateFunction createFunc, void* context)
{
	if (!info || !createFunc)
		return false;
	classes.push_back ({*info, widen (*info), createFunc, context});
	return true;
}

bool CPluginFactory::registerClass (const PClassInfoW* info, CreateFunction createFunc, void* context)
{
	if (!info || !createFunc)
		return false;
	classes.push_back ({narrow (*info), *info, createFunc, context});
	return true;
}

bool CPluginFactory::isClassRegistered (const FUID& cid) const
{
	for (const auto& entry : classes)
		if (FUnknownPrivate::iidEqual (entry.info8.cid, cid.toTUID ()))
			return true;
	return false;
}

void CPluginFactory::removeAllClasses () { classes.clear (); }

const CPluginFactory::ClassEntry* CPluginFactory::entryAt (int32 index) const
{
	if (index < 0 || index >= static_cast<int32> (classes.size ()))
		return nullptr;
	return &classes[static_cast<size_t> (index)];
}

tresult PLUGIN_API CPluginFactory::getFactoryInfo (PFactoryInfo* info)
{
	if (!info)
		return kInvalidArgument;
	*info = factoryInfo;
	return kResultOk;
}

int32 PLUGIN_API CPluginFactory::countClasses () { return static_cast<int32> (classes.size ()); }

tresult PLUGIN_API CPluginFactory::getClassInfo (int32 index, PClassInfo* info)
{
	const ClassEntry* entry = entryAt (index);
	if (!info)
		return kInvalidArgument;
	if (!entry)
		return kInvalidArgument;
	memcpy (info->cid, entry->info8.cid, sizeof (TUID));
	info->cardinality = entry->info8.cardinality;
	memcpy (info->category, entry->info8.category, sizeof (info->category));
	memcpy (info->name, entry->info8.name, sizeof (info->name));
	return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfo2 (int32 index, PClassInfo2* info)
{
	const ClassEntry* entry = entryAt (index);
	if (!info || !entry)
		return kInvalidArgument;
	*info = entry->info8;
	return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfoUnicode (int32 index, PClassInfoW* info)
{
	const ClassEntry* entry = entryAt (index);
	if (!info || !entry)
		return kInvalidArgument;
	*info = entry->info16;
	return kResultOk;
}

tresult PLUGIN_API CPluginFactory::createInstance (FIDString cid, FIDString iid, void** obj)
{
	if (!obj)
		return kInvalidArgument;
	*obj = nullptr;
	if (!cid || !iid)
		return kInvalidArgument;
	for (const auto& entry : classes)
	{
		if (!FUnknownPrivate::iidEqual (entry.info8.cid, cid))
			continue;
		FUnknown* instance = entry.createFunc (entry.context);
		if (!instance)
			return kOutOfMemory;
		// The creation reference is dropped: an object whose interface is
		// refused is destroyed at once.
		const tresult result = instance->queryInterface (iid, obj);
		instance->release ();
		if (result != kResultOk || !*obj)
		{
			*obj = nullptr;
			return kNoInterface;
		}
		return kResultOk;
	}
	return kNoInterface;
}

tresult PLUGIN_API CPluginFactory::setHostContext (FUnknown* /*context*/) { return kNotImplemented; }

} // namespace Steinberg
