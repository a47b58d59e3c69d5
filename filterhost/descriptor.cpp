/*
 * Encodes descriptors and the registry as little-endian byte strings and decodes them with bounds
 * checks. Descriptor keeps typed entries in the order first put, and Registry keeps descriptors in
 * a map by string key. Both serialize through Writer and parse through Reader, and each registry
 * record nests a descriptor's full serialized bytes. Registry::load merges a file's entries into
 * the current ones, and save writes only the persistent ones.
 */
#include "filterhost/descriptor.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "filterhost/hostError.h"
#include "filterhost/picture.h"

namespace filterhost {

namespace {

// Both formats are little-endian and length-prefixed:
//   descriptor: "VXD1", u32 count, count x (u32 key, u32 type, u64 length, bytes)
//   registry:   "VXR1", u32 count, count x (u32 key length, key, u8 persistent,
//                                           u64 length, descriptor bytes)
constexpr char kDescriptorMagic[] = "VXD1";
constexpr char kRegistryMagic[] = "VXR1";

// Appends integers low byte first, so u32(0x01020304) adds the bytes 04 03 02 01 on any machine.
class Writer {
public:
    void bytes(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        out_.insert(out_.end(), p, p + size);
    }
    void u8(uint8_t v) { out_.push_back(v); }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) out_.push_back(uint8_t(v >> (8 * i)));
    }
    void u64(uint64_t v) {
        for (int i = 0; i < 8; ++i) out_.push_back(uint8_t(v >> (8 * i)));
    }
    std::vector<uint8_t> take() { return std::move(out_); }

private:
    std::vector<uint8_t> out_;
};

// Reads what Writer wrote; every read is checked against the end, so a cut or forged length
// fails instead of reading past the data.
class Reader {
public:
    // Holds a reference to the input, so the vector must outlive the Reader; what_ names the data
    // in the one message every failure gives.
    Reader(const std::vector<uint8_t>& in, std::string what) : in_(in), what_(std::move(what)) {}

    void expect(const char* magic) {
        if (remaining() < 4 || std::memcmp(in_.data() + pos_, magic, 4) != 0) fail();
        pos_ += 4;
    }
    uint8_t u8() { return take(1)[0]; }
    uint32_t u32() {
        const uint8_t* p = take(4);
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(p[i]) << (8 * i);
        return v;
    }
    uint64_t u64() {
        const uint8_t* p = take(8);
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= uint64_t(p[i]) << (8 * i);
        return v;
    }
    // The length is checked as 64 bits before it is narrowed to size_t, so where size_t is 32 bits
    // an oversized length fails instead of wrapping into a small read.
    std::vector<uint8_t> bytes(uint64_t size) {
        if (size > remaining()) fail();
        const uint8_t* p = take(size_t(size));
        return std::vector<uint8_t>(p, p + size);
    }
    // A count of records, each at least minimum bytes long: never more than the data can hold.
    uint32_t count(size_t minimum) {
        uint32_t n = u32();
        // Dividing instead of multiplying cannot overflow: with 100 bytes left and 16-byte
        // records, any count above 6 fails before a record is read.
        if (n > remaining() / minimum) fail();
        return n;
    }
    // Each parse calls this last, so bytes left after the records also count as corruption.
    void end() {
        if (remaining() != 0) fail();
    }
    [[noreturn]] void fail() const { throw HostError(what_ + " is corrupt"); }

private:
    size_t remaining() const { return in_.size() - pos_; }
    const uint8_t* take(size_t n) {
        if (n > remaining()) fail();
        const uint8_t* p = in_.data() + pos_;
        pos_ += n;
        return p;
    }

    const std::vector<uint8_t>& in_;
    std::string what_;
    size_t pos_ = 0;
};

}  // namespace

// A key already present keeps its position and takes the new type and bytes; a new key goes at the
// end, which keeps the first-put order that entries() reports.
void Descriptor::put(PAKey key, PAKey type, std::vector<uint8_t> bytes) {
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [key](const Entry& e) { return e.first == key; });
    if (it == entries_.end())
        entries_.push_back({key, {type, std::move(bytes)}});
    else
        it->second = {type, std::move(bytes)};
}

void Descriptor::erase(PAKey key) {
    std::erase_if(entries_, [key](const Entry& e) { return e.first == key; });
}

const Descriptor::Value* Descriptor::find(PAKey key) const {
    for (const Entry& e : entries_)
        if (e.first == key) return &e.second;
    return nullptr;
}

std::optional<std::string> Descriptor::text(PAKey key) const {
    const Value* v = find(key);
    // An absent key and a value of any other type both give nullopt.
    if (!v || v->type != PA_TYPE_TEXT) return std::nullopt;
    return std::string(v->bytes.begin(), v->bytes.end());
}

std::vector<uint8_t> Descriptor::serialize() const {
    Writer w;
    w.bytes(kDescriptorMagic, 4);
    w.u32(uint32_t(entries_.size()));
    for (const auto& [key, value] : entries_) {
        w.u32(key);
        w.u32(value.type);
        w.u64(value.bytes.size());
        w.bytes(value.bytes.data(), value.bytes.size());
    }
    return w.take();
}

Descriptor Descriptor::parse(const std::vector<uint8_t>& bytes) {
    Reader r(bytes, "the descriptor");
    r.expect(kDescriptorMagic);
    Descriptor d;
    // 16 bytes is the smallest record: key, type and length (4 + 4 + 8) with no data. A key
    // repeated in the data goes through put, so the later value replaces the earlier one in its
    // place.
    for (uint32_t n = r.count(16); n > 0; --n) {
        PAKey key = r.u32();
        PAKey type = r.u32();
        d.put(key, type, r.bytes(r.u64()));
    }
    r.end();
    return d;
}

void Registry::put(const std::string& key, Descriptor descriptor, bool persistent) {
    entries_[key] = Entry{std::move(descriptor), persistent};
}

void Registry::erase(const std::string& key) {
    entries_.erase(key);
}

const Registry::Entry* Registry::find(const std::string& key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
}

std::vector<uint8_t> Registry::serialize() const {
    Writer w;
    w.bytes(kRegistryMagic, 4);
    uint32_t persistent = 0;
    // The count covers only persistent entries, matching the records the loop below writes; the
    // others last for this run only.
    for (const auto& [key, entry] : entries_) persistent += entry.persistent ? 1 : 0;
    w.u32(persistent);
    for (const auto& [key, entry] : entries_) {
        if (!entry.persistent) continue;
        w.u32(uint32_t(key.size()));
        w.bytes(key.data(), key.size());
        w.u8(1);
        std::vector<uint8_t> d = entry.descriptor.serialize();
        w.u64(d.size());
        w.bytes(d.data(), d.size());
    }
    return w.take();
}

Registry Registry::parse(const std::vector<uint8_t>& bytes, const std::string& name) {
    Reader r(bytes, "the registry " + name);
    r.expect(kRegistryMagic);
    Registry registry;
    // 13 bytes is the smallest record: key length, persistent flag and descriptor length (4 + 1 +
    // 8).
    for (uint32_t n = r.count(13); n > 0; --n) {
        std::vector<uint8_t> key = r.bytes(r.u32());
        bool persistent = r.u8() != 0;
        Descriptor d;
        // A nested descriptor that fails to parse is reported as corruption of the named registry.
        try {
            d = Descriptor::parse(r.bytes(r.u64()));
        } catch (const HostError&) {
            r.fail();
        }
        registry.put(std::string(key.begin(), key.end()), std::move(d), persistent);
    }
    r.end();
    return registry;
}

void Registry::load(const std::string& path) {
    struct stat info {};
    // Only a file that does not exist is skipped; any other stat failure falls through to
    // readFileBytes, which throws its own message.
    if (::stat(path.c_str(), &info) != 0 && errno == ENOENT) return;
    Registry loaded = parse(readFileBytes(path), path);
    // Entries from the file replace those with the same key; keys only in memory stay.
    for (auto& [key, entry] : loaded.entries_) entries_[key] = std::move(entry);
}

void Registry::save(const std::string& path) const {
    writeFileAtomically(path, serialize());
}

}  // namespace filterhost
