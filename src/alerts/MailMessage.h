#pragma once
// A message for the mail worker, and the interface through which alerts hand messages over
// without waiting for the network.

#include <filesystem>
#include <string>

namespace qm {

enum class MailPurpose {
    Alert,  // a failure is written to the debug and alert logs
    Test,   // the settings test; the caller reports the outcome
};

struct MailMessage {
    std::string subject;
    std::string htmlBody;   // sent as HTML when not empty
    std::string plainBody;  // sent as plain text when there is no HTML body
    std::filesystem::path attachment;  // empty: none
    MailPurpose purpose = MailPurpose::Alert;
};

class MailSink {
public:
    virtual ~MailSink() = default;
    // Queues the message; false when it could not be queued (the sink says why in the log).
    virtual bool Submit(MailMessage message) = 0;
};

}  // namespace qm
