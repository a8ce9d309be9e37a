/*
 * Hands the process arguments to RunPelorin unchanged and exits with its result.
 */
#include "runner/runner_entry.h"

int main(int argc, char **argv)
{
    return RunPelorin(argc, argv);
}
