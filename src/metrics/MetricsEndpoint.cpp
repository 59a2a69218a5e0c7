#include "metrics/MetricsEndpoint.h"

#include "metrics/ProcessMetrics.h"
#include "support/HarrowUtils.h"

#include <CivetServer.h>
#include <prometheus/exposer.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace qm {

namespace {

// CivetWeb's options: two workers are plenty for one or two scrapers, and a client that
// stalls mid-request is dropped rather than kept waiting on.
std::vector<std::string> ServerOptions(const MetricsListenAddress& listen)
{
    return {"listening_ports", listen.HostPort(listen.port), "num_threads", "2", "request_timeout_ms", "10000"};
}

// CivetWeb's own messages: those of the start (why it cannot listen) are kept for the error
// the user sees; later ones (a client that went away) go to the debug log.
thread_local std::string* startMessages = nullptr;

int KeepServerMessage(const mg_connection* /*connection*/, const char* message)
{
    if (startMessages != nullptr) {
        if (!startMessages->empty()) *startMessages += "; ";
        *startMessages += message;
    } else {
        WriteDebug(LOG_PROGRESS, "Metrics server: %s", message);
    }
    return 1;  // handled: CivetWeb writes nothing itself
}

std::unique_ptr<prometheus::Exposer> StartServer(const MetricsListenAddress& listen)
{
    static const CivetCallbacks callbacks = [] {
        CivetCallbacks set;
        set.log_message = KeepServerMessage;
        return set;
    }();
    if (listen.IsIpv6() && mg_check_feature(MG_FEATURES_IPV6) == 0)
        throw std::runtime_error("this system's HTTP server library (CivetWeb) has no IPv6; give an IPv4 address");
    std::string messages;
    startMessages = &messages;
    try {
        auto exposer = std::make_unique<prometheus::Exposer>(ServerOptions(listen), &callbacks);
        startMessages = nullptr;
        return exposer;
    } catch (const std::exception& error) {
        startMessages = nullptr;
        throw std::runtime_error(messages.empty() ? error.what() : messages);
    }
}

}  // namespace

MetricsEndpointStart MetricsEndpoint::Start(std::string_view listenText, MonitorMetricsSettings settings)
{
    MetricsEndpointStart start;
    const MetricsListenParse parsed = ParseMetricsListenAddress(listenText);
    if (!parsed.address) {
        start.error = parsed.error;
        return start;
    }
    try {
        start.endpoint = std::make_unique<MetricsEndpoint>(*parsed.address, std::move(settings));
    } catch (const std::exception& error) {
        start.error = "cannot serve metrics on " + parsed.address->HostPort(parsed.address->port) + ": " + error.what();
    }
    return start;
}

MetricsEndpoint::MetricsEndpoint(const MetricsListenAddress& listen, MonitorMetricsSettings settings)
    : listen_(listen),
      metrics_(std::make_shared<MonitorMetrics>(std::move(settings))),
      process_(std::make_shared<ProcessMetrics>()),
      observer_(*metrics_),
      exposer_(StartServer(listen))
{
    exposer_->RegisterCollectable(metrics_);
    exposer_->RegisterCollectable(process_);
    const std::vector<int> ports = exposer_->GetListeningPorts();
    port_ = ports.empty() ? listen.port : static_cast<std::uint16_t>(ports.front());
}

MetricsEndpoint::~MetricsEndpoint() = default;

std::string MetricsEndpoint::Url() const { return "http://" + listen_.HostPort(port_) + "/metrics"; }

}  // namespace qm
