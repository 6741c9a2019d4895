#include "base/standardstreams.h"

#include <cstdio>
#include <initializer_list>

#include <fcntl.h>
#include <io.h>

namespace vadrelon {

bool prepareStandardStreams()
{
    for (std::FILE *stream : {stdin, stdout, stderr})
        ::_setmode(::_fileno(stream), _O_BINARY);
    // A program started without a standard output has none to write to.
    return ::_fileno(stdout) >= 0;
}

} // namespace vadrelon
