#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pluginapi/pluginapi.h"

namespace filterhost {

// A host descriptor: typed values under four-character keys, in the order first put. Texts and
// raw data are bytes as given (no terminator, no length prefix).
class Descriptor {
public:
    struct Value {
        PAKey type = 0;
        std::vector<uint8_t> bytes;
        bool operator==(const Value&) const = default;
    };
    using Entry = std::pair<PAKey, Value>;

    void put(PAKey key, PAKey type, std::vector<uint8_t> bytes);
    void erase(PAKey key);
    const Value* find(PAKey key) const;
    const std::vector<Entry>& entries() const { return entries_; }
    bool operator==(const Descriptor&) const = default;

    // The text under key as a string, when there is a text there.
    std::optional<std::string> text(PAKey key) const;

    // The bytes of a descriptor handle. parse throws HostError on anything malformed.
    std::vector<uint8_t> serialize() const;
    static Descriptor parse(const std::vector<uint8_t>& bytes);

private:
    std::vector<Entry> entries_;
};

// The host's descriptor registry: descriptors by key, some persistent. The persistent ones are
// kept in a file between runs of the host.
class Registry {
public:
    struct Entry {
        Descriptor descriptor;
        bool persistent = false;
    };

    void put(const std::string& key, Descriptor descriptor, bool persistent);
    void erase(const std::string& key);
    const Entry* find(const std::string& key) const;
    const std::map<std::string, Entry>& entries() const { return entries_; }

    // Adds the file's entries; a missing file adds nothing. Throws HostError when the file is
    // unreadable or corrupt.
    void load(const std::string& path);
    // Writes the persistent entries, replacing the file atomically. Throws HostError.
    void save(const std::string& path) const;

    std::vector<uint8_t> serialize() const;
    static Registry parse(const std::vector<uint8_t>& bytes, const std::string& name);

private:
    std::map<std::string, Entry> entries_;
};

}  // namespace filterhost
