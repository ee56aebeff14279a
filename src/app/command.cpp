#include "app/command.h"

#include <iostream>

namespace cb::app {

int runCommand(int argc, char** argv) {
    (void)argc;
    (void)argv;
    std::cout << "usage: citybus run|validate [options]\n";
    return 0;
}

}  // namespace cb::app
