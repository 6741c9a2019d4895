#pragma once
// Standard input and output carry a preset, a memory dump or a JSON answer byte for byte, on
// every system: Windows' C library would otherwise write every line feed as CR LF and read
// CR LF as a line feed, which turns a dump into another one.

namespace vadrelon {

// Before the first byte is read or written, and before anything is opened: the streams in
// binary mode, and a standard descriptor that the caller left closed held by the null device,
// so that no file or socket the program opens takes its number and receives the answer.
// False when standard output was closed: nothing written there reaches anyone.
[[nodiscard]] bool prepareStandardStreams();

} // namespace vadrelon
