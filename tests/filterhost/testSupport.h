#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "filterhost/document.h"
#include "filterhost/picture.h"
#include "tests/filterhost/testPlugin.h"

namespace htest {

// A file of the shared test corpora (shared/data/...); fails the test when the corpora are
// missing rather than passing over them.
std::string dataFile(const std::string& relative);

// A folder of its own for one test, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
};

// A picture as a file would hold it, sample (x, y, channel) given by value.
filterhost::Picture makePicture(int32_t width, int32_t height, int32_t channels, int32_t bits,
                                const std::function<int(int, int, int)>& value);

// A document with distinct red, green and blue ramps (a channel swap shows), at 8 or 16 bits.
filterhost::Document makeDocument(int32_t width, int32_t height, int32_t depth);

// How a JPEG file codes its picture: one sequential scan or progressive scans, Huffman or
// arithmetic coding.
enum class JpegCoding { Baseline, Progressive, Arithmetic, ArithmeticProgressive };
// An 8-bit picture of 1 or 3 channels as a JPEG file of the given coding (quality 90).
std::vector<uint8_t> encodeJpeg(const filterhost::Picture& picture, JpegCoding coding);
// A file of a few hundred bytes whose header claims a huge picture: a flat 16 x 16 picture coded
// as asked, claiming 30947 x 32257 pixels. `end`: whether it keeps its end-of-picture marker.
std::vector<uint8_t> hugeClaimJpeg(JpegCoding coding, bool end);

void writeText(const std::string& path, const std::string& text);
std::string readText(const std::string& path);

// The test plug-in's record of its last call. The plug-in is kept loaded by the tests, so that
// its record survives the host unloading it.
TestPluginObservations& observations();

struct Run {
    int code = -1;
    std::string out;
    std::string err;
};
// The filterhost program's whole run, in this process.
Run runFilterhost(const std::vector<std::string>& args);

}  // namespace htest
