/*
 * Builds the error values that pair each code with its fixed text, which callers compare exactly.
 */
#include "acquisition/TerminalTypes.h"

namespace qm {

TerminalError TimeoutError() { return {TerminalErrorCode::Timeout, kTerminalTimeoutText}; }
TerminalError ResetError() { return {TerminalErrorCode::Reset, kTerminalResetText}; }
TerminalError NotConnectedError() { return {TerminalErrorCode::NotConnected, kTerminalNotConnectedText}; }
TerminalError AbortedError() { return {TerminalErrorCode::Aborted, kTerminalAbortedText}; }

}  // namespace qm
