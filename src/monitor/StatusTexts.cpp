/*
 * Builds the text for the total bandwidth field and for the recording pane from plain values.
 */
#include "monitor/StatusTexts.h"

#include "session/NumberText.h"

#include <cstdio>

namespace qm {

std::string BandwidthText(std::uint64_t inKbits, std::uint64_t outKbits, const AlertMarks& marks)
{
    return WithThousandsSeparators(inKbits) + (marks.inbound ? "*" : "") + "/" + WithThousandsSeparators(outKbits) +
           (marks.outbound ? "*" : "");
}

std::string RecordingText(const UnitInfo& unit, const std::string& downloadFilter)
{
    // The text is cut to the buffer: snprintf writes at most 511 characters and a NUL, so a longer
    // result loses its tail.
    char text[512];
    std::snprintf(text, sizeof text, " Recording: %s, %s, %s, %s %s. Download Filter: <%s>", unit.hostName,
                  unit.configuredAddress, unit.liveModel, unit.liveFirmware, unit.liveBuild,
                  downloadFilter.empty() ? "*" : downloadFilter.c_str());
    return text;
}

}  // namespace qm
