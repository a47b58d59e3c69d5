#include "tests/filterhost/testSupport.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "filterhost/commandLine.h"

namespace htest {

std::string dataFile(const std::string& relative) {
    const std::string dir = SHARED_DATA_DIR;
    if (dir.empty() || dir.ends_with("NOTFOUND"))
        ADD_FAILURE() << "the shared test data (shared/data) was not found at configure time";
    return dir + "/" + relative;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "filterhost-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    dir_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

filterhost::Picture makePicture(int32_t width, int32_t height, int32_t channels, int32_t bits,
                                const std::function<int(int, int, int)>& value) {
    filterhost::Picture p{width, height, channels, bits, {}};
    p.samples.resize(size_t(p.sampleCount()));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) p.at(x, y, c) = uint16_t(value(x, y, c));
    return p;
}

filterhost::Document makeDocument(int32_t width, int32_t height, int32_t depth) {
    filterhost::Document d(width, height, depth);
    const int full = d.fullScale();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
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
