#pragma once
// Where the end of every parse hands the poll's surviving sessions: the record store
// writes them as the poll's record file (and its CSV export when that is on).

#include "session/SessionRecord.h"

namespace qm {

class CUnitData;

class PollRecordSink {
public:
    virtual ~PollRecordSink() = default;
    // Prepares the poll's record and writes its header; false when it cannot, and then no
    // session is handed over.
    virtual bool BeginPollRecord(const CUnitData& data) = 0;
    virtual void AddSession(const SessionRecord& session) = 0;
    // Called once the live list holds exactly the poll's sessions: closes the record and
    // puts it in place.
    virtual void EndPollRecord(const CUnitData& data) = 0;
};

}  // namespace qm
