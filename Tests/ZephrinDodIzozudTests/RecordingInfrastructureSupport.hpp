// An InfrastructureSupport for tests that keeps every recorded event. The ring is locked; safe to
// record from any thread.
#pragma once

#include <memory>
#include <vector>

#include "ZephrinDodIzozud/Infrastructure/Support/InfrastructureSupport.hpp"

namespace zephrin {

struct RecordingInfrastructureSupport {
    std::shared_ptr<InfrastructureDiagnostics> diagnostics = std::make_shared<InfrastructureDiagnostics>(1000);
    InfrastructureSupport support{InfrastructureEventSink::noop(), InfrastructureEventSink::noop(),
                                  InfrastructureEventSink::noop(), diagnostics};

    std::vector<InfrastructureEvent> events() const { return diagnostics->events(); }
};

} // namespace zephrin
