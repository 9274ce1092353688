// The command line of `hanzen convert` that hanzen/__init__.py builds from
// keyword arguments, parsed by the tool's own parser.
#pragma once

#include <string>
#include <vector>

#include "cli/convert_args.h"
#include "cli/convert_command.h"

namespace hanzen::python {

// Parses `hanzen convert ARGUMENTS...`; a command line the tool refuses
// raises ValueError with the tool's message.
hanzen::cli::TConvertArgs ParseToolArguments(const std::vector<std::string>& arguments);

// Keeps what a run reports, for the Python side to turn into warnings and
// exceptions once it holds the GIL again; never a progress display.
class TCollectingListener final : public hanzen::cli::TConvertListener {
public:
    void Notice(const std::string& text) override { Notices.push_back(text); }
    void Failed(const hanzen::cli::TConvertFailure& failure) override { Failures.push_back(failure); }
    bool WantsProgress() const override { return false; }

    std::vector<std::string> Notices;
    std::vector<hanzen::cli::TConvertFailure> Failures;
};

// Raises ValueError with a message that may hold a path's undecodable bytes.
[[noreturn]] void RaiseValueError(const std::string& message);

}  // namespace hanzen::python
