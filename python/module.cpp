// hanzen._hanzen: the native part of the Python package hanzen, which
// re-exports what users call (see hanzen/__init__.py).
#include <pybind11/pybind11.h>

#include "cli/convert_command.h"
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

    // The library's failures as hanzen.ConversionError(code, message, path).
    py::register_exception_translator([](std::exception_ptr failure) {
        auto raise = [](int code, const std::string& message, const std::string& path) {
            // The Python class is looked up when a failure is translated, not while this module
            // loads.
            const py::object errors = py::module_::import("hanzen._errors");
            // os.fsdecode mirrors os.fsencode, so a path comes back in the form Python's file
            // functions accept.
            const py::object where = py::module_::import("os").attr("fsdecode")(py::bytes(path));
            // With surrogateescape, message bytes that aren't UTF-8 become lone surrogates instead
            // of raising a second error here.
            const py::object text = py::bytes(message).attr("decode")("utf-8", "surrogateescape");
            const py::object error = errors.attr("ConversionError")(code, text, where);
            PyErr_SetObject(error.get_type().ptr(), error.ptr());
        };
        try {
            // An exception that none of the handlers below matches leaves the translator again,
            // and pybind11 then tries the next one registered.
            if (failure) std::rethrow_exception(failure);
        } catch (const hanzen::library::EInOutError& e) {
            // This message is converted from code page 932, because raise decodes UTF-8.
            raise(e.ErrorCode, hanzen::cli::Cp932ToUtf8(e.Message()), e.Path());
        } catch (const hanzen::library::ESourceChanged& e) {
            // The code is a fixed -1 here and for unreadable settings; only EInOutError passes its
            // own.
            raise(-1, e.Message(), e.Path());
        } catch (const hanzen::cli::EUnreadableSettings& e) {
            raise(-1, e.what(), e.Path);
        }
    });
}
