# Compiles a translation unit that includes one public header at C++17 and
# checks that the compile stops with one diagnostic only, the one that says
# that OrxBase needs C++20.
#
#   cmake -DCOMPILER=<c++> -DHEADER=<OrxBase/...h> -DINCLUDES=<dir;dir> -DWORK=<dir> -P LanguageLevel_check.cmake
file(MAKE_DIRECTORY "${WORK}")
string(MAKE_C_IDENTIFIER "${HEADER}" id)
set(source "${WORK}/${id}.cpp")
file(WRITE "${source}" "#include \"${HEADER}\"\nint main() { return 0; }\n")
set(include_flags "")
foreach(dir IN LISTS INCLUDES)
  list(APPEND include_flags "-I${dir}")
endforeach()
execute_process(COMMAND "${COMPILER}" -std=c++17 -fsyntax-only ${include_flags} "${source}"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(result EQUAL 0)
  message(FATAL_ERROR "${HEADER} compiles at C++17")
endif()
string(REGEX MATCHALL "[^\n]*error:[^\n]*" errors "${out}${err}")
list(LENGTH errors count)
if(NOT count EQUAL 1 OR NOT errors MATCHES "error: (#warning )?'?OrxBase needs C\\+\\+20")
  message(FATAL_ERROR "${HEADER} at C++17 gives ${count} errors instead of the one line:\n${out}${err}")
endif()
