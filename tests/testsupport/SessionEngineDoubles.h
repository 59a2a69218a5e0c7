#pragma once
// Stand-ins for the front end and the record store that remember what the session engine
// told them, for the parser and tracking tests.

#include "session/CUnitData.h"
#include "session/PollRecordSink.h"
#include "session/SessionEngineObserver.h"
#include "testsupport/AddressText.h"

#include <string>
#include <vector>

namespace qm::testing {

inline IpAddress Address(const char* text)
{
    return IpOf(text);
}

class RecordingObserver : public SessionEngineObserver {
public:
    void SetPane1Text(std::string text) override { pane1.push_back(std::move(text)); }
    void SetPane2Text(std::string text) override { pane2.push_back(std::move(text)); }
    void ReportInsufficientRights() override { ++rightsReports; }

    std::vector<std::string> pane1;
    std::vector<std::string> pane2;
    int rightsReports = 0;
};

// Keeps the sessions of the last poll's record.
class RecordingSink : public PollRecordSink {
public:
    bool BeginPollRecord(const CUnitData&) override
    {
        ++polls;
        written.clear();
        return true;
    }
    void AddSession(const SessionRecord& session) override { written.push_back(session); }
    void EndPollRecord(const CUnitData& data) override { liveAtEnd = data.LiveCount(); }

    int polls = 0;
    std::int32_t liveAtEnd = -1;
    std::vector<SessionRecord> written;
};

}  // namespace qm::testing
