#pragma once
// The headless monitor's metrics endpoint: an HTTP server (prometheus-cpp's, on CivetWeb)
// answering GET /metrics in the Prometheus text format with the monitor's series and the
// process series. It listens from the start, before the firewall is reached, so a scrape
// also tells of a monitor that cannot connect.

#include "alerts/AlertMonitor.h"
#include "metrics/MetricsListenAddress.h"
#include "metrics/MetricsObserver.h"
#include "metrics/MonitorMetrics.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace prometheus {
class Exposer;
}  // namespace prometheus

namespace qm {

class ProcessMetrics;

class MetricsEndpoint;

struct MetricsEndpointStart {
    std::unique_ptr<MetricsEndpoint> endpoint;
    std::string error;  // why it could not listen, in words for the user
};

class MetricsEndpoint {
public:
    // listenText as ParseMetricsListenAddress takes it.
    static MetricsEndpointStart Start(std::string_view listenText, MonitorMetricsSettings settings);
    // Listens at once; throws std::runtime_error when it cannot.
    MetricsEndpoint(const MetricsListenAddress& listen, MonitorMetricsSettings settings);
    ~MetricsEndpoint();
    MetricsEndpoint(const MetricsEndpoint&) = delete;
    MetricsEndpoint& operator=(const MetricsEndpoint&) = delete;

    // Give it to the monitor beside the front end's own observer.
    MonitorObserver& Observer() { return observer_; }
    void WatchAlerts(const AlertMonitor& alerts) { observer_.WatchAlerts(alerts); }
    const MonitorMetrics& Metrics() const { return *metrics_; }

    std::uint16_t Port() const { return port_; }
    // "http://127.0.0.1:9310/metrics".
    std::string Url() const;

private:
    MetricsListenAddress listen_;
    std::shared_ptr<MonitorMetrics> metrics_;
    std::shared_ptr<ProcessMetrics> process_;
    MetricsObserver observer_;
    std::unique_ptr<prometheus::Exposer> exposer_;
    std::uint16_t port_ = 0;
};

}  // namespace qm
