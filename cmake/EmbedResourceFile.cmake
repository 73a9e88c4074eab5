# Run with `cmake -P`: writes one C++ source holding the bytes of INPUT and a function
# `Platform::Resources::BuiltIn::FUNCTION()` that registers them as (TYPE, NAME).
foreach(arg INPUT OUTPUT TYPE NAME FUNCTION)
  if(NOT DEFINED ${arg})
    message(FATAL_ERROR "EmbedResourceFile: ${arg} is not set")
  endif()
endforeach()

file(READ "${INPUT}" hex HEX)
file(SIZE "${INPUT}" size)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Sixteen bytes to a line keeps the generated file readable in a diff or a debugger.
string(REPEAT "0x[0-9a-f][0-9a-f]," 16 line)
string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")
if(size EQUAL 0)
  set(bytes "0x00,")  # an array may not be empty; the registered size stays 0
endif()

get_filename_component(source "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
"// Generated at build time from Resources/${source}; edit that file, not this one.
#include \"Platform/Resources/EmbeddedResources.h\"

namespace Platform::Resources::BuiltIn {

namespace {
const unsigned char kBytes[] = {
    ${bytes}
};
}

void ${FUNCTION}()
{
    Register(\"${TYPE}\", \"${NAME}\", kBytes, ${size});
}

}
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
