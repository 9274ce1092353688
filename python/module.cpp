// hanzen._hanzen: the native part of the Python package hanzen, which
// re-exports what users call (see hanzen/__init__.py).
#include <pybind11/pybind11.h>

#include "cli/cp932_text.h"
#include "library/errors.h"
#include "python/bindings.h"

namespace py = pybind11;

PYBIND11_MODULE(_hanzen, m) {
    m.doc() = "The native part of the hanzen package; use the names hanzen exports.";
    hanzen::python::BindConverter(m);
    hanzen::python::BindFiles(m);
    hanzen::python::BindSettings(m);
    hanzen::python::BindChunks(m);

    // A file error of the library as hanzen.ConversionError(code, message, path).
    py::register_exception_translator([](std::exception_ptr failure) {
        try {
            if (failure) std::rethrow_exception(failure);
        } catch (const hanzen::library::EInOutError& e) {
            const py::object errors = py::module_::import("hanzen._errors");
            const py::object path = py::module_::import("os").attr("fsdecode")(py::bytes(e.Path()));
            const py::object error = errors.attr("ConversionError")(
                e.ErrorCode, hanzen::cli::Cp932ToUtf8(e.Message()), path);
            PyErr_SetObject(error.get_type().ptr(), error.ptr());
        }
    });
}
