#pragma once

#include <stdexcept>
#include <string>

namespace filterhost {

// A failure of the stand-in host itself (bad input, unreadable file, a plug-in that cannot be
// loaded), as opposed to a result the plug-in reports. Its message is one line for the user.
class HostError : public std::runtime_error {
public:
    explicit HostError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace filterhost
