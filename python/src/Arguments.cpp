// The argument checks of the bindings: Python numbers into the library's
// integer and floating-point types, with TypeError for a value of the wrong
// kind and ValueError for one out of range, each naming the argument.
#include <limits>
#include <string>

#include "Bindings.h"

namespace orxpy {
namespace {

// The value of a Python integer (or of an object with __index__, a NumPy
// integer say) as a long long; bool is refused, being no count or index.
long long integerOf(py::handle value, const char* name, bool& overflow) {
  if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr())) {
    throw py::type_error(std::string(name) + " must be an integer, not " +
                         std::string(py::str(py::type::of(value).attr("__name__"))));
  }
  const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
  if (!index) throw py::error_already_set();
  int over = 0;
  const long long n = PyLong_AsLongLongAndOverflow(index.ptr(), &over);
  if (n == -1 && PyErr_Occurred()) throw py::error_already_set();
  overflow = over != 0;
  return n;
}

}  // namespace

std::uint32_t toUint32(py::handle value, const char* name) {
  bool overflow = false;
  const long long n = integerOf(value, name, overflow);
  if (overflow || n < 0 || n > static_cast<long long>(std::numeric_limits<std::uint32_t>::max())) {
    throw py::value_error(std::string(name) + " must lie in 0 ... 4294967295, not " + std::string(py::str(value)));
  }
  return static_cast<std::uint32_t>(n);
}

std::int32_t toInt32(py::handle value, const char* name) {
  bool overflow = false;
  const long long n = integerOf(value, name, overflow);
  if (overflow || n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max()) {
    throw py::value_error(std::string(name) + " must lie in -2147483648 ... 2147483647, not " +
                          std::string(py::str(value)));
  }
  return static_cast<std::int32_t>(n);
}

std::uint64_t toUint64(py::handle value, const char* name) {
  if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr())) {
    throw py::type_error(std::string(name) + " must be an integer, not " +
                         std::string(py::str(py::type::of(value).attr("__name__"))));
  }
  const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
  if (!index) throw py::error_already_set();
  const unsigned long long n = PyLong_AsUnsignedLongLong(index.ptr());
  if (n == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    PyErr_Clear();
    throw py::value_error(std::string(name) + " must lie in 0 ... 2^64 - 1, not " + std::string(py::str(value)));
  }
  return n;
}

orx::ScanHalf toHalf(py::handle value) {
  bool overflow = false;
  const long long n = integerOf(value, "half", overflow);
  if (overflow || (n != 0 && n != 1)) {
    throw py::value_error("half must be 0 (FIRST_HALF) or 1 (SECOND_HALF), not " + std::string(py::str(value)));
  }
  return n == 0 ? orx::FirstHalf : orx::SecondHalf;
}

double toDouble(py::handle value, const char* name) {
  const auto refuse = [&] {
    return py::type_error(std::string(name) + " must be a real number, not " +
                          std::string(py::str(py::type::of(value).attr("__name__"))));
  };
  if (PyBool_Check(value.ptr())) throw refuse();
  const double d = PyFloat_AsDouble(value.ptr());
  if (d == -1.0 && PyErr_Occurred()) {
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw py::error_already_set();
    PyErr_Clear();
    throw refuse();
  }
  return d;
}

}  // namespace orxpy
