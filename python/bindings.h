// The parts of the native module hanzen._hanzen, each adding its names.
#pragma once

#include <pybind11/pybind11.h>

namespace hanzen::python {

void BindConverter(pybind11::module_& m);  // Converter
void BindFiles(pybind11::module_& m);      // convert_file
void BindSettings(pybind11::module_& m);   // settings_read, settings_write
void BindChunks(pybind11::module_& m);     // the pieces of hanzen.dask.convert_large

}  // namespace hanzen::python
