#pragma once
// What the terminal tells its owner. All three arrive on the terminal's one notification
// thread, one at a time; a handler may call any terminal operation except destroying it.

#include <cstddef>
#include <string>

namespace qm {

class TerminalObserver {
public:
    virtual ~TerminalObserver() = default;
    // errorCode 0 when the connection was made; otherwise errorText says why not.
    virtual void Connected(int errorCode, const std::string& errorText) = 0;
    // byteCount bytes are pending: those received up to this notification and not yet consumed.
    virtual void Received(std::size_t byteCount) = 0;
    // The prompt was seen once more; the bytes up to it were announced by Received first.
    virtual void PromptReceived() = 0;
};

}  // namespace qm
