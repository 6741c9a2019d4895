#include "base/standardstreams.h"

#include <cstdio>
#include <initializer_list>

#include <fcntl.h>
#include <io.h>

namespace vadrelon {

void useBinaryStandardStreams()
{
    for (std::FILE *stream : {stdin, stdout, stderr})
        ::_setmode(::_fileno(stream), _O_BINARY);
}

} // namespace vadrelon
