/*
 * Presents a list of words to the tool's parser as a C argument vector, and turns a refusal into a
 * Python exception thrown through C++.
 */
#include "python/tool_arguments.h"

#include <pybind11/pybind11.h>


namespace py = pybind11;

namespace hanzen::python {

void RaiseValueError(const std::string& message) {
    // With surrogateescape an undecodable byte such as 0xFF becomes the lone surrogate U+DCFF
    // instead of failing the decode.
    const py::object text = py::bytes(message).attr("decode")("utf-8", "surrogateescape");
    PyErr_SetObject(PyExc_ValueError, text.ptr());
    throw py::error_already_set();
}

hanzen::cli::TConvertArgs ParseToolArguments(const std::vector<std::string>& arguments) {
    std::vector<std::string> words = {"convert"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers refer into words, so it must not change until parsing is done.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    hanzen::cli::TConvertArgs args;
    std::string error;
    if (!hanzen::cli::ParseConvertArgs(static_cast<int>(words.size()), argv.data(), args, error))
        RaiseValueError(error);
    return args;
}

}  // namespace hanzen::python
