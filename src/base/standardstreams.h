#pragma once
// Standard input and output carry a preset, a memory dump or a JSON answer byte for byte, on
// every system: Windows' C library would otherwise write every line feed as CR LF and read
// CR LF as a line feed, which turns a dump into another one.

namespace vadrelon {

// Before the first byte is read or written.
void useBinaryStandardStreams();

} // namespace vadrelon
