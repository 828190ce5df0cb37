// Scan data from Python: the coding parameters (ScanPtCodeInfo, made from
// and written as their text form) and the codec (ScanPtCodeInterf), which
// decodes a coded scan line (bytes or any buffer of raw points, 20 bytes
// each, as the library lays them out) straight into new NumPy arrays.
#include <cstring>
#include <string>
#include <vector>

#include "Bindings.h"
#include "OrxBase/scan/ScanLinePt.h"
#include "OrxBase/scan/ScanPtCodeInfo.h"
#include "OrxBase/scan/ScanPtCodeInterf.h"
#include "OrxBase/scan/StaticVector.h"

namespace orxpy {
namespace {

using orx::RawScanLinePt;
using orx::ScanPtCodeInfo;
using orx::ScanPtCodeInterf;
using orx::SmartPtr;
using orx::SVec3d;
using orx::SVec5d;

// The codec with the parameters it codes with, which it does not own.
struct Codec {
  explicit Codec(SmartPtr<ScanPtCodeInfo> parameters) : info(std::move(parameters)), codec(info.get()) {}
  SmartPtr<ScanPtCodeInfo> info;
  ScanPtCodeInterf codec;
};

// The raw points of a buffer, held for one call. A buffer that does not lie
// on the points' 4-byte boundary (a memoryview cut at an odd offset) is
// copied once, so that the codec reads aligned points.
class RawPoints {
 public:
  RawPoints(py::handle line, const char* function) {
    if (PyObject_GetBuffer(line.ptr(), &view_, PyBUF_SIMPLE) != 0) {
      PyErr_Clear();
      throw py::type_error(std::string(function) + ": line must be bytes or a contiguous buffer of raw points, not " +
                           std::string(py::str(py::type::of(line).attr("__name__"))));
    }
    const auto bytes = static_cast<std::size_t>(view_.len);
    if (bytes % sizeof(RawScanLinePt) != 0) {
      PyBuffer_Release(&view_);
      throw py::value_error(std::string(function) + ": a coded scan line is whole raw points of " +
                            std::to_string(sizeof(RawScanLinePt)) + " bytes, not " + std::to_string(bytes) + " bytes");
    }
    if (bytes / sizeof(RawScanLinePt) > UINT32_MAX) {
      PyBuffer_Release(&view_);
      throw py::value_error(std::string(function) + ": more than 2^32 - 1 points in one line");
    }
    count_ = static_cast<std::uint32_t>(bytes / sizeof(RawScanLinePt));
    if (reinterpret_cast<std::uintptr_t>(view_.buf) % alignof(RawScanLinePt) == 0) {
      points_ = static_cast<const RawScanLinePt*>(view_.buf);
    } else {
      copy_.resize(count_);
      std::memcpy(copy_.data(), view_.buf, bytes);
      points_ = copy_.data();
    }
  }
  ~RawPoints() { PyBuffer_Release(&view_); }
  RawPoints(const RawPoints&) = delete;
  RawPoints& operator=(const RawPoints&) = delete;

  const RawScanLinePt* points() const noexcept { return points_; }
  std::uint32_t count() const noexcept { return count_; }

 private:
  Py_buffer view_{};
  const RawScanLinePt* points_ = nullptr;
  std::uint32_t count_ = 0;
  std::vector<RawScanLinePt> copy_;
};

// The distances and phases of every point of a line, by one decodePoints
// call into the arrays' own memory; None where the codec fails.
template <class T>
py::object decodeInto(const ScanPtCodeInterf& codec, const RawPoints& raw) {
  const auto n = static_cast<py::ssize_t>(raw.count());
  py::array_t<T> distances(n);
  py::array_t<T> phases({n, py::ssize_t{5}});
  static_assert(sizeof(SVec5d<T>) == 5 * sizeof(T));
  if (!codec.decodePoints(raw.points(), raw.count(), distances.mutable_data(),
                          reinterpret_cast<SVec5d<T>*>(phases.mutable_data()))) {
    return py::none();
  }
  py::dict fields;
  fields["distance"] = std::move(distances);
  fields["phases"] = std::move(phases);
  return fields;
}

template <class T, unsigned N>
SVec5d<T> vectorOf(py::handle values, const char* name) {
  if (!py::isinstance<py::sequence>(values) || py::len(values) != N) {
    throw py::type_error(std::string(name) + " must be a sequence of " + std::to_string(N) + " numbers");
  }
  const py::tuple items(py::reinterpret_borrow<py::object>(values));
  SVec5d<T> v{};
  for (unsigned i = 0; i < N; ++i) {
    if constexpr (std::is_same_v<T, double>) {
      v[i] = toDouble(items[i], name);
    } else if constexpr (std::is_same_v<T, unsigned short>) {
      const std::uint32_t n = toUint32(items[i], name);
      if (n > 0xFFFF) throw py::value_error(std::string(name) + " must hold numbers in 0 ... 65535");
      v[i] = static_cast<unsigned short>(n);
    } else {
      v[i] = toInt32(items[i], name);
    }
  }
  return v;
}

template <class T>
py::tuple tupleOf(const SVec5d<T>& v) {
  return py::make_tuple(v[0], v[1], v[2], v[3], v[4]);
}

py::object rawPointDtype() {
  py::dict spec;
  spec["names"] = py::make_tuple("distance", "value", "phases", "extra");
  spec["formats"] = py::make_tuple("<i4", "<u2", py::make_tuple("<u2", 5), "<u2");
  spec["offsets"] = py::make_tuple(offsetof(RawScanLinePt, distance), offsetof(RawScanLinePt, value),
                                   offsetof(RawScanLinePt, phases), offsetof(RawScanLinePt, extra));
  spec["itemsize"] = sizeof(RawScanLinePt);
  return py::module_::import("numpy").attr("dtype")(spec);
}

}  // namespace

void bindScan(py::module_& m) {
  const py::object dtype = rawPointDtype();
  m.attr("RAW_POINT_DTYPE") = dtype;

  py::class_<ScanPtCodeInfo, SmartPtr<ScanPtCodeInfo>>(
      m, "ScanPtCodeInfo",
      "The parameters with which scan points are coded; text form: dataMode, the five rawDistFact, "
      "the five rawDistRange, distOffset, distFactor, sensorMode.")
      .def(py::init([](py::handle sensorMode) {
             return SmartPtr<ScanPtCodeInfo>(new ScanPtCodeInfo(toInt32(sensorMode, "sensor_mode")));
           }),
           py::arg("sensor_mode") = 0, "The defaults of a sensor mode (0, 1 or 2).")
      .def_static(
          "from_text",
          [](const orx::String& text) {
            SmartPtr<ScanPtCodeInfo> info(new ScanPtCodeInfo());
            orx::String rest = text;
            rest >> *info;
            return info;
          },
          py::arg("text"), "The parameters read off their text form; missing values read 0.")
      .def("to_text",
           [](const ScanPtCodeInfo& self) {
             orx::String text(u"");
             text << self;
             return text;
           })
      .def("__str__",
           [](const ScanPtCodeInfo& self) {
             orx::String text(u"");
             text << self;
             return text;
           })
      .def_property("data_mode", &ScanPtCodeInfo::getDataMode,
                    [](ScanPtCodeInfo& self, py::handle v) { self.setDataMode(toInt32(v, "data_mode")); })
      .def_property(
          "raw_dist_fact", [](const ScanPtCodeInfo& self) { return tupleOf(self.getRawDistFact()); },
          [](ScanPtCodeInfo& self, py::handle v) { self.setRawDistFact(vectorOf<double, 5>(v, "raw_dist_fact")); })
      .def_property(
          "raw_dist_range", [](const ScanPtCodeInfo& self) { return tupleOf(self.getRawDistRange()); },
          [](ScanPtCodeInfo& self, py::handle v) { self.setRawDistRange(vectorOf<int, 5>(v, "raw_dist_range")); })
      .def_property("dist_offset", &ScanPtCodeInfo::getDistOffset,
                    [](ScanPtCodeInfo& self, py::handle v) { self.setDistOffset(toDouble(v, "dist_offset")); })
      .def_property("dist_factor", &ScanPtCodeInfo::getDistFactor,
                    [](ScanPtCodeInfo& self, py::handle v) { self.setDistFactor(toDouble(v, "dist_factor")); })
      .def_property("sensor_mode", &ScanPtCodeInfo::getSensorMode,
                    [](ScanPtCodeInfo& self, py::handle v) { self.setSensorMode(toInt32(v, "sensor_mode")); });

  py::class_<Codec>(m, "ScanPtCodeInterf",
                    "The codec of scan points with the parameters of a ScanPtCodeInfo. Each operation gives None "
                    "where the C++ call fails (an unknown data mode, say).")
      .def(py::init([](const SmartPtr<ScanPtCodeInfo>& info) {
             if (info == nullptr) throw py::type_error("info must be a ScanPtCodeInfo, not None");
             return new Codec(info);
           }),
           py::arg("info"))
      .def_property_readonly("info", [](const Codec& self) { return self.info; })
      .def_property(
          "phase_ref_val",
          [](const Codec& self) {
            const SVec3d<int>& v = self.codec.getPhaseRefVal();
            return py::make_tuple(v[0], v[1], v[2]);
          },
          [](Codec& self, py::handle v) {
            if (!py::isinstance<py::sequence>(v) || py::len(v) != 3)
              throw py::type_error("phase_ref_val must be a sequence of 3 integers");
            const py::tuple items(py::reinterpret_borrow<py::object>(v));
            SVec3d<int> ref{};
            for (unsigned i = 0; i < 3; ++i) ref[i] = toInt32(items[i], "phase_ref_val");
            self.codec.setPhaseRefVal(ref);
          })
      .def(
          "decode_points",
          [](const Codec& self, py::handle line, bool asFloat) {
            const RawPoints raw(line, "decode_points");
            return asFloat ? decodeInto<double>(self.codec, raw) : decodeInto<int>(self.codec, raw);
          },
          py::arg("line"), py::arg("as_float") = false,
          "The points of a coded line (bytes or a buffer of raw points) decoded: a dict of 'distance' (n) and "
          "'phases' (n x 5), int32 in the codec's integer unit, or float64 with as_float; None where the codec "
          "fails.")
      .def(
          "code_points",
          [](const Codec& self, py::handle distances, py::handle phases) -> py::object {
            const py::array_t<int> d = requireArray<int>(distances, "code_points", "distances", "int32");
            const py::array_t<int> p = requireArray<int>(phases, "code_points", "phases", "int32");
            if (d.ndim() != 1) throw py::value_error("code_points: distances must be one-dimensional");
            if (p.ndim() != 2 || p.shape(0) != d.shape(0) || p.shape(1) != 5) {
              throw py::value_error("code_points: phases must have the shape (" + std::to_string(d.shape(0)) +
                                    ", 5), one row of five phases per distance");
            }
            const auto n = static_cast<std::size_t>(d.shape(0));
            py::bytes out(nullptr, static_cast<py::ssize_t>(n * sizeof(RawScanLinePt)));
            auto* points = reinterpret_cast<RawScanLinePt*>(PyBytes_AS_STRING(out.ptr()));
            const int* dist = d.data();
            const auto* ph = reinterpret_cast<const SVec5d<int>*>(p.data());
            for (std::size_t i = 0; i < n; ++i) {
              RawScanLinePt pt = RawScanLinePt::NIL;
              if (!self.codec.codeDistance(dist[i], pt.distance) || !self.codec.codePhases(ph[i], pt.phases))
                return py::none();
              std::memcpy(points + i, &pt, sizeof pt);
            }
            return out;
          },
          py::arg("distances"), py::arg("phases"),
          "A coded line (bytes of raw points, value and extra 0) from int32 distances (n) and phases (n x 5); "
          "None where the codec fails.")
      .def(
          "raw_points",
          [dtype](const Codec&, py::handle line) {
            return py::module_::import("numpy").attr("frombuffer")(line, dtype);
          },
          py::arg("line"), "The raw points of a coded line as a structured array over its bytes (no copy).")
      .def(
          "decode_distance",
          [](const Codec& self, py::handle coded, bool asFloat) -> py::object {
            const int c = toInt32(coded, "coded");
            if (asFloat) {
              double d = 0;
              return self.codec.decodeDistance(c, d) ? py::object(py::float_(d)) : py::none();
            }
            int d = 0;
            return self.codec.decodeDistance(c, d) ? py::object(py::int_(d)) : py::none();
          },
          py::arg("coded"), py::arg("as_float") = false)
      .def(
          "code_distance",
          [](const Codec& self, py::handle distance) -> py::object {
            int coded = 0;
            bool ok = false;
            if (PyFloat_Check(distance.ptr())) {
              ok = self.codec.codeDistance(toDouble(distance, "distance"), coded);
            } else {
              ok = self.codec.codeDistance(toInt32(distance, "distance"), coded);
            }
            return ok ? py::object(py::int_(coded)) : py::none();
          },
          py::arg("distance"), "The coded distance of an int (integer unit) or a float; None where it fails.")
      .def(
          "decode_phases",
          [](const Codec& self, py::handle coded, bool asFloat) -> py::object {
            const SVec5d<unsigned short> c = vectorOf<unsigned short, 5>(coded, "coded");
            if (asFloat) {
              SVec5d<double> p{};
              return self.codec.decodePhases(c, p) ? py::object(tupleOf(p)) : py::none();
            }
            SVec5d<int> p{};
            return self.codec.decodePhases(c, p) ? py::object(tupleOf(p)) : py::none();
          },
          py::arg("coded"), py::arg("as_float") = false)
      .def(
          "code_phases",
          [](const Codec& self, py::handle phases) -> py::object {
            SVec5d<unsigned short> coded{};
            const py::tuple items(py::reinterpret_borrow<py::object>(phases));
            bool floats = false;
            for (py::handle item : items) floats = floats || PyFloat_Check(item.ptr());
            const bool ok = floats ? self.codec.codePhases(vectorOf<double, 5>(phases, "phases"), coded)
                                   : self.codec.codePhases(vectorOf<int, 5>(phases, "phases"), coded);
            return ok ? py::object(tupleOf(coded)) : py::none();
          },
          py::arg("phases"))
      .def(
          "decode_raw_dist",
          [](const Codec& self, py::handle coded) -> py::object {
            int raw = 0;
            return self.codec.decodeRawDist(toInt32(coded, "coded"), raw) ? py::object(py::int_(raw)) : py::none();
          },
          py::arg("coded"))
      .def(
          "code_raw_dist",
          [](const Codec& self, py::handle raw) -> py::object {
            int coded = 0;
            return self.codec.codeRawDist(toInt32(raw, "raw_distance"), coded) ? py::object(py::int_(coded))
                                                                               : py::none();
          },
          py::arg("raw_distance"))
      .def(
          "decode_raw_phases",
          [](const Codec& self, py::handle coded) -> py::object {
            SVec5d<int> raw{};
            return self.codec.decodeRawPhases(vectorOf<unsigned short, 5>(coded, "coded"), raw)
                       ? py::object(tupleOf(raw))
                       : py::none();
          },
          py::arg("coded"))
      .def(
          "code_raw_phases",
          [](const Codec& self, py::handle raw) -> py::object {
            SVec5d<unsigned short> coded{};
            return self.codec.codeRawPhases(vectorOf<int, 5>(raw, "raw_phases"), coded) ? py::object(tupleOf(coded))
                                                                                        : py::none();
          },
          py::arg("raw_phases"));
}

}  // namespace orxpy
