/*
 * Hands the arguments after the program name to runCommandLine and exits with its status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "filterhost/commandLine.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return filterhost::runCommandLine(args, std::cout, std::cerr);
}
