// hanzen.convert_file's native part: hanzen convert's own code run with the
// command line that hanzen/__init__.py builds from the keyword arguments, so
// every option, check and guarantee is the tool's.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>
#include <tuple>
#include <vector>

#include "cli/convert_command.h"
#include "python/bindings.h"
#include "python/tool_arguments.h"

namespace py = pybind11;

namespace hanzen::python {

namespace {

using TFailureTuple = std::tuple<int, int, bool, py::bytes, py::bytes, py::bytes>;

// Runs `hanzen convert ARGUMENTS...` (each argument bytes, as os.fsencode
// gives paths) and returns (status, notices, failures), each failure as
// (status, code, same_file, message, path, text). The texts are bytes too, since they
// may hold a path's bytes (UTF-8 otherwise).
std::tuple<int, std::vector<py::bytes>, std::vector<TFailureTuple>> RunConvert(
    const std::vector<std::string>& arguments) {
    const hanzen::cli::TConvertArgs args = ParseToolArguments(arguments);
    TCollectingListener listener;
    int status = 0;
    {
        py::gil_scoped_release unlocked;  // the run takes the library lock
        status = hanzen::cli::RunConvertArgs(args, listener);
    }
    std::vector<TFailureTuple> failures;
    for (const hanzen::cli::TConvertFailure& f : listener.Failures)
        failures.emplace_back(f.Status, f.Code, f.SameFile, py::bytes(f.Message), py::bytes(f.Path), py::bytes(f.Text));
    std::vector<py::bytes> notices(listener.Notices.begin(), listener.Notices.end());
    return {status, notices, failures};
}

}  // namespace

void BindFiles(py::module_& m) {
    m.def("run_convert", &RunConvert, py::arg("arguments"),
          "Runs `hanzen convert ARGUMENTS...`; returns (status, notices, failures).");
}

}  // namespace hanzen::python
