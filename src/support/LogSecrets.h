#pragma once
// The secrets of the connections in use (login and enable passwords, a FortiGate token).
// A firewall may echo what it was sent, so any text it returns can hold one: the log writer
// replaces every registered secret by kMaskedSecret in every line before the line is
// written, whatever its level. A connection registers its secrets for as long as it lives.

#include <string>
#include <string_view>

namespace qm {

class LogSecrets {
public:
    LogSecrets() = default;
    // Forgets this object's secrets and wipes the copies.
    ~LogSecrets();
    LogSecrets(const LogSecrets&) = delete;
    LogSecrets& operator=(const LogSecrets&) = delete;

    // Hides secret from every log line from now on; an empty text is ignored.
    void Add(std::string_view secret);
};

// text with every registered secret replaced by kMaskedSecret.
std::string RedactLogSecrets(std::string text);

// Overwrites the text's whole buffer (its capacity, not only its size) with zeros in a way
// the compiler cannot drop, then empties it.
void WipeSecret(std::string& text);

}  // namespace qm
