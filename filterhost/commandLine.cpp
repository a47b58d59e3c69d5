/*
 * Turns the program's arguments into a CommandLine and runs one of three jobs on a loaded plug-in:
 * printing its properties, its About call, or a filter run over a picture. runCommandLine parses
 * first and reports parse errors with a pointer to --help, then loads the plug-in and dispatches;
 * a HostError, bad_alloc or other std::exception below it becomes an error line and kExitError. A
 * filter run checks the paths it writes and a memory budget, builds the document, and hands
 * settings and optional preset text to the FilterHost. It then saves the registry and record and
 * writes the PNG. runBytes supplies the budget's estimate.
 */
#include "filterhost/commandLine.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>

#include "filterhost/filterHost.h"
#include "filterhost/hostError.h"
#include "filterhost/picture.h"
#include "filterhost/pluginProperties.h"
#include "filterhost/xmlCheck.h"

namespace filterhost {

namespace {

// from_chars must consume the whole text, so spaces, a leading plus sign or trailing letters are
// refused, and so is any value outside [min, max].
int64_t parseInteger(const std::string& option, const std::string& text, int64_t min, int64_t max) {
    int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value < min || value > max)
        throw HostError(option + " takes a whole number from " + std::to_string(min) + " to " +
                        std::to_string(max) + ", not '" + text + "'");
    return value;
}

PARect parseRect(const std::string& text) {
    int64_t v[4];
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        size_t comma = text.find(',', start);
        // Exactly three commas are needed: one must follow each of the first three numbers and
        // none the fourth, so '1,2,3' and '1,2,3,4,5' are both refused.
        if ((i < 3) != (comma != std::string::npos))
            throw HostError("--rect takes TOP,LEFT,BOTTOM,RIGHT, not '" + text + "'");
        v[i] = parseInteger("--rect", text.substr(start, comma - start), INT32_MIN, INT32_MAX);
        start = comma + 1;
    }
    // Only the int32 range is checked here; the order of the edges is not.
    return PARect{int32_t(v[0]), int32_t(v[1]), int32_t(v[2]), int32_t(v[3])};
}

bool endsWithPng(const std::string& path) {
    if (path.size() < 4) return false;
    // The match ignores case, so 'OUT.PNG' passes.
    std::string tail = path.substr(path.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return tail == ".png";
}

std::string besideProgram(const std::string& name) {
    char self[PATH_MAX];
    // readlink writes no terminating NUL, so the string is built from the returned length. If the
    // link cannot be read, the bare name is returned and resolves against the current folder.
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return name;
    std::string path(self, size_t(n));
    // The program's folder is kept up to and including its last slash.
    return path.substr(0, path.rfind('/') + 1) + name;
}

// Files the run writes are checked before the plug-in runs, so that a typing error costs no run.
void checkWritable(const std::string& path) {
    if (path.empty()) return;
    const size_t slash = path.rfind('/');
    // Only the folder is checked, taken as '.' for a bare file name; the file itself need not
    // exist yet.
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    if (::access(folder.c_str(), W_OK) != 0)
        throw HostError("cannot write " + path + ": its folder is missing or not writable");
}

void warnAboutImbalance(const FilterHost& host, std::ostream& err) {
    for (const std::string& problem : host.problems())
        err << "filterhost: warning: the plug-in left " << problem << "\n";
}

std::string resultText(int16_t result) {
    if (result == PA_ERR_OUT_OF_MEMORY)
        return "the plug-in ran out of memory (error " + std::to_string(result) +
               "); nothing was written";
    return "the plug-in reported error " + std::to_string(result);
}

int runAbout(FilterHost& host, std::ostream& out, std::ostream& err) {
    CallRecord call = host.about();
    // Problems are reported even when the call fails, since this runs before the result is judged.
    warnAboutImbalance(host, err);
    if (call.result != 0) throw HostError(resultText(call.result));
    out << "filterhost: the plug-in answered About\n";
    return kExitSuccess;
}

// What the plug-in spends on recorded text per byte of it: preset XML of many layers becomes a
// document tree, a layer and an effect with its parameters for each, about 110 times the text.
constexpr int64_t kTextCost = 128;

std::string megabytes(int64_t bytes) {
    // Rounds up to whole megabytes, so one byte shows as 1 MB.
    return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB";
}

// Refuses a picture whose buffers would take more than the run's memory limit.
void checkBudget(int64_t bytes, int64_t limit, const PictureClaim& claim, const std::string& name) {
    if (bytes <= limit) return;
    throw HostError(name + " (" + std::to_string(claim.width) + " x " +
                    std::to_string(claim.height) + " pixels) needs about " + megabytes(bytes) +
                    " for the run, more than the memory limit of " + megabytes(limit) +
                    " (--memory-limit)");
}

// The bytes the plug-in spends on reading recorded text of that size, refused beyond the limit.
int64_t recordedTextBudget(const std::string& path, int64_t limit) {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    // A file that cannot be sized is left to the reader to report.
    if (error) return 0;
    // Capping the size at INT64_MAX / kTextCost keeps the product from overflowing; a 1 MB file
    // budgets 128 MB.
    const int64_t bytes =
        int64_t(std::min<uintmax_t>(size, uintmax_t(INT64_MAX) / kTextCost)) * kTextCost;
    if (bytes > limit)
        throw HostError("--params " + path + " (" + megabytes(int64_t(size)) + ") needs about " +
                        megabytes(bytes) +
                        " for the plug-in to read, more than the memory limit of " +
                        megabytes(limit) + " (--memory-limit)");
    return bytes;
}

// Whether recorded text is meant as XML: it starts with markup, or it holds nothing or bytes
// that no text holds (a damaged file). Plain words are another plug-in's own form of text.
bool meantAsXml(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    // Empty or blank text counts as XML so that the XML check runs on it; the byte-order-mark test
    // looks only at the very start, not past leading blanks.
    if (first == std::string::npos || text[first] == '<' || text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return true;
    // Any control byte other than tab, CR or LF marks the text as damaged, which sends it to the
    // XML check.
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 && byte != '\t' && byte != '\r' && byte != '\n';
    });
}

// Says why the plug-in will pass over recorded text, which it does without a word.
void warnAboutRecordedText(const std::string& path, const std::string& text, std::ostream& err) {
    if (!meantAsXml(text)) return;
    // This is only a warning; the run goes on with the text as given.
    const std::optional<XmlProblem> problem = checkXml(text, "preset");
    if (!problem) return;
    err << "filterhost: warning: --params " << path << " does not read as preset XML (line "
        << problem->line << ", column " << problem->column << ": " << problem->what
        << "); the plug-in passes over it and replays the last-used settings, if any\n";
}

int runFilter(const CommandLine& line, FilterHost& host, std::ostream& out, std::ostream& err) {
    // Empty paths among the three are skipped by checkWritable.
    for (const std::string* path : {&line.output, &line.record, &line.registry})
        checkWritable(*path);
    // A negative memoryLimit means none was given, so the process-based default applies.
    const int64_t limit = line.memoryLimit >= 0 ? line.memoryLimit : defaultMemoryLimit();
    // The text budget is worked out first so it can be added to the input's estimate.
    const int64_t textBytes = line.params.empty() ? 0 : recordedTextBudget(line.params, limit);
    // The input's own samples go back wherever the plug-in left the host's value alone.
    int64_t inputBytes = 0;
    const Picture input = readPicture(line.input, [&](const PictureClaim& claim) {
        // inputBytes is kept so that the mask check below can add the mask's own cost to it.
        inputBytes = runBytes(claim, line.depth, !line.mask.empty()) + textBytes;
        checkBudget(inputBytes, limit, claim, line.input);
    });
    Document document = documentFromPicture(input, line.depth);
    if (!line.mask.empty()) {
        // The mask's picture is held beside everything else until its plane is made.
        const auto checkMask = [&](const PictureClaim& claim) {
            // The mask's decoded samples at two bytes each, plus its decoder's bytes, are added on
            // top of the input's run estimate.
            const int64_t samples = int64_t(claim.width) * claim.height * claim.channels;
            checkBudget(inputBytes + samples * int64_t(sizeof(uint16_t)) + claim.decoderBytes,
                        limit, claim, line.mask);
        };
        addMask(document, readPicture(line.mask, checkMask), line.mask);
    }
    host.document() = std::move(document);

    HostSettings& settings = host.settings();
    settings.tileHeight = line.tileHeight;
    settings.filterRect = line.rect;
    settings.abortAfter = line.abortAfter;
    settings.bufferLimit = line.bufferLimit;
    settings.progressOutput = &err;
    // With --dialog the plug-in is asked for its dialog; otherwise it is told to play silently.
    settings.playInfo = line.dialog ? PA_PLAY_DISPLAY_DIALOG : PA_PLAY_SILENT;
    if (!line.params.empty()) {
        std::vector<uint8_t> text = readFileBytes(line.params);
        settings.parameters = std::string(text.begin(), text.end());
        warnAboutRecordedText(line.params, *settings.parameters, err);
    }
    if (!line.registry.empty()) host.registry().load(line.registry);

    CallRecord start = host.runFilter();
    warnAboutImbalance(host, err);
    // The registry and record are written before the result is judged, so they are kept even when
    // the plug-in reports an error.
    if (!line.registry.empty()) host.registry().save(line.registry);
    if (!line.record.empty()) {
        // When the plug-in recorded nothing, the record file is written empty.
        const std::string text = start.recordedText.value_or(std::string());
        writeFileAtomically(line.record, std::vector<uint8_t>(text.begin(), text.end()));
    }
    // A cancel is not an error: the output is still written, then the cancel exit code is
    // returned.
    if (start.result != 0 && start.result != PA_ERR_USER_CANCELED)
        throw HostError(resultText(start.result));
    writePng(line.output, pictureFromDocument(host.document(), &input),
             line.smallest ? PngCompression::Smallest : PngCompression::Fast);
    if (start.result == PA_ERR_USER_CANCELED) {
        out << "filterhost: the plug-in reported cancel; " << line.output
            << " holds the picture unchanged\n";
        return kExitCancel;
    }
    out << "filterhost: wrote " << line.output << "\n";
    return kExitSuccess;
}

}  // namespace

// Take a 1000 x 1000 RGB picture read at 8 bits, with no decoder bytes, no depth override and no
// mask. It needs 6,000,000 bytes as read, 6,000,000 for the document planes, 6,000,000 for the
// plug-in's writes, 8,000,000 for the bands and 9,000,000 for the output: 35,000,000 bytes in all.
int64_t runBytes(const PictureClaim& claim, int32_t depth, bool mask) {
    const int64_t pixels = int64_t(claim.width) * claim.height;
    const int64_t sample = sizeof(uint16_t);  // decoded pictures and the host's planes
    // A depth of 0 means the picture's own bits; only 16 bits takes two bytes per sample in the
    // bands and the file.
    const int64_t depthBytes = (depth == 0 ? claim.bits : depth) == 16 ? 2 : 1;
    // Two or four channels means the picture carries alpha, which adds a document plane and an
    // output channel.
    const bool alpha = claim.channels == 2 || claim.channels == 4;
    const int64_t planes = 3 + (alpha ? 1 : 0) + (mask ? 1 : 0);
    const int64_t outChannels = alpha ? 4 : 3;
    // The plug-in renders in bands of at most 256 MB, read and written through two buffers.
    const int64_t bands = std::min<int64_t>(2 * pixels * 4 * depthBytes, int64_t(256) << 20);
    return pixels * claim.channels * sample + claim.decoderBytes  // the input as read
           + pixels * planes * sample                             // the document
           + pixels * 3 * sample                                  // the plug-in's writes
           + bands                                                //
           + pixels * outChannels * (sample + depthBytes);        // the output and its file
}

std::string usage() {
    return "usage: filterhost [options] INPUT OUTPUT\n"
           "       filterhost [--plugin PATH] --about\n"
           "       filterhost [--plugin PATH] --properties\n"
           "Runs a filter plug-in over INPUT (PNG of 8 or 16 bits, or JPEG) as a host would and\n"
           "writes the result to OUTPUT (PNG; 16-bit stays 16-bit).\n"
           "  --plugin PATH          the plug-in (default: Vorlix.8bf beside this program)\n"
           "  --params FILE          preset XML replayed without a window\n"
           "  --dialog               ask the plug-in for its dialog\n"
           "  --about                show the plug-in's About box\n"
           "  --properties           print the property list the plug-in carries\n"
           "  --depth 8|16           bits per channel of the document (default: INPUT's)\n"
           "  --tile-height N        the host's output tile height (default 256)\n"
           "  --rect T,L,B,R         the area to filter, bottom and right exclusive\n"
           "  --mask FILE            a grey picture of INPUT's size as the layer mask\n"
           "  --registry FILE        keeps the plug-in's last-used settings in FILE\n"
           "  --record FILE          writes the parameters the plug-in recorded to FILE\n"
           "  --smallest             write the smallest OUTPUT (slower; default: fast)\n"
           "  --abort-after N        answer \"abort\" from the (N+1)-th poll on\n"
           "  --buffer-limit BYTES   refuse buffer memory beyond BYTES in all\n"
           "  --memory-limit BYTES   refuse pictures whose buffers for the run would take more\n"
           "                         than BYTES (default: three quarters of the memory the "
           "process\n"
           "                         may use)\n"
           "Exit status: 0 the plug-in succeeded, 1 it reported cancel (OUTPUT then holds the\n"
           "picture unchanged), 2 any error.\n";
}

CommandLine parseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    using Setter = std::function<void(const std::string&)>;
    // These options take a value, given either as '--name=value' or as the next argument.
    const std::map<std::string, Setter> withValue = {
        {"--plugin", [&](const std::string& v) { line.plugin = v; }},
        {"--params", [&](const std::string& v) { line.params = v; }},
        {"--mask", [&](const std::string& v) { line.mask = v; }},
        {"--registry", [&](const std::string& v) { line.registry = v; }},
        {"--record", [&](const std::string& v) { line.record = v; }},
        {"--depth",
         [&](const std::string& v) {
             // The range check admits 8 to 16; the values in between are then refused.
             line.depth = int32_t(parseInteger("--depth", v, 8, 16));
             if (line.depth != 8 && line.depth != 16)
                 throw HostError("--depth takes 8 or 16, not '" + v + "'");
         }},
        {"--tile-height",
         [&](const std::string& v) {
             line.tileHeight = int32_t(parseInteger("--tile-height", v, 1, INT32_MAX));
         }},
        {"--rect", [&](const std::string& v) { line.rect = parseRect(v); }},
        {"--abort-after",
         [&](const std::string& v) {
             line.abortAfter = parseInteger("--abort-after", v, 0, INT64_MAX);
         }},
        {"--buffer-limit",
         [&](const std::string& v) {
             line.bufferLimit = parseInteger("--buffer-limit", v, 0, INT64_MAX);
         }},
        {"--memory-limit",
         [&](const std::string& v) {
             line.memoryLimit = parseInteger("--memory-limit", v, 0, INT64_MAX);
         }},
    };
    const std::map<std::string, bool*> flags = {{"--dialog", &line.dialog},
                                                {"--about", &line.about},
                                                {"--help", &line.help},
                                                {"--properties", &line.properties},
                                                {"--smallest", &line.smallest}};

    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone '-' and anything not starting with '-' count as pictures, as does every argument
        // after '--'.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        // A flag given with '=value' is not in withValue either, so '--dialog=1' ends up as an
        // unknown option.
        if (auto flag = flags.find(name); flag != flags.end() && equals == std::string::npos) {
            *flag->second = true;
        } else if (auto option = withValue.find(name); option != withValue.end()) {
            // The next argument is taken as the value even when it starts with '-'.
            if (equals != std::string::npos)
                option->second(arg.substr(equals + 1));
            else if (i + 1 < args.size())
                option->second(args[++i]);
            else
                throw HostError(name + " needs a value");
        } else {
            throw HostError("unknown option " + arg);
        }
    }
    // --help wins over every other check, including the picture count.
    if (line.help) return line;
    if (line.about) {
        if (!positional.empty()) throw HostError("--about takes no pictures");
        return line;
    }
    if (line.properties) {
        if (!positional.empty()) throw HostError("--properties takes no pictures");
        return line;
    }
    if (positional.size() != 2) throw HostError("give one INPUT and one OUTPUT picture");
    line.input = positional[0];
    line.output = positional[1];
    // Only OUTPUT's extension is checked here; INPUT is left to the picture reader.
    if (!endsWithPng(line.output)) throw HostError("OUTPUT must be a .png file: " + line.output);
    return line;
}

int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    CommandLine line;
    try {
        line = parseCommandLine(args);
    } catch (const HostError& e) {
        // Parse errors get a pointer to --help; errors after parsing do not.
        err << "filterhost: error: " << e.what() << " (--help shows the options)\n";
        return kExitError;
    }
    if (line.help) {
        out << usage();
        return kExitSuccess;
    }
    try {
        FilterHost host;
        // Without --plugin, the default plug-in file is looked for in the program's own folder.
        host.load(line.plugin.empty() ? besideProgram("Vorlix.8bf") : line.plugin);
        if (line.properties) {
            out << describeProperties(*host.properties());
            return kExitSuccess;
        }
        return line.about ? runAbout(host, out, err) : runFilter(line, host, out, err);
    } catch (const HostError& e) {
        err << "filterhost: error: " << e.what() << "\n";
    } catch (const std::bad_alloc&) {
        err << "filterhost: error: out of memory\n";
    } catch (const std::exception& e) {
        err << "filterhost: error: " << e.what() << "\n";
    }
    // Reached only after one of the handlers above has caught an exception.
    return kExitError;
}

}  // namespace filterhost
