/// Widget: a fixture of the documentation filter, with \<angles\> \& 50\% of
/// a \\path, "quoted <text> \n" and `code <span>`: @file
///
///       Widget w;   // an example
///       w.run();
#pragma once

#include <string>

namespace ns {

// A detached comment stays plain.

// --- A group line stays plain -----------------------------------------

class Widget {
 public:
  /// Runs it; \*all\* of it, \@once.
  void run() {
    // Inside a body: plain.
    count_ = 1;
  }
  int count_ = 0;      ///< the count
  enum Kind { A, B };  // NOLINT(readability)
};

/// A class whose head has an annotation with arguments.
class ORX_CAPABILITY("mutex") Locked {
 public:
  /// Documented all the same.
  void lock() ORX_ACQUIRE();
};

/// Another class; a forward declaration is none.
struct Other {};
class Later;

}  // namespace ns
/// @class ns::Widget
/// Widget: a fixture of the documentation filter, with \<angles\> \& 50\% of
/// a \\path, "quoted <text> \n" and `code <span>`:
///
///       Widget w;   // an example
///       w.run();
