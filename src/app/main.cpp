/*
 * Hands the process arguments to runCommand() and exits with its status.
 */
#include "app/command.h"

int main(int argc, char** argv) {
    return cb::app::runCommand(argc, argv);
}
