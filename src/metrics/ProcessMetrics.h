#pragma once
// The usual process series (CPU time, memory, open files, start time, threads) under the
// names every Prometheus client uses, read from /proc at each scrape. prometheus-cpp has no
// collector of its own for them.

#include <prometheus/collectable.h>
#include <prometheus/metric_family.h>

#include <vector>

namespace qm {

class ProcessMetrics : public prometheus::Collectable {
public:
    // Series that cannot be read are left out.
    std::vector<prometheus::MetricFamily> Collect() const override;
};

}  // namespace qm
