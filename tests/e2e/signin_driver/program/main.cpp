#include <QCoreApplication>

#include "runner/runner_entry.h"
#include "tests/e2e/signin_driver/program/command_channel.h"

// The real host, run exactly as the program runs it, with a robot user listening on standard input.
namespace {
void installRobot()
{
    command_channel::install();
}
} // namespace
Q_COREAPP_STARTUP_FUNCTION(installRobot)

int main(int argc, char **argv)
{
    return RunPelorin(argc, argv);
}
