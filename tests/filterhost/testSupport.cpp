/*
 * Provides helpers the filterhost tests share: locating corpus files, per-test temporary folders,
 * synthetic pictures and documents, and JPEG encoding through libjpeg. It also runs the filterhost
 * command line in this process with its output captured. observations loads the test plug-in once
 * and keeps it loaded, so the plug-in's static record can be read after the host has unloaded it.
 * runFilterhost calls observations first for that reason.
 */
#include "tests/filterhost/testSupport.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "filterhost/commandLine.h"
#include "tests/support/pictures.h"
#include "tests/support/testPaths.h"

namespace htest {

// An empty data directory adds a non-fatal failure but still returns a path, so the test goes on
// and fails on the file.
std::string dataFile(const std::string& relative) {
    const std::string dir = SHARED_DATA_DIR;
    if (dir.empty())
        ADD_FAILURE() << "the shared test data (shared/data) was not found beside the project";
    return dir + "/" + relative;
}

TempDir::TempDir() {
    // mkdtemp fills in the XXXXXX in place; a failure throws rather than leaving the test without
    // a folder.
    std::string pattern = (std::filesystem::temp_directory_path() / "filterhost-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    dir_ = pattern;
}

TempDir::~TempDir() {
    // Removal errors are ignored so that the destructor never throws.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

filterhost::Picture makePicture(int32_t width, int32_t height, int32_t channels, int32_t bits,
                                const std::function<int(int, int, int)>& value) {
    filterhost::Picture p{width, height, channels, bits, {}};
    // The results of value are cut to uint16_t.
    p.samples.resize(size_t(p.sampleCount()));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) p.at(x, y, c) = uint16_t(value(x, y, c));
    return p;
}

std::vector<uint8_t> encodeJpeg(const filterhost::Picture& picture, JpegCoding coding) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    // jpeg_mem_dest allocates the output, which is copied into the vector and then freed.
    unsigned char* data = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &data, &size);
    info.image_width = JDIMENSION(picture.width);
    info.image_height = JDIMENSION(picture.height);
    info.input_components = picture.channels;
    info.in_color_space = picture.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    // Arithmetic coding and simple progression are each chosen independently from the one enum.
    info.arith_code =
        coding == JpegCoding::Arithmetic || coding == JpegCoding::ArithmeticProgressive;
    if (coding == JpegCoding::Progressive || coding == JpegCoding::ArithmeticProgressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(size_t(picture.width) * size_t(picture.channels));
    while (info.next_scanline < info.image_height) {
        const int y = int(info.next_scanline);
        for (int x = 0; x < picture.width; ++x)
            for (int c = 0; c < picture.channels; ++c)
                row[size_t(x * picture.channels + c)] = JSAMPLE(picture.at(x, y, c));
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> bytes(data, data + size);
    std::free(data);
    return bytes;
}

std::vector<uint8_t> hugeClaimJpeg(JpegCoding coding, bool end) {
    const filterhost::Picture flat = makePicture(16, 16, 3, 8, [](int, int, int) { return 128; });
    std::vector<uint8_t> jpeg = vtest::withClaimedJpegSize(encodeJpeg(flat, coding), 30947, 32257);
    // Dropping the last two bytes removes the end-of-picture marker.
    if (!end) jpeg.resize(jpeg.size() - 2);
    return jpeg;
}

filterhost::Document makeDocument(int32_t width, int32_t height, int32_t depth) {
    filterhost::Document d(width, height, depth);
    const int full = d.fullScale();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Each channel wraps into 0..full with its own slopes, and blue descends, so a swapped
            // channel shows.
            d.sample(filterhost::kRed, x, y) = uint16_t((x * 37 + y * 11) % (full + 1));
            d.sample(filterhost::kGreen, x, y) = uint16_t((x * 5 + y * 101 + 7) % (full + 1));
            d.sample(filterhost::kBlue, x, y) = uint16_t(full - (x * 13 + y * 3) % (full + 1));
        }
    return d;
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TestPluginObservations& observations() {
    // Loaded once per process, holding a reference that the host's unload does not drop.
    static void* library = ::dlopen(TEST_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        throw std::runtime_error(std::string("cannot load the test plug-in: ") + ::dlerror());
    using Get = TestPluginObservations* (*)();
    static auto get = reinterpret_cast<Get>(::dlsym(library, "testPluginObservations"));
    return *get();
}

Run runFilterhost(const std::vector<std::string>& args) {
    observations();  // keep the plug-in loaded across the program's load and unload
    std::ostringstream out, err;
    Run run;
    run.code = filterhost::runCommandLine(args, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

}  // namespace htest
