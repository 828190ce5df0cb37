// orxbase: the library from Python. Scans simulated through the library's
// road, its angle geometry, point coding and services, with NumPy arrays
// that the library fills in place.
#include "Bindings.h"
#include "OrxBase/base/Version.h"

PYBIND11_MODULE(orxbase, m) {
  m.doc() =
      "The OrxBase library from Python: the simulated scan road, the scanner's angle geometry, "
      "the coding of scan points and the library's services, with NumPy arrays filled in place.";
  m.attr("__version__") = orx::ORXBASE_VERSION_STRING;
  orxpy::bindGeometry(m);
  orxpy::bindScan(m);
  orxpy::bindServices(m);
  orxpy::bindSimulation(m);
  pybind11::module_ bench = m.def_submodule("_bench", "C++ baselines of the benchmark script, timed in C++.");
  orxpy::bindBench(bench);
  // So that "import orxbase._bench" finds it as well.
  pybind11::module_::import("sys").attr("modules")["orxbase._bench"] = bench;
}
