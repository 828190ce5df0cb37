// The pieces shared by the binding files of the orxbase Python module: how
// the library's String and SmartPtr cross into Python, the checks that turn
// bad arguments into TypeError and ValueError with a message that names the
// argument, and the functions that add each family of bindings.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>

#include "OrxBase/core/SmartPtr.h"
#include "OrxBase/geometry/ScanHalf.h"
#include "OrxBase/text/OrxString.h"

// Objects of the object model are held from Python by the library's own
// intrusive handle, so an object handed back and forth keeps one count.
PYBIND11_DECLARE_HOLDER_TYPE(T, orx::SmartPtr<T>, true)

namespace pybind11::detail {

// String crosses as str: its UTF-16 code units as they are, a surrogate pair
// as the one character it stands for, a lone surrogate as a lone surrogate
// (both ways, "surrogatepass"), NIL as None.
template <>
struct type_caster<orx::String> {
  PYBIND11_TYPE_CASTER(orx::String, const_name("str | None"));

  bool load(handle src, bool /*convert*/) {
    if (src.is_none()) {
      value = orx::String::NIL;
      return true;
    }
    if (!PyUnicode_Check(src.ptr())) return false;
    object bytes = reinterpret_steal<object>(PyUnicode_AsEncodedString(src.ptr(), "utf-16-le", "surrogatepass"));
    if (!bytes) throw error_already_set();
    const char* data = PyBytes_AS_STRING(bytes.ptr());
    const Py_ssize_t size = PyBytes_GET_SIZE(bytes.ptr());
    if (size / 2 > INT32_MAX) throw value_error("orxbase: a text of more than 2^31 - 1 UTF-16 code units");
    // The bytes object holds whole, aligned UTF-16 code units.
    const auto* units = reinterpret_cast<const char16_t*>(data);
    value = orx::String(size == 0 ? u"" : units, static_cast<int>(size / 2));
    return true;
  }

  static handle cast(const orx::String& src, return_value_policy /*policy*/, handle /*parent*/) {
    if (src.isNil()) return none().release();
    int byteOrder = -1;  // little-endian, as the machine holds the code units
    PyObject* text = PyUnicode_DecodeUTF16(reinterpret_cast<const char*>(src.str()),
                                           static_cast<Py_ssize_t>(src.length()) * 2, "surrogatepass", &byteOrder);
    if (text == nullptr) throw error_already_set();
    return text;
  }
};

}  // namespace pybind11::detail

namespace orxpy {

namespace py = pybind11;

// An unsigned 32-bit number from a Python integer (or anything with
// __index__): TypeError for anything else, ValueError outside 0 ... 2^32 - 1.
std::uint32_t toUint32(py::handle value, const char* name);
// An unsigned 64-bit number likewise.
std::uint64_t toUint64(py::handle value, const char* name);
// A 32-bit int likewise.
std::int32_t toInt32(py::handle value, const char* name);
// A scan half from 0 or 1 (FirstHalf, SecondHalf).
orx::ScanHalf toHalf(py::handle value);
// A float from a Python number: TypeError for anything else.
double toDouble(py::handle value, const char* name);

// Whether the array holds T in the machine's byte order.
template <class T>
bool holds(const py::array& array) {
  const auto& api = py::detail::npy_api::get();
  return api.PyArray_EquivTypes_(py::detail::array_proxy(array.ptr())->descr, py::dtype::of<T>().ptr());
}

// The NumPy array behind value if it holds T, C-contiguous (a strided view
// is made contiguous first); TypeError naming the wanted dtype otherwise.
// Only for inputs: outputs are always new arrays.
template <class T>
py::array_t<T> requireArray(py::handle value, const char* function, const char* name, const char* dtypeName) {
  if (!py::isinstance<py::array>(value)) {
    throw py::type_error(std::string(function) + ": " + name + " must be a NumPy array of " + dtypeName + ", not " +
                         std::string(py::str(py::type::of(value).attr("__name__"))));
  }
  const py::array array = py::reinterpret_borrow<py::array>(value);
  if (!holds<T>(array)) {
    throw py::type_error(std::string(function) + ": " + name + " must be a NumPy array of " + dtypeName + ", not " +
                         std::string(py::str(array.dtype())) + " (convert it with .astype(numpy." + dtypeName + "))");
  }
  return py::array_t<T, py::array::c_style | py::array::forcecast>::ensure(array);
}

// A new array of T in the shape of like.
template <class T>
py::array_t<T> arrayLike(const py::array& like) {
  return py::array_t<T>(std::vector<py::ssize_t>(like.shape(), like.shape() + like.ndim()));
}

void bindGeometry(py::module_& m);
void bindScan(py::module_& m);
void bindServices(py::module_& m);
void bindSimulation(py::module_& m);
void bindBench(py::module_& bench);

}  // namespace orxpy
