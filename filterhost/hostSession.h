#pragma once

// The state behind FilterHost, shared by the host's side of the calls (filterHost.cpp) and the
// procedures and suites the plug-in calls back (hostCallbacks.cpp). Not part of the library's
// interface.

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "filterhost/filterHost.h"
#include "pluginapi/pluginProperties.h"

namespace filterhost {

struct FilterHost::Session {
    HostSettings settings;
    Document document;
    Registry registry;
    BlockPool buffers;
    BlockPool handles;

    // The plug-in.
    void* library = nullptr;
    PAPluginEntry entry = nullptr;
    const PAPluginProperties* properties = nullptr;  // checked, inside the library
    std::string path;
    intptr_t data = 0;
    char pluginTag = 0;  // its address is the plug-in reference the host hands out

    // The records of the call in progress.
    PAFilterRecord filterRecord{};
    PAAboutRecord aboutRecord{};
    PAPlatformData platformData{};
    PAHostWindow hostWindow{};
    PADescriptorParameters descriptorBlock{};
    PAHandle givenDescriptor = nullptr;  // the descriptor handle the host put in the block
    std::array<PAChannel, 4> channels{};
    PALayer layer{};
    PADocument documentInfo{};

    // Channel ports: their addresses are the port ids. Reads serve the document as it was before
    // the call; writes go to pending planes, made on the first write to a plane.
    static constexpr int kPorts = 4;  // red, green, blue, layer mask
    std::array<char, kPorts> readPorts{};
    std::array<char, kPorts> writePorts{};
    std::array<std::vector<uint16_t>, kPlaneCount> pending;

    // Descriptors and descriptor reads and writes, by the id handed out.
    struct ReadToken {
        Descriptor descriptor;
        int64_t position = -1;
    };
    std::map<void*, std::unique_ptr<Descriptor>> descriptors;
    std::map<void*, std::unique_ptr<ReadToken>> readTokens;
    std::map<void*, std::unique_ptr<Descriptor>> writeTokens;
    std::map<std::string, int64_t> heldSuites;

    CallRecord current;
    WindowLog window;
    int64_t misuses = 0;
    int64_t colourConversions = 0;
    int64_t overFullScale = 0;

    // The plane behind a port id, or -1 for an id the host never gave.
    int planeOfReadPort(const void* port) const;
    int planeOfWritePort(const void* port) const;
    PARect filterRectangle() const;

    void buildFilterRecord();
    void buildAboutRecord();
    void buildDocumentInfo();
    void buildDescriptorBlock();
    // After a call: take back the descriptor left in the block, commit or drop pixels.
    void finishCall(bool commit);
};

// The procedures and suites of the host. They act on the session made active for the length of
// a call and answer an error (or nothing) outside one.
namespace callbacks {

void setActiveSession(FilterHost::Session* session);

PAAbortProc abortProc();
PAProgressProc progressProc();
const PABufferProcs* bufferProcs();
const PAHandleProcs* handleProcs();
const PABasicSuite* basicSuite();
const PAReadDescriptorProcs* readDescriptorProcs();
const PAWriteDescriptorProcs* writeDescriptorProcs();
// Sets the window record's callbacks.
void installWindowCallbacks(PAHostWindow* window);

}  // namespace callbacks

}  // namespace filterhost
