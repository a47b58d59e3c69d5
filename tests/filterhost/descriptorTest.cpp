// Descriptors and the registry: their bytes, their files, and damaged data.

#include <gtest/gtest.h>

#include "filterhost/descriptor.h"
#include "filterhost/hostError.h"
#include "filterhost/picture.h"
#include "tests/filterhost/testSupport.h"

namespace fh = filterhost;

namespace {

// Three entries cover a text value, raw data holding zero and 255 bytes, and an empty raw value,
// so every round trip here also meets embedded NULs and a zero-length payload.
fh::Descriptor sample() {
    fh::Descriptor d;
    d.put(paKey("parM"), PA_TYPE_TEXT, {'<', 'p', '/', '>'});
    d.put(paKey("data"), PA_TYPE_RAW_DATA, {0, 1, 2, 0, 255});
    d.put(paKey("none"), PA_TYPE_RAW_DATA, {});
    return d;
}

}  // namespace

TEST(Descriptor, KeepsTypedValuesInTheOrderFirstPut) {
    fh::Descriptor d = sample();
    // Putting an existing key again replaces its value but keeps its first position, so the count
    // stays three and "parM" stays at index zero.
    d.put(paKey("parM"), PA_TYPE_TEXT, {'x'});
    ASSERT_EQ(d.entries().size(), 3u);
    EXPECT_EQ(d.entries()[0].first, paKey("parM"));
    EXPECT_EQ(d.text(paKey("parM")), "x");
    EXPECT_EQ(d.text(paKey("data")), std::nullopt);  // raw data is no text
    d.erase(paKey("parM"));
    // Erasing a key that was never put is a no-op, not an error.
    d.erase(paKey("nope"));
    EXPECT_EQ(d.find(paKey("parM")), nullptr);
    EXPECT_EQ(d.entries().size(), 2u);
}

TEST(Descriptor, BytesRoundTrip) {
    EXPECT_EQ(fh::Descriptor::parse(sample().serialize()), sample());
    // An empty descriptor must also survive serialize and parse unchanged.
    EXPECT_EQ(fh::Descriptor::parse(fh::Descriptor().serialize()), fh::Descriptor());
}

TEST(Descriptor, DamagedBytesAreRefusedNeverOverread) {
    const std::vector<uint8_t> good = sample().serialize();
    // Every strict prefix, from no bytes up to one short of the whole, must throw HostError rather
    // than read beyond its end.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        std::vector<uint8_t> bytes(good.begin(), good.begin() + long(cut));
        EXPECT_THROW(fh::Descriptor::parse(bytes), fh::HostError) << "cut at " << cut;
    }
    // One trailing byte is refused as well, so parse must consume its input exactly.
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    EXPECT_THROW(fh::Descriptor::parse(longer), fh::HostError);
    // Every single byte changed: refused or read, but never past the data (the sanitizers
    // watch this).
    for (size_t i = 0; i < good.size(); ++i) {
        // Inverting one byte at a time may still give a readable descriptor; the test fails only
        // if something other than HostError escapes, or if the sanitizers see an out-of-range
        // read.
        std::vector<uint8_t> bytes = good;
        bytes[i] ^= 0xff;
        try {
            fh::Descriptor::parse(bytes);
        } catch (const fh::HostError&) {
        }
    }
    // A forged count of four billion entries is refused before anything is reserved.
    std::vector<uint8_t> forged = {'V', 'X', 'D', '1', 0xff, 0xff, 0xff, 0xff};
    EXPECT_THROW(fh::Descriptor::parse(forged), fh::HostError);
}

TEST(Registry, FileKeepsOnlyPersistentEntries) {
    htest::TempDir dir;
    fh::Registry r;
    // Only the entry put with persistent true is expected in the saved file; the second one lives
    // for the session alone.
    r.put("d6a0ba73-c23a-4e45-8357-0dbdf983d627", sample(), true);
    r.put("session-only", sample(), false);
    r.save(dir.path("registry"));

    fh::Registry loaded;
    loaded.load(dir.path("registry"));
    // Exactly one entry loads back, which shows that save dropped the non-persistent one.
    ASSERT_EQ(loaded.entries().size(), 1u);
    const fh::Registry::Entry* e = loaded.find("d6a0ba73-c23a-4e45-8357-0dbdf983d627");
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->persistent);
    EXPECT_EQ(e->descriptor, sample());
}

TEST(Registry, AMissingFileIsAnEmptyRegistry) {
    htest::TempDir dir;
    fh::Registry r;
    // Loading a path that was never written leaves the registry empty instead of throwing.
    r.load(dir.path("never-written"));
    EXPECT_TRUE(r.entries().empty());
}

TEST(Registry, ACorruptFileIsRefused) {
    htest::TempDir dir;
    fh::Registry r;
    r.put("key", sample(), true);
    const std::vector<uint8_t> good = r.serialize();
    // Cut anywhere, or the descriptor inside damaged: a clear error naming the file.
    for (size_t cut : {size_t(0), size_t(3), size_t(9), good.size() - 1}) {
        fh::writeFileAtomically(dir.path("registry"),
                                std::vector<uint8_t>(good.begin(), good.begin() + long(cut)));
        try {
            fh::Registry().load(dir.path("registry"));
            // Reached only if load accepted the truncated file.
            ADD_FAILURE() << "accepted a cut at " << cut;
        } catch (const fh::HostError& e) {
            EXPECT_NE(std::string(e.what()).find(dir.path("registry")), std::string::npos);
        }
    }
    std::vector<uint8_t> damaged = good;
    damaged[24] ^= 0x55;  // the first byte of the entry's descriptor, after its key "key"
    fh::writeFileAtomically(dir.path("registry"), damaged);
    // A file of full length whose content is damaged is refused as well.
    EXPECT_THROW(fh::Registry().load(dir.path("registry")), fh::HostError);
}
