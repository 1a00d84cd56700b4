// SPDX-License-Identifier: GPL-3.0-or-later
// A private, headless X server (Xvfb) for the test program that links this
// file, started before the first test and stopped after the last. (Under
// Wine the test runner starts one for Wine instead: cmake/wine-run.sh.)
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kaliro {
namespace test {

namespace {

/** Xvfb on a display it picks itself; DISPLAY points at it while the tests
    run. KALIRO_TEST_DISPLAY names an X server to use instead. */
class XServerEnvironment : public ::testing::Environment
{
public:
	void SetUp () override
	{
		if (const char* display = std::getenv ("KALIRO_TEST_DISPLAY"))
		{
			setenv ("DISPLAY", display, 1);
			return;
		}
		int ready[2];
		ASSERT_EQ (pipe (ready), 0);
		server = fork ();
		ASSERT_GE (server, 0);
		if (server == 0)
		{
			// The server goes with the test program, however it ends.
			prctl (PR_SET_PDEATHSIG, SIGTERM);
			close (ready[0]);
			const int quiet = open ("/dev/null", O_WRONLY);
			dup2 (quiet, STDOUT_FILENO);
			dup2 (quiet, STDERR_FILENO);
			const std::string fd = std::to_string (ready[1]);
			execlp ("Xvfb", "Xvfb", "-displayfd", fd.c_str (), "-screen", "0", "2560x1600x24", "-nolisten", "tcp",
			        "-noreset", static_cast<char*> (nullptr));
			_exit (127);
		}
		close (ready[1]);
		// Xvfb writes its display number once it accepts connections.
		std::string number;
		pollfd wait {ready[0], POLLIN, 0};
		char c = 0;
		while (poll (&wait, 1, 10000) > 0 && read (ready[0], &c, 1) == 1 && c != '\n')
			number += c;
		close (ready[0]);
		ASSERT_FALSE (number.empty ()) << "Xvfb did not start (is Debian's xvfb installed?)";
		setenv ("DISPLAY", (":" + number).c_str (), 1);
	}

	void TearDown () override
	{
		if (server <= 0)
			return;
		kill (server, SIGTERM);
		waitpid (server, nullptr, 0);
		server = 0;
	}

private:
	pid_t server = 0;
};

[[maybe_unused]] ::testing::Environment* const xserver =
    ::testing::AddGlobalTestEnvironment (new XServerEnvironment);

} // namespace
} // namespace test
} // namespace kaliro
