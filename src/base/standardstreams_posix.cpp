#include "base/standardstreams.h"

namespace vadrelon {

// POSIX systems make no difference between text and bytes.
void useBinaryStandardStreams() {}

} // namespace vadrelon
