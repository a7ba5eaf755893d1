// Whether a login holds, from the services of its device once they started: the rule that a
// login failed, and what only degrades it (docs/architecture.md, "When a login fails").
#pragma once

#include <string>

namespace tarvik::devices {
class TDevice;
}

namespace tarvik::shell {

// The text a failed login reports; empty when the login holds. A login fails with the first of
// the Talk and module services that is in error, and the parameter service when its start failed
// on the controller's values: the failure text (the Talk service's error text), or
// "Service <name> not started!" when it gave none.
std::string LoginFailureText(const devices::TDevice& device);

// What degrades a login that holds, empty when nothing does: the other services that did not
// start ("Services not started: OsciService"), a controller that names no modules (no firmware:
// it stays reachable to install one) and the parameter reads that failed ("12 of 1704 parameter
// reads failed"), joined by "; ".
std::string LoginDegradation(const devices::TDevice& device);

}  // namespace tarvik::shell
