// SPDX-License-Identifier: GPL-3.0-or-later
// The module entry's counting: initialisers on the first entry, terminators
// on the last exit, false once exits outnumber entries.
#include "public.sdk/source/main/moduleinit.h"

#include <gtest/gtest.h>

extern "C" bool ModuleEntry (void*);
extern "C" bool ModuleExit ();

namespace {
int initialised = 0;
int terminated = 0;
Steinberg::ModuleInitializer countInit ([] { ++initialised; });
Steinberg::ModuleTerminator countExit ([] { ++terminated; });

TEST (ModuleEntry, RunsInitialisersAndTerminatorsOnce)
{
	int handle = 0;
	EXPECT_TRUE (ModuleEntry (&handle));
	EXPECT_TRUE (ModuleEntry (&handle));
	EXPECT_EQ (initialised, 1);
	EXPECT_EQ (Steinberg::moduleHandle, &handle);
	// The test program itself is the "library": its folder is known.
	EXPECT_FALSE (Steinberg::getModulePath ().empty ());
	EXPECT_EQ (Steinberg::getModulePath ().back (), '/');
	const std::string& resources = Steinberg::getModuleResourcePath ();
	EXPECT_GE (resources.size (), std::string ("Resources/").size ());
	EXPECT_EQ (resources.substr (resources.size () - 10), "Resources/");

	EXPECT_TRUE (ModuleExit ());
	EXPECT_EQ (terminated, 0);
	EXPECT_TRUE (ModuleExit ());
	EXPECT_EQ (terminated, 1);
	EXPECT_FALSE (ModuleExit ()) << "more exits than entries";
	EXPECT_EQ (terminated, 1);
}
} // namespace
