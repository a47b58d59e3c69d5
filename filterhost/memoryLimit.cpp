#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "filterhost/commandLine.h"

namespace filterhost {

namespace {

constexpr int64_t kUnlimited = std::numeric_limits<int64_t>::max();

// A whole number of bytes from a control file ("max" and anything unreadable: no limit).
int64_t readLimitFile(const std::string& path) {
    std::ifstream in(path);
    std::string text;
    if (!(in >> text)) return kUnlimited;
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value > 0 ? value : kUnlimited;
}

// The smallest memory limit of the control groups the process is in, and of their parents
// (cgroup v2 memory.max, cgroup v1 memory.limit_in_bytes).
int64_t controlGroupLimit() {
    std::ifstream groups("/proc/self/cgroup");
    int64_t limit = kUnlimited;
    std::string line;
    while (std::getline(groups, line)) {
        // "0::/path" (v2) or "4:memory:/path" (v1).
        const size_t first = line.find(':');
        const size_t second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        const bool v2 = controllers.empty();
        if (!v2 && controllers.find("memory") == std::string::npos) continue;
        const std::string base = v2 ? "/sys/fs/cgroup" : "/sys/fs/cgroup/memory";
        const std::string file = v2 ? "/memory.max" : "/memory.limit_in_bytes";
        // Inside a container the group's path may not be visible: its root is the group.
        for (;;) {
            limit = std::min(limit, readLimitFile(base + (path == "/" ? "" : path) + file));
            if (path.empty() || path == "/") break;
            path = path.substr(0, std::max<size_t>(path.rfind('/'), 1));
        }
    }
    return limit;
}

// "VmSize:   123456 kB" and the like from /proc/self/status, in bytes; 0 when unknown.
int64_t statusBytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, key.size() + 1, key + ":") != 0) continue;
        std::istringstream fields(line.substr(key.size() + 1));
        int64_t kilobytes = 0;
        return fields >> kilobytes ? kilobytes * 1024 : 0;
    }
    return 0;
}

// What is left of a process limit beyond what the process already holds of it.
int64_t processLimit(int resource, const char* usedKey) {
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kUnlimited;
    const int64_t cap = limit.rlim_cur > rlim_t(kUnlimited) ? kUnlimited : int64_t(limit.rlim_cur);
    return std::max<int64_t>(0, cap - statusBytes(usedKey));
}

}  // namespace

int64_t defaultMemoryLimit() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    // Unknown: a limit that still lets a large photograph through.
    const int64_t machine =
        pages <= 0 || pageSize <= 0 ? int64_t(16) << 30 : int64_t(pages) * int64_t(pageSize);
    const int64_t available =
        std::min({machine, controlGroupLimit(), processLimit(RLIMIT_AS, "VmSize"),
                  processLimit(RLIMIT_DATA, "VmData")});
    // The rest is for the plug-in's own code, its libraries, threads and small allocations.
    return available / 4 * 3;
}

}  // namespace filterhost
