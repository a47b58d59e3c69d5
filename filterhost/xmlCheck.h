#pragma once

// A check of text that the host hands to the plug-in as preset XML: whether it is a well-formed
// XML document with the expected root element. The plug-in passes over text that does not read;
// the host says where it breaks, so that a user of a batch learns why the look changed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace filterhost {

struct XmlProblem {
    int64_t line = 1;    // from 1
    int64_t column = 1;  // from 1, in bytes
    std::string what;
};

// The first place where `text` stops being a well-formed XML document whose root element is
// named `root`, or nothing. Elements nested deeper than maxDepth count as a problem too.
std::optional<XmlProblem> checkXml(std::string_view text, std::string_view root, int maxDepth = 64);

}  // namespace filterhost
