// E57Reader: reads E57 files (ASTM E2807) held in memory: checks every
// page's CRC-32C and the file header, parses the XML into a tree of
// elements, and decodes compressed vectors (bit-pack codec) and blobs.
// It reads what E57Writer writes and the gridded scans of other writers,
// for the checks of files and the tests; it is not a full E57 library.
//
//   E57Reader r;
//   if (!r.open(bytes)) report(r.getError());
//   const E57Reader::Element* scan = r.getRoot().find("data3D/vectorChild");
//   std::vector<E57Point> points;
//   r.readPoints(*scan, points);
//
// Every length and offset of the file is checked before it is used, so any
// bytes give a result or a failure with its message, never a fault. One
// thread at a time per reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "OrxBase/base/Export.h"
#include "OrxBase/formats/E57Writer.h"

namespace ORXBASE_NAMESPACE {

class ORXBASE_API E57Reader {
 public:
  // One XML element: its name, attributes, text (CDATA joined in) and child
  // elements in their order.
  struct Element {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;
    std::vector<Element> children;

    // The attribute's value; empty when it is missing.
    std::string_view attribute(std::string_view key) const noexcept;
    // The first child of that name, or a path of names joined by '/'; null
    // when there is none.
    const Element* find(std::string_view path) const noexcept;
    // The element's value as a number: an Integer or Float's text (empty
    // reads as 0); 0 when it is not a number.
    double number() const noexcept;
  };
  // One field of a compressed vector's prototype.
  struct Field {
    std::string name;
    enum Kind { INTEGER, SCALED_INTEGER, FLOAT_SINGLE, FLOAT_DOUBLE } kind = INTEGER;
    std::int64_t minimum = 0;
    std::int64_t maximum = 0;
    double scale = 1.0;
    double offset = 0.0;
  };

  // Reads the file: pages, checksums, header, XML. False with a message
  // (getError) when it is not a readable E57 file.
  bool open(std::span<const std::uint8_t> file);
  const std::string& getError() const noexcept { return error_; }

  const Element& getRoot() const noexcept { return root_; }
  std::uint32_t getMajorVersion() const noexcept { return major_; }
  std::uint32_t getMinorVersion() const noexcept { return minor_; }

  // The fields of a CompressedVector element and its records, field by
  // field (values[f][record], integers and scaled integers as their
  // values). False with a message when the element or its section is bad.
  bool readCompressedVector(const Element& vector, std::vector<Field>& fields,
                            std::vector<std::vector<double>>& values);
  // The bytes of a Blob element.
  bool readBlob(const Element& blob, std::vector<std::uint8_t>& bytes);
  // The records of a data3D scan (its "points"), the fields E57Point has;
  // a missing field reads as 0.
  bool readPoints(const Element& scan, std::vector<E57Point>& points);

 private:
  bool fail(std::string message);
  // The logical offset of a physical one that lies in the file's payload,
  // or false.
  bool logicalOf(std::uint64_t physical, std::uint64_t& logical) const noexcept;

  std::vector<std::uint8_t> stream_;
  Element root_;
  std::uint32_t major_ = 0;
  std::uint32_t minor_ = 0;
  std::string error_;
};

}  // namespace ORXBASE_NAMESPACE
