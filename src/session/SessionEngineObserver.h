#pragma once
// What the session engine tells the front end while it parses. Calls come from the poll
// thread; an implementation must not block on a person (queue the call instead).

#include <string>

namespace qm {

class SessionEngineObserver {
public:
    virtual ~SessionEngineObserver() = default;
    // Status-bar pane 1 (parse progress) and pane 2 (alerts).
    virtual void SetPane1Text(std::string text) = 0;
    virtual void SetPane2Text(std::string text) = 0;
    // The firewall account lacks the rights to list sessions.
    virtual void ReportInsufficientRights() = 0;
};

// For callers that show nothing (tools, tests).
class SilentSessionEngineObserver : public SessionEngineObserver {
public:
    void SetPane1Text(std::string) override {}
    void SetPane2Text(std::string) override {}
    void ReportInsufficientRights() override {}
};

}  // namespace qm
