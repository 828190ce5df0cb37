// The angle geometry from Python: the encoder angle mappers, the row/theta
// converter and the horizontal angle converter. Each conversion takes a
// scalar (and gives a Python number) or a NumPy array of the library's type
// for it (uint32 indices and rows, float64 angles and positions) and gives
// a new array of the same shape, every element by the very C++ call that
// the scalar form makes, so both have the same bits.
#include <string>
#include <vector>

#include "Bindings.h"
#include "OrxBase/geometry/CompressedEncoderCalibParams.h"
#include "OrxBase/geometry/EncoderAngleMapperCalib.h"
#include "OrxBase/geometry/EncoderAngleMapperHomogen.h"
#include "OrxBase/geometry/EncoderAngleMapperInterface.h"
#include "OrxBase/geometry/HorizontalAngleConverter.h"
#include "OrxBase/geometry/ScanDataRowToThetaConverter.h"

namespace orxpy {
namespace {

using orx::EncoderAngleMapperCalib;
using orx::EncoderAngleMapperHomogen;
using orx::EncoderAngleMapperInterface;
using orx::HorizontalAngleConverter;
using orx::ScanDataRowToThetaConverter;
using orx::ScanHalf;
using orx::SmartPtr;

// The general template has no body, so convertEach over an element type without a name below fails
// to compile instead of giving a message with a wrong dtype.
template <class T>
struct DtypeName;
template <>
struct DtypeName<std::uint32_t> {
  static constexpr const char* value = "uint32";
};
template <>
struct DtypeName<double> {
  static constexpr const char* value = "float64";
};

template <class T>
T scalarOf(py::handle value, const char* name) {
  if constexpr (std::is_same_v<T, double>) {
    return toDouble(value, name);
  } else {
    return toUint32(value, name);
  }
}

// convert(x) over a scalar or every element of an array of In.
template <class In, class Out, class Convert>
py::object convertEach(py::handle values, const char* function, const char* name, Convert convert) {
  // Only a real NumPy array takes the array path. A NumPy scalar such as numpy.uint32(5) counts as
  // a number and gives a Python number, while an array of no dimensions gives an array of no
  // dimensions.
  if (!py::isinstance<py::array>(values)) {
    // bool is ruled out first because Python counts it as an integer. For double, complex has to
    // be excluded by name, since PyNumber_Check accepts it; an int is fine there. For uint32 the
    // value needs __index__, so 3.0 is refused although it is whole.
    const bool number = !PyBool_Check(values.ptr()) &&
                        (std::is_same_v<In, double> ? PyNumber_Check(values.ptr()) && !PyComplex_Check(values.ptr())
                                                    : PyIndex_Check(values.ptr()));
    if (!number) {
      throw py::type_error(std::string(function) + ": " + name + " must be " +
                           (std::is_same_v<In, double> ? "a float" : "an int") + " or a NumPy array of " +
                           DtypeName<In>::value + ", not " +
                           std::string(py::str(py::type::of(values).attr("__name__"))));
    }
    // The kind of the value is settled by now, but not its range: 4294967296 as an index passes
    // the test above and gets its ValueError from toUint32.
    return py::cast(convert(scalarOf<In>(values, name)));
  }
  // The dtype has to match exactly, so an int64 array is refused and not converted silently. A
  // strided or transposed view arrives here as a contiguous copy, which the flat loop below relies
  // on.
  const py::array_t<In> in = requireArray<In>(values, function, name, DtypeName<In>::value);
  // Input and output have the same shape and the same C order, so one flat index names the same
  // element in both: in shape (2, 3), element [1][2] is number 5 of each.
  py::array_t<Out> out = arrayLike<Out>(in);
  const In* from = in.data();
  Out* to = out.mutable_data();
  const py::ssize_t n = in.size();
  // An empty array makes no call and gives an empty array. The loop runs with the GIL held, one
  // convert call per element.
  for (py::ssize_t i = 0; i < n; ++i) to[i] = convert(from[i]);
  return out;
}

// Both converter constructors below pass their mapper through here, so None ends in a TypeError
// before a converter is made. The handle returned shares the caller's object and adds const, which
// the get_encoder_angle_mapper functions have to take off again.
SmartPtr<const EncoderAngleMapperInterface> requireMapper(const SmartPtr<EncoderAngleMapperInterface>& mapper) {
  if (mapper == nullptr) throw py::type_error("mapper must be an encoder angle mapper, not None");
  return mapper;
}

// Turns the Python terms into the library's parameters, in the order given. None gives no terms at
// all, and a bad term throws, so a partly filled result never reaches the caller.
orx::CompressedEncoderCalibParams paramsOf(py::handle terms) {
  orx::CompressedEncoderCalibParams params;
  if (terms.is_none()) return params;
  // A generator fails this test, having no sequence access. An N x 3 array passes, and the loop
  // then sees each of its rows as one term.
  if (!py::isinstance<py::sequence>(terms) && !py::isinstance<py::array>(terms)) {
    throw py::type_error("terms must be a sequence of (amplitude, frequency, phase) triples");
  }
  for (py::handle term : terms) {
    if (!py::isinstance<py::sequence>(term) && !py::isinstance<py::array>(term)) {
      throw py::type_error("each calibration term must be an (amplitude, frequency, phase) triple");
    }
    // Making a tuple of the term lets a list, a tuple and an array row share the same size test
    // and indexing. A term of [1, 2] has size 2 and is refused with that number in the message.
    const py::tuple triple(py::reinterpret_borrow<py::object>(term));
    if (triple.size() != 3) {
      throw py::value_error("each calibration term must have 3 values (amplitude, frequency, phase), not " +
                            std::to_string(triple.size()));
    }
    // The order of the values must match that of EncoderCalibTerm. Braces evaluate from left to
    // right, so with several bad values the amplitude is reported before the frequency and the
    // phase.
    params.terms.push_back(
        {toDouble(triple[0], "amplitude"), toDouble(triple[1], "frequency"), toDouble(triple[2], "phase")});
  }
  return params;
}

}  // namespace

// The order of registration matters: pybind11 needs a base class registered before the classes
// derived from it, so the mapper interface has to stay ahead of the homogeneous and the calibrated
// mapper.
void bindGeometry(py::module_& m) {
  // The halves are exposed as plain ints, and toHalf accepts just 0 and 1, so these constants can
  // be passed straight to each method that takes a half.
  m.attr("FIRST_HALF") = static_cast<int>(orx::FirstHalf);
  m.attr("SECOND_HALF") = static_cast<int>(orx::SecondHalf);

  // This class has no init, so Python cannot construct it; it carries the methods that the
  // concrete mappers inherit. The holder is SmartPtr, as for the derived classes, because pybind11
  // wants the same kind of holder throughout a hierarchy.
  py::class_<EncoderAngleMapperInterface, SmartPtr<EncoderAngleMapperInterface>>(
      m, "EncoderAngleMapperInterface",
      "The conversion between the pulse index of an axis encoder and the axis angle (radians).")
      .def(
          "alpha_from_encoder_index",
          [](const EncoderAngleMapperInterface& self, py::handle indices) {
            // The lambda may hold self by reference, because convertEach finishes all its calls
            // before it returns.
            return convertEach<std::uint32_t, double>(
                indices, "alpha_from_encoder_index", "indices",
                [&self](std::uint32_t i) { return self.alphaFromEncoderIndex(i); });
          },
          py::arg("indices"), "The angle of each index (an int, or a uint32 array): the centre of its pulse interval.")
      .def(
          "encoder_index_from_alpha",
          [](const EncoderAngleMapperInterface& self, py::handle alphas) {
            // An array result is uint32, the very dtype alpha_from_encoder_index asks for, so it
            // can be passed back without a conversion.
            return convertEach<double, std::uint32_t>(alphas, "encoder_index_from_alpha", "alphas",
                                                      [&self](double a) { return self.encoderIndexFromAlpha(a); });
          },
          py::arg("alphas"), "The index nearest to each angle (a float, or a float64 array).")
      .def("get_encoder_pulses_per_revolution", &EncoderAngleMapperInterface::getEncoderPulsesPerRevolution);

  // Naming the interface as base gives this class the conversions bound above and lets its objects
  // be passed wherever a mapper is expected.
  py::class_<EncoderAngleMapperHomogen, EncoderAngleMapperInterface, SmartPtr<EncoderAngleMapperHomogen>>(
      m, "EncoderAngleMapperHomogen", "The mapping of an ideal encoder of N evenly spaced pulses (0 is taken as 10).")
      .def(py::init([](py::handle pulses) {
             return SmartPtr<EncoderAngleMapperHomogen>(
                 new EncoderAngleMapperHomogen(toUint32(pulses, "pulses_per_revolution")));
           }),
           py::arg("pulses_per_revolution"))
      .def("get_angle_step", &EncoderAngleMapperHomogen::getAngleStep);

  py::class_<EncoderAngleMapperCalib, EncoderAngleMapperInterface, SmartPtr<EncoderAngleMapperCalib>>(
      m, "EncoderAngleMapperCalib",
      "The mapping of a calibrated encoder: the even mapping plus the deviation of cosine terms, each "
      "(amplitude, frequency, phase).")
      .def(py::init([](py::handle pulses, py::handle terms) {
             // The pulse count is converted in a statement of its own, so a bad count is reported
             // before any bad term. The default None for terms becomes an empty list of terms in
             // paramsOf.
             const std::uint32_t n = toUint32(pulses, "pulses_per_revolution");
             return SmartPtr<EncoderAngleMapperCalib>(new EncoderAngleMapperCalib(n, paramsOf(terms)));
           }),
           py::arg("pulses_per_revolution"), py::arg("terms") = py::none())
      .def("get_calib_params",
           [](const EncoderAngleMapperCalib& self) {
             // The list is built anew on each call, so changing it leaves the mapper alone. Its
             // triples have the order paramsOf reads, so the result can be given to the
             // constructor as terms.
             py::list terms;
             for (const orx::EncoderCalibTerm& t : self.getCalibParams().terms)
               terms.append(py::make_tuple(t.amplitude, t.frequency, t.phase));
             return terms;
           })
      .def("get_max_deviation", &EncoderAngleMapperCalib::getMaxDeviation);

  py::class_<ScanDataRowToThetaConverter, SmartPtr<ScanDataRowToThetaConverter>>(
      m, "ScanDataRowToThetaConverter",
      "The conversions between the rows of a scan half, the points of a scan line and the vertical angle theta.")
      .def(py::init([](const SmartPtr<EncoderAngleMapperInterface>& mapper, py::handle firstRows,
                       py::handle subsampling, py::handle triggerOffset, py::handle oversample) {
             // The converter is held by a SmartPtr from the start, so it is released if one of the
             // checks below throws. Python receives it only after init has run.
             SmartPtr<ScanDataRowToThetaConverter> converter(new ScanDataRowToThetaConverter(requireMapper(mapper)));
             // The sequence test comes first because py::len raises an error of its own for an
             // object without a length, such as a single int; this way the message names the
             // argument.
             if (!py::isinstance<py::sequence>(firstRows) || py::len(firstRows) != 2) {
               throw py::type_error("encoder_index_of_first_row must be a pair (first half, second half)");
             }
             const py::tuple rows(py::reinterpret_borrow<py::object>(firstRows));
             // Entry 0 belongs to the first half and entry 1 to the second. The index is part of
             // the name, so the message tells which of the two was wrong.
             const std::uint32_t first[2] = {toUint32(rows[0], "encoder_index_of_first_row[0]"),
                                             toUint32(rows[1], "encoder_index_of_first_row[1]")};
             // C++ does not fix the order in which these arguments are evaluated, so when several
             // are bad, which one is reported first is not settled.
             converter->init(first, toUint32(subsampling, "subsampling"), toDouble(triggerOffset, "trigger_offset"),
                             toUint32(oversample, "oversample"));
             return converter;
           }),
           py::arg("mapper"), py::arg("encoder_index_of_first_row") = py::make_tuple(0, 0), py::arg("subsampling") = 1,
           py::arg("trigger_offset") = 0.0, py::arg("oversample") = 1)
      .def(
          "theta_from_row",
          [](const ScanDataRowToThetaConverter& self, py::handle rows, py::handle half) {
            // The half is checked once, before the rows are looked at, and then holds for every
            // element; an array of halves beside the rows is not supported.
            const ScanHalf h = toHalf(half);
            return convertEach<std::uint32_t, double>(rows, "theta_from_row", "rows",
                                                      [&](std::uint32_t r) { return self.thetaFromRow(r, h); });
          },
          py::arg("rows"), py::arg("half"), "The theta of each row (an int, or a uint32 array) of the half.")
      .def(
          "nearest_row_from_theta",
          [](const ScanDataRowToThetaConverter& self, py::handle thetas, py::handle half) {
            // As in theta_from_row, one half serves all elements. The uint32 rows that come back
            // can go into theta_from_row with the same half.
            const ScanHalf h = toHalf(half);
            return convertEach<double, std::uint32_t>(thetas, "nearest_row_from_theta", "thetas",
                                                      [&](double t) { return self.nearestRowFromTheta(t, h); });
          },
          py::arg("thetas"), py::arg("half"),
          "The row of the half whose theta is nearest to each theta (a float, or a float64 array).")
      .def("size_of_scanline", &ScanDataRowToThetaConverter::sizeOfScanline)
      .def(
          "scan_line_index_from_row",
          [](const ScanDataRowToThetaConverter& self, py::handle row, py::handle half) {
            // Takes single values only, as it does not go through convertEach: an array of several
            // rows raises a TypeError.
            return self.scanLineIndexFromRow(toUint32(row, "row"), toHalf(half));
          },
          py::arg("row"), py::arg("half"))
      .def(
          "row_from_scan_line_index",
          [](const ScanDataRowToThetaConverter& self, py::handle index) {
            // The library returns the half through this reference. It starts with a defined value,
            // so the tuple holds a valid half even if the call leaves it untouched; callers should
            // look at the row first, because 0xFFFFFFFF means the point lies in neither half.
            ScanHalf half = orx::FirstHalf;
            const std::uint32_t row = self.rowFromScanLineIndex(toUint32(index, "scan_line_index"), half);
            return py::make_tuple(row, static_cast<int>(half));
          },
          py::arg("scan_line_index"), "(row, half) of a point of the scan line; row 0xFFFFFFFF between the halves.")
      .def(
          "alpha_from_theta",
          [](const ScanDataRowToThetaConverter& self, py::handle theta, py::handle half) {
            return self.alphaFromTheta(toDouble(theta, "theta"), toHalf(half));
          },
          py::arg("theta"), py::arg("half"))
      .def(
          "theta_from_alpha",
          [](const ScanDataRowToThetaConverter& self, py::handle alpha, py::handle half) {
            return self.thetaFromAlpha(toDouble(alpha, "alpha"), toHalf(half));
          },
          py::arg("alpha"), py::arg("half"))
      .def("get_encoder_index_of_first_row",
           [](const ScanDataRowToThetaConverter& self, py::handle half) {
             // No argument name is given here, so Python can pass the half by position only.
             return self.getEncoderIndexOfFirstRow(toHalf(half));
           })
      .def("get_subsampling", &ScanDataRowToThetaConverter::getSubsampling)
      .def("get_trigger_offset", &ScanDataRowToThetaConverter::getTriggerOffset)
      .def("get_oversample", &ScanDataRowToThetaConverter::getOversample)
      .def("get_encoder_angle_mapper", [](const ScanDataRowToThetaConverter& self) {
        // The converter holds its mapper as const, but the class is registered with a handle to a
        // non-const mapper, hence the cast. The new handle points to the same object, whose count
        // lives inside it, so it stays alive even if the converter goes first.
        return SmartPtr<EncoderAngleMapperInterface>(
            const_cast<EncoderAngleMapperInterface*>(self.getEncoderAngleMapper().get()));
      });

  py::class_<HorizontalAngleConverter, SmartPtr<HorizontalAngleConverter>>(
      m, "HorizontalAngleConverter",
      "The conversion between positions of the horizontal axis (pulses of its 21-bit counter) and angles.")
      .def(py::init([](const SmartPtr<EncoderAngleMapperInterface>& mapper) {
             // A null mapper is stopped by requireMapper before the constructor is reached.
             return SmartPtr<HorizontalAngleConverter>(new HorizontalAngleConverter(requireMapper(mapper)));
           }),
           py::arg("mapper"))
      .def(
          "angle_from_encoder_index",
          [](const HorizontalAngleConverter& self, py::handle positions) {
            // Positions are doubles, so fractions of a pulse can be given. A single int is
            // accepted too, but an array of ints is refused until it is converted to float64.
            return convertEach<double, double>(positions, "angle_from_encoder_index", "positions",
                                               [&self](double p) { return self.angleFromEncoderIndex(p); });
          },
          py::arg("positions"), "The angle of each position (a float, or a float64 array).")
      .def(
          "encoder_index_from_angle",
          [](const HorizontalAngleConverter& self, py::handle angles) {
            // The result stays a float although it is whole, unlike the uint32 of
            // encoder_index_from_alpha, so it fits angle_from_encoder_index directly, also as an
            // array.
            return convertEach<double, double>(angles, "encoder_index_from_angle", "angles",
                                               [&self](double a) { return self.encoderIndexFromAngle(a); });
          },
          py::arg("angles"), "The mapper's index of each angle, a whole number (a float, or a float64 array).")
      .def(
          "compute_scan_half_angles",
          [](const HorizontalAngleConverter& self, py::handle start, py::handle end, py::handle stepsBefore,
             py::handle stepsPerIncrement, py::handle stepsPerHalf) {
            // The library writes its four results through references. All four are doubles, so the
            // compiler would not notice two of them swapped: their order in the call and in the
            // tuple must stay the one the docstring gives.
            double startOfHalf = 0, positionIncrement = 0, angleOfStart = 0, angleIncrement = 0;
            self.computeScanHalfAngles(
                toDouble(start, "start_position"), toDouble(end, "end_position"), toUint32(stepsBefore, "steps_before"),
                toUint32(stepsPerIncrement, "steps_per_increment"), toUint32(stepsPerHalf, "steps_per_half"),
                startOfHalf, positionIncrement, angleOfStart, angleIncrement);
            return py::make_tuple(startOfHalf, positionIncrement, angleOfStart, angleIncrement);
          },
          py::arg("start_position"), py::arg("end_position"), py::arg("steps_before"), py::arg("steps_per_increment"),
          py::arg("steps_per_half"),
          "(start_of_half, position_increment, angle_of_start, angle_increment) of a sweep's half.")
      .def("get_encoder_angle_mapper", [](const HorizontalAngleConverter& self) {
        // The cast serves the same end as in the row converter: the handle Python gets has to be
        // non-const, and it shares the mapper instead of copying it.
        return SmartPtr<EncoderAngleMapperInterface>(
            const_cast<EncoderAngleMapperInterface*>(self.getEncoderAngleMapper().get()));
      });
}

}  // namespace orxpy
