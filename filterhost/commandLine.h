#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "filterhost/picture.h"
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
    int32_t depth = 0;      // 0: the input picture's own
    int32_t tileHeight = 256;
    std::optional<PARect> rect;
    int64_t abortAfter = -1;
    int64_t bufferLimit = -1;
    int64_t memoryLimit = -1;  // -1: defaultMemoryLimit()
};

// What a run may spend on its picture buffers unless --memory-limit says otherwise: three
// quarters of the least of the machine's memory, the memory limit of the process's control
// group (a container's limit) and what its own limits on address space and data (`ulimit -v`,
// `ulimit -d`) leave beyond what it already holds.
int64_t defaultMemoryLimit();

// The bytes a run over a picture of the claim's size takes for its picture buffers: the decoded
// input with what its decoder needs, the document's planes at `depth` (0: the picture's own)
// with the plug-in's pending writes, the plug-in's band buffers, and the output picture with its
// encoded file. `mask`: with a layer mask plane.
int64_t runBytes(const PictureClaim& claim, int32_t depth, bool mask);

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
