// The library's services from Python: identifiers (Uuid), the URL-safe
// Base64 codec on bytes, time stamps and their texts (Time), registry
// access (RegKeys) and the scanner's parameter set (ScannerHW), whose plain
// settings cross as a dict. Failures that the C++ calls report by their
// result stay results: False, or None where the call has no value to give.
#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <pybind11/operators.h>

#include "Bindings.h"
#include "OrxBase/geometry/EncoderAngleMapperCalib.h"
#include "OrxBase/hardware/ScannerHW.h"
#include "OrxBase/os/RegistryFile.h"
#include "OrxBase/os/WinTypes.h"
#include "OrxBase/platform/RegKeys.h"
#include "OrxBase/util/Base64Converter.h"
#include "OrxBase/util/Time.h"
#include "OrxBase/util/Uuid.h"

namespace orxpy {
namespace {

using orx::Base64Converter;
using orx::RegKeys;
using orx::ScannerHW;
using orx::SmartPtr;
using orx::String;
using orx::Time;
using orx::Uuid;

// An unsigned number of at most the type's maximum.
template <class T>
T toUnsigned(py::handle value, const char* name) {
  const std::uint32_t n = toUint32(value, name);
  if (n > std::numeric_limits<T>::max()) {
    throw py::value_error(std::string(name) + " must lie in 0 ... " + std::to_string(std::numeric_limits<T>::max()) +
                          ", not " + std::to_string(n));
  }
  return static_cast<T>(n);
}

template <class T>
T valueAs(py::handle value, const char* name) {
  if constexpr (std::is_same_v<T, String>) {
    if (!value.is_none() && !PyUnicode_Check(value.ptr())) throw py::type_error(std::string(name) + " must be a str");
    return value.cast<String>();
  } else if constexpr (std::is_same_v<T, double>) {
    return toDouble(value, name);
  } else if constexpr (std::is_same_v<T, int>) {
    return toInt32(value, name);
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    return toUint64(value, name);
  } else {
    return toUnsigned<T>(value, name);
  }
}

orx::HKEY rootOf(py::handle value) {
  const std::uint32_t root = toUint32(value, "root");
  for (const orx::HKEY known :
       {orx::HKEY_CLASSES_ROOT, orx::HKEY_CURRENT_USER, orx::HKEY_LOCAL_MACHINE, orx::HKEY_USERS}) {
    if (static_cast<std::uint32_t>(known.value) == root) return known;
  }
  throw py::value_error("root must be one of HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS");
}

// One plain setting of ScannerHW: its key in the dict, how it is read off
// the settings and how it is set, always through the setter of its rule.
struct Setting {
  const char* key;
  std::function<py::object(const ScannerHW::Settings&)> get;
  std::function<void(ScannerHW&, py::handle)> set;
};

#define ORX_SETTING(key, member, setter)                                                                    \
  Setting {                                                                                                 \
    key, [](const ScannerHW::Settings& s) { return py::cast(s.member); }, [](ScannerHW& hw, py::handle v) { \
      hw.setter(valueAs<std::remove_cvref_t<decltype(ScannerHW::Settings::member)>>(v, key));               \
    }                                                                                                       \
  }

// An array setting: a list of its elements, each set through an indexed
// setter.
template <class T, std::size_t N>
py::list listOf(const T (&values)[N]) {
  py::list list;
  for (const T& v : values) list.append(v);
  return list;
}

template <class T>
std::vector<T> elementsOf(py::handle value, const char* key, std::size_t n) {
  if (!py::isinstance<py::sequence>(value) || PyUnicode_Check(value.ptr()) || py::len(value) != n) {
    throw py::type_error(std::string(key) + " must be a sequence of " + std::to_string(n) + " integers");
  }
  std::vector<T> out;
  for (py::handle item : value) out.push_back(valueAs<T>(item, key));
  return out;
}

const std::vector<Setting>& settingTable() {
  static const std::vector<Setting> table = {
      ORX_SETTING("scanner_type", scannerType, setScannerType),
      ORX_SETTING("serial_number", serialNumber, setSerialNumber),
      ORX_SETTING("scanner_name", scannerName, setScannerName),
      ORX_SETTING("firmware_version", firmwareVersion, setFirmwareVersion),
      ORX_SETTING("hardware_version", hardwareVersion, setHardwareVersion),
      ORX_SETTING("description", description, setDescription),
      ORX_SETTING("max_range", maxRange, setMaxRange),
      ORX_SETTING("range_levels", rangeLevels, setRangeLevels),
      ORX_SETTING("hardware_id", hardwareId, setHardwareId),
      ORX_SETTING("distance_scale", distanceScale, setDistanceScale),
      {"option_words", [](const ScannerHW::Settings& s) { return py::object(listOf(s.optionWords)); },
       [](ScannerHW& hw, py::handle v) {
         const auto words = elementsOf<std::uint64_t>(v, "option_words", ScannerHW::NUM_OPTION_WORDS);
         for (int i = 0; i < ScannerHW::NUM_OPTION_WORDS; ++i) hw.setOptionWord(i, words[static_cast<std::size_t>(i)]);
       }},
      ORX_SETTING("angle_scale", angleScale, setAngleScale),
      ORX_SETTING("sensor_type", sensorType, setSensorType),
      ORX_SETTING("laser_power", laserPower, setLaserPower),
      ORX_SETTING("trigger_mode", triggerMode, setTriggerMode),
      ORX_SETTING("trigger_source", triggerSource, setTriggerSource),
      ORX_SETTING("resolution_ability_type", resolutionAbilityType, setResolutionAbilityType),
      ORX_SETTING("trigger_offset", triggerOffset, setTriggerOffset),
      ORX_SETTING("overscan_factor", overscanFactor, setOverscanFactor),
      ORX_SETTING("mirror_speed", mirrorSpeed, setMirrorSpeed),
      ORX_SETTING("horizontal_speed", horizontalSpeed, setHorizontalSpeed),
      {"sensor_registers", [](const ScannerHW::Settings& s) { return py::object(listOf(s.sensorRegisters)); },
       [](ScannerHW& hw, py::handle v) {
         const auto registers = elementsOf<std::uint16_t>(v, "sensor_registers", ScannerHW::NUM_SENSOR_REGISTERS);
         for (int i = 0; i < ScannerHW::NUM_SENSOR_REGISTERS; ++i)
           hw.setSensorRegister(i, registers[static_cast<std::size_t>(i)]);
       }},
      ORX_SETTING("measurement_mode", measurementMode, setMeasurementMode),
      ORX_SETTING("min_range", minRange, setMinRange),
      ORX_SETTING("warm_up_time", warmUpTime, setWarmUpTime),
      ORX_SETTING("buffer_lines", bufferLines, setBufferLines),
      ORX_SETTING("oversample", oversample, setOversample),
      ORX_SETTING("feature_flags", featureFlags, setFeatureFlags),
      {"encoder_index_of_first_row",
       [](const ScannerHW::Settings& s) { return py::object(listOf(s.encoderIndexOfFirstRow)); },
       [](ScannerHW& hw, py::handle v) {
         const auto rows = elementsOf<std::uint32_t>(v, "encoder_index_of_first_row", 2);
         const std::uint32_t first[2] = {rows[0], rows[1]};
         hw.setEncoderIndexOfFirstRow(first);
       }},
      ORX_SETTING("first_column", firstColumn, setFirstColumn),
      ORX_SETTING("last_column", lastColumn, setLastColumn),
      ORX_SETTING("measurement_rate", measurementRate, setMeasurementRate),
      ORX_SETTING("measurement_rate_base", measurementRateBase, setMeasurementRateBase),
      ORX_SETTING("hardware_filter_threshold", hardwareFilterThreshold, setHardwareFilterThreshold),
      ORX_SETTING("fpga_operation_mode", fpgaOperationMode, setFpgaOperationMode),
      ORX_SETTING("edge_filter_threshold_fine_middle", edgeFilterThresholdFineMiddle, setEdgeFilterThresholdFineMiddle),
      ORX_SETTING("edge_filter_threshold_middle_coarse", edgeFilterThresholdMiddleCoarse,
                  setEdgeFilterThresholdMiddleCoarse),
      ORX_SETTING("edge_filter_threshold_grey_value", edgeFilterThresholdGreyValue, setEdgeFilterThresholdGreyValue),
      ORX_SETTING("sensor_generic_byte1", sensorGenericByte1, setSensorGenericByte1),
      ORX_SETTING("sensor_generic_byte2", sensorGenericByte2, setSensorGenericByte2),
      ORX_SETTING("sensor_generic_word1", sensorGenericWord1, setSensorGenericWord1),
      ORX_SETTING("sensor_generic_word2", sensorGenericWord2, setSensorGenericWord2),
      ORX_SETTING("median_filter", medianFilter, setMedianFilter),
      ORX_SETTING("color_scan", colorScan, setColorScan),
  };
  return table;
}

#undef ORX_SETTING

py::dict settingsOf(const ScannerHW& hw) {
  py::dict d;
  for (const Setting& s : settingTable()) d[s.key] = s.get(hw.getSettings());
  return d;
}

void applySettings(ScannerHW& hw, py::handle values) {
  if (!py::isinstance<py::dict>(values)) throw py::type_error("settings must be a dict");
  const py::dict d = py::reinterpret_borrow<py::dict>(values);
  const std::vector<Setting>& table = settingTable();
  // Every key is checked before anything changes.
  for (auto item : d) {
    if (!PyUnicode_Check(item.first.ptr())) throw py::type_error("the keys of the settings must be str");
    const std::string key = item.first.cast<std::string>();
    bool known = false;
    for (const Setting& s : table) known = known || key == s.key;
    if (!known) throw py::value_error("ScannerHW has no setting '" + key + "'");
  }
  // Every value is tried on a copy first, so that a bad one changes nothing.
  const SmartPtr<ScannerHW> trial(new ScannerHW(hw));
  for (ScannerHW* target : {trial.get(), &hw}) {
    for (const Setting& s : table) {
      if (d.contains(s.key)) s.set(*target, d[s.key]);
    }
  }
}

template <class Calib>
SmartPtr<Calib> nonNull(const SmartPtr<Calib>& calib) {
  if (calib == nullptr) throw py::type_error("calib must be an EncoderAngleMapperCalib, not None");
  return calib;
}

}  // namespace

void bindServices(py::module_& m) {
  // --- Uuid ---
  py::class_<Uuid>(m, "Uuid", "A 128-bit identifier (RFC 4122), nil by default.")
      .def(py::init<>())
      .def(py::init([](const String& text) { return Uuid(text); }), py::arg("text"),
           "From its standard text; nil when the text is no identifier.")
      .def_static("generate", &Uuid::generate, "A new random identifier (version 4); nil when no random source.")
      .def("str", &Uuid::str, "The standard text, lower case.")
      .def("__str__", &Uuid::str)
      .def("__repr__", [](const Uuid& u) { return py::str("orxbase.Uuid('{}')").format(py::cast(u.str())); })
      .def("from_string", &Uuid::fromStr, py::arg("text"),
           "Takes the value of a standard text (empty: nil) and gives True; False, the value kept, otherwise.")
      .def("to_short_string", &Uuid::toShortString)
      .def("from_short_string", &Uuid::fromShortString, py::arg("text"),
           "Takes the value of a short text; nil when it is none.")
      .def("empty", &Uuid::empty)
      .def("clear", &Uuid::clear)
      .def("compare_to", &Uuid::compareTo)
      .def(py::self == py::self)
      .def(py::self != py::self)
      .def(py::self < py::self)
      .def(py::self <= py::self)
      .def(py::self > py::self)
      .def(py::self >= py::self)
      .def("__hash__", [](const Uuid& u) { return py::hash(py::cast(u.str())); });

  // --- Base64Converter ---
  py::class_<Base64Converter>(m, "Base64Converter", "The URL-safe Base64 codec (A-Z a-z 0-9 - _, '=' padding).")
      .def_static(
          "encode_to_base64",
          [](const py::buffer& data) -> String {
            const py::buffer_info info = data.request();
            const auto bytes = static_cast<std::size_t>(info.size * info.itemsize);
            if (bytes > UINT32_MAX) throw py::value_error("encode_to_base64: more than 2^32 - 1 bytes");
            return Base64Converter::encodeToBase64(static_cast<const std::uint8_t*>(info.ptr),
                                                   static_cast<std::uint32_t>(bytes));
          },
          py::arg("data"), "The text of the bytes; None where the C++ call gives NIL (a text too long for an int).")
      .def_static(
          "decode_from_base64",
          [](py::handle text) -> py::object {
            if (PyUnicode_Check(text.ptr()) || text.is_none()) {
              const String s = text.cast<String>();
              std::vector<std::uint8_t> out(
                  Base64Converter::getBinaryDataLength(static_cast<std::uint32_t>(s.length())));
              const int n = Base64Converter::decodeFromBase64(s, out.data());
              if (n < 0) return py::none();
              return py::bytes(reinterpret_cast<const char*>(out.data()), static_cast<py::ssize_t>(n));
            }
            if (!PyBytes_Check(text.ptr())) throw py::type_error("decode_from_base64: text must be str or bytes");
            const char* chars = PyBytes_AS_STRING(text.ptr());
            const auto count = static_cast<std::size_t>(PyBytes_GET_SIZE(text.ptr()));
            if (count > UINT32_MAX) throw py::value_error("decode_from_base64: more than 2^32 - 1 characters");
            std::vector<std::uint8_t> out(Base64Converter::getBinaryDataLength(static_cast<std::uint32_t>(count)));
            const int n = Base64Converter::decodeFromBase64(chars, static_cast<std::uint32_t>(count), out.data());
            if (n < 0) return py::none();
            return py::bytes(reinterpret_cast<const char*>(out.data()), static_cast<py::ssize_t>(n));
          },
          py::arg("text"), "The bytes of a padded text (str or bytes); None where the C++ call gives -1.");

  // --- Time ---
  py::class_<Time>(m, "Time", "A point in time: seconds since 1970-01-01 UTC as a float; 0 means not set.")
      .def(py::init<>())
      .def_static(
          "now",
          [] {
            Time t;
            t.getCurrentTime();
            return t;
          },
          "A time holding the clock's current reading.")
      .def("get_current_time", &Time::getCurrentTime, "Reads the clock into the time; scale times the reading.")
      .def("is_time_out", [](Time& t, py::handle timeOut) { return t.isTimeOut(toDouble(timeOut, "time_out")); })
      .def(
          "set_time",
          [](Time& t, int year, int month, int day, int hour, int minute, int second, int millisecond) {
            t.setTime(year, month, day, hour, minute, second, millisecond);
          },
          py::arg("year"), py::arg("month"), py::arg("day"), py::arg("hour") = 0, py::arg("minute") = 0,
          py::arg("second") = 0, py::arg("millisecond") = 0,
          "The local date and time; ValueError for a field out of range.")
      .def_property("seconds", &Time::getSeconds, [](Time& t, py::handle v) { t.setSeconds(toDouble(v, "seconds")); })
      .def_property("scale", &Time::getScale, [](Time& t, py::handle v) { t.setScale(toDouble(v, "scale")); })
      .def("get_year", &Time::getYear)
      .def("get_month", &Time::getMonth)
      .def("get_day", &Time::getDay)
      .def("get_hour", &Time::getHour)
      .def("get_min", &Time::getMin)
      .def("get_sec", &Time::getSec)
      .def("get_msec", &Time::getMSec)
      .def("get_time_str", &Time::getTimeStr)
      .def("get_time_str2", &Time::getTimeStr2)
      .def("get_time_str3", &Time::getTimeStr3)
      .def("get_time_str4", &Time::getTimeStr4)
      .def("get_time_str5", &Time::getTimeStr5)
      .def("get_time_str6", &Time::getTimeStr6)
      .def("__str__", &Time::getTimeStr2)
      .def_static("compare", &Time::compare, py::arg("a"), py::arg("b"));

  // --- RegKeys ---
  m.attr("HKEY_CLASSES_ROOT") = static_cast<std::uint32_t>(orx::HKEY_CLASSES_ROOT.value);
  m.attr("HKEY_CURRENT_USER") = static_cast<std::uint32_t>(orx::HKEY_CURRENT_USER.value);
  m.attr("HKEY_LOCAL_MACHINE") = static_cast<std::uint32_t>(orx::HKEY_LOCAL_MACHINE.value);
  m.attr("HKEY_USERS") = static_cast<std::uint32_t>(orx::HKEY_USERS.value);
  py::class_<RegKeys, SmartPtr<RegKeys>>(m, "RegKeys",
                                         "One place of the registry, a root and a prefix below it ('\\' between "
                                         "the parts); values are read and written below root\\prefix.")
      .def(py::init([](const String& prefix, py::handle root) {
             return SmartPtr<RegKeys>(new RegKeys(prefix.isNil() ? String::EMPTY : prefix, rootOf(root)));
           }),
           py::arg("prefix") = String::EMPTY,
           py::arg("root") = static_cast<std::uint32_t>(orx::HKEY_LOCAL_MACHINE.value))
      .def("get_prefix", &RegKeys::getPrefix)
      .def("get_root", [](const RegKeys& k) { return static_cast<std::uint32_t>(k.getRoot().value); })
      .def("query_key", py::overload_cast<const String&>(&RegKeys::queryKey, py::const_), py::arg("value_name"),
           "The text of a value; None when it is missing or cannot be read.")
      .def("set_key", py::overload_cast<const String&, const String&>(&RegKeys::setKey, py::const_),
           py::arg("value_name"), py::arg("text"), "Writes a text value; False when it cannot be written.")
      .def(
          "query_number",
          [](const RegKeys& k, const String& name) -> py::object {
            std::uint8_t data[8] = {};
            std::uint32_t size = sizeof data;
            std::uint32_t type = 0;
            if (!k.queryKey(name, data, &size, &type) || type != orx::registryTypeNumber || size != 4)
              return py::none();
            std::uint32_t n = 0;
            std::memcpy(&n, data, 4);
            return py::int_(n);
          },
          py::arg("value_name"), "The 32-bit number of a value; None when it is missing or no number.")
      .def(
          "set_number",
          [](const RegKeys& k, const String& name, py::handle number) {
            const std::uint32_t n = toUint32(number, "number");
            std::uint8_t data[4];
            std::memcpy(data, &n, 4);
            return k.setKey(name, data, 4, orx::registryTypeNumber);
          },
          py::arg("value_name"), py::arg("number"), "Writes a 32-bit number; False when it cannot be written.")
      .def("create_key", &RegKeys::createKey, py::arg("key_name"), py::arg("open_to_everyone") = false)
      .def("check_key", &RegKeys::checkKey, py::arg("key_name"), py::arg("writable") = false)
      .def("delete_key", &RegKeys::deleteKey, py::arg("key_name"))
      .def("delete_value", &RegKeys::deleteValue, py::arg("value_name"))
      .def("get_sub_key", [](const RegKeys& k, py::handle i) { return k.getSubKey(toInt32(i, "index")); })
      .def("get_sub_value", [](const RegKeys& k, py::handle i) { return k.getSubValue(toInt32(i, "index")); });

  // --- ScannerHW ---
  py::class_<ScannerHW, SmartPtr<ScannerHW>>(
      m, "ScannerHW",
      "The parameter set of one scanner: its plain settings as a dict, its calibrated encoder mappers and the "
      "converters built on them.")
      .def(py::init([] { return SmartPtr<ScannerHW>(new ScannerHW()); }))
      .def("get_settings", &settingsOf, "Every plain setting, by its name.")
      .def("set_settings", &applySettings, py::arg("settings"),
           "Sets the settings of the dict (any subset) through their setters, whose rules apply.")
      .def("get_trigger_subsample", &ScannerHW::getTriggerSubsample)
      .def("set_trigger_subsample",
           [](ScannerHW& hw, py::handle n) { hw.setTriggerSubsample(toInt32(n, "subsample")); })
      .def_static("is_valid_trigger_subsample",
                  [](py::handle n) { return ScannerHW::isValidTriggerSubsample(toInt32(n, "subsample")); })
      .def_static("get_trigger_map",
                  [] {
                    py::dict d;
                    for (const auto& [mode, subsample] : ScannerHW::getTriggerMap()) d[py::int_(mode)] = subsample;
                    return d;
                  })
      .def("get_mirror_encoder_calib", &ScannerHW::getMirrorEncoderCalib)
      .def("get_hor_encoder_calib", &ScannerHW::getHorEncoderCalib)
      .def(
          "set_mirror_encoder_calib",
          [](ScannerHW& hw, const SmartPtr<orx::EncoderAngleMapperCalib>& c) {
            return hw.setMirrorEncoderCalib(nonNull(c));
          },
          py::arg("calib"), "Copies the calibration into the owned mirror mapper.")
      .def(
          "set_hor_encoder_calib",
          [](ScannerHW& hw, const SmartPtr<orx::EncoderAngleMapperCalib>& c) {
            return hw.setHorEncoderCalib(nonNull(c));
          },
          py::arg("calib"), "Copies the calibration into the owned horizontal mapper.")
      .def("get_row_to_theta_converter",
           [](const ScannerHW& hw) {
             return SmartPtr<orx::ScanDataRowToThetaConverter>(
                 const_cast<orx::ScanDataRowToThetaConverter*>(hw.getRowToThetaConverter().get()));
           })
      .def("get_horizontal_angle_converter", [](const ScannerHW& hw) {
        return SmartPtr<orx::HorizontalAngleConverter>(
            const_cast<orx::HorizontalAngleConverter*>(hw.getHorizontalAngleConverter().get()));
      });
}

}  // namespace orxpy
