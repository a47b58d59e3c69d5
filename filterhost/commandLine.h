#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "pluginapi/pluginapi.h"

namespace filterhost {

// The options of `filterhost [options] INPUT OUTPUT`.
struct CommandLine {
    std::string input;
    std::string output;
    std::string plugin;  // empty: Vorlix.8bf beside the program
    std::string params;
    std::string mask;
    std::string registry;
    std::string record;
    bool dialog = false;
    bool about = false;
    bool properties = false;
    bool help = false;
    bool smallest = false;  // the smallest OUTPUT rather than a fast write
    int32_t depth = 0;  // 0: the input picture's own
    int32_t tileHeight = 256;
    std::optional<PARect> rect;
    int64_t abortAfter = -1;
    int64_t bufferLimit = -1;
};

// Exit codes: the plug-in reported success, it reported cancel, anything else.
constexpr int kExitSuccess = 0;
constexpr int kExitCancel = 1;
constexpr int kExitError = 2;

// Throws HostError with a one-line message for a bad command line.
CommandLine parseCommandLine(const std::vector<std::string>& args);
std::string usage();

// The whole program: args without the program name. Progress, warnings and errors go to err;
// the closing line of a run that the plug-in answered goes to out.
int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace filterhost
