// SPDX-License-Identifier: GPL-3.0-or-later
// The module's factory: the vendor record and the class records, in the order
// hosts find them (processor first).
#include "plugcontroller.h"
#include "plugids.h"
#include "plugprocessor.h"
#include "version.h"

#include "public.sdk/source/main/pluginfactory.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

using namespace Steinberg;

SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory ()
{
	if (gPluginFactory)
	{
		gPluginFactory->addRef ();
		return gPluginFactory;
	}

	static const PFactoryInfo factoryInfo (KALIRO_VENDOR, KALIRO_URL, KALIRO_EMAIL,
	                                       PFactoryInfo::kUnicode);
	gPluginFactory = new CPluginFactory (factoryInfo);

	static const TUID processorCid = INLINE_UID_FROM_FUID (Vst::kPlugProcessorUID);
	static const PClassInfo2 processorClass (
	    processorCid, PClassInfo::kManyInstances, kVstAudioEffectClass, KALIRO_PRODUCT_NAME,
	    Vst::kDistributable, Vst::PlugType::kFxReverb, nullptr, KALIRO_VERSION_FULL_TEXT,
	    KALIRO_SDK_VERSION);
	gPluginFactory->registerClass (&processorClass, Vst::PlugProcessor::createInstance, nullptr);

	static const TUID controllerCid = INLINE_UID_FROM_FUID (Vst::kPlugControllerUID);
	static const PClassInfo2 controllerClass (
	    controllerCid, PClassInfo::kManyInstances, kVstComponentControllerClass,
	    KALIRO_PRODUCT_NAME " Controller", 0, "", nullptr, KALIRO_VERSION_FULL_TEXT,
	    KALIRO_SDK_VERSION);
	gPluginFactory->registerClass (&controllerClass, Vst::PlugController::createInstance, nullptr);

	return gPluginFactory;
}
