#pragma once

// A small filter plug-in of the tests' own that walks the whole host protocol. Its parameter
// text (from the registry or the action descriptor) is a list of commands:
//   invert | copy        banded pass over the filter rectangle: colour channels inverted or
//                        copied back unchanged (the layer mask rides along in the 4th channel)
//   mask V               banded pass writing V into the layer mask
//   scaled W H D         the colour channels scaled to W x H at D bits into `scaled`
//   colour               one row converted through the colour-space suite
//   result N             ends the Start call with result N
//   big N                asks for one buffer of N bytes (cancel when refused)
//   leak-buffer | leak-handle | lock-and-dispose | leak-descriptor | keep-suite
//                        leaves that imbalance behind
//   bad-ids              calls the host with ids it never gave
//   throw                lets an exception escape the entry point
// Whatever text it read, it records again unchanged in the registry and the action descriptor.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pluginapi/pluginapi.h"

struct TestPluginObservations {
    int64_t calls = 0;
    int16_t selector = -1;
    bool hadBasicSuite = false;
    bool hadHostWindow = false;
    std::string path;
    PAError pathError = 0;
    std::string menuNameFromC;

    bool hadDescriptorBlock = false;
    bool hadReadProcs = false;
    bool hadWriteProcs = false;
    bool hadDescriptor = false;
    int16_t playInfo = -1;
    std::optional<std::string> registryText;
    std::optional<std::string> descriptorText;

    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    int32_t depth = 0;
    int32_t tileHeight = 0;
    PARect filterRect{};
    bool targetFound = false;
    bool maskFound = false;

    int64_t bands = 0;
    int64_t bandsWritten = 0;
    bool aborted = false;
    bool refused = false;
    PAError channelPortsError = 0;
    PAError unknownSuiteError = 0;
    PAError wrongVersionError = 0;
    std::vector<uint16_t> scaled;
    std::vector<PAError> badIdErrors;
};

extern "C" PA_EXPORT TestPluginObservations* testPluginObservations();
