// Command-line text and argument vectors. Windows programs receive one
// command text and split it themselves by the documented rules of its C
// runtime; callers that build such texts (Process takes one) get the same
// arguments here, where programs are started with an argument vector and no
// shell ever sees the text.
//
// The rules, on space and tab as white space:
// - The first argument (the program) runs up to the first white space outside
//   double quotes; its quotes are removed and nothing else is special in it.
// - Every further argument starts at the next character that is not white
//   space and runs up to white space outside quotes. A double quote starts or
//   ends a quoted part, in which white space is ordinary; inside a quoted part
//   two double quotes ("") give one literal quote.
// - Backslashes are literal, except before a double quote: 2n backslashes and
//   a quote give n backslashes and the quote starts or ends a quoted part;
//   2n+1 backslashes and a quote give n backslashes and a literal quote.
// So  prog "a b" c\"d "e\\" f\\g  gives prog, a b, c"d, e\, f\\g.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "OrxBase/base/Export.h"

namespace ORXBASE_NAMESPACE {

// The arguments of a command text, the program first; none for an empty
// text. The program argument is empty when the text starts with white space.
ORXBASE_API std::vector<std::u16string> splitCommandLine(std::u16string_view text);

// The arguments of a text that holds only what follows the program (a
// command line without the program name), each read by the rules of the
// arguments after the program: -x "a b" gives -x and a b. None for an empty
// text or one of white space only.
ORXBASE_API std::vector<std::u16string> splitCommandLineArguments(std::u16string_view text);

// An argument in the form that splitCommandLine reads back as exactly that
// argument (any argument but the program): as it is when it is not empty and
// has no white space or quote, otherwise quoted with the backslashes doubled
// where the rules need it.
ORXBASE_API std::u16string quoteCommandLineArgument(std::u16string_view argument);

}  // namespace ORXBASE_NAMESPACE
