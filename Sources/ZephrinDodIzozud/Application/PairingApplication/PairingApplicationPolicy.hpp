// The settings the pairing service works with. A plain value; safe to copy and share.
#pragma once

namespace zephrin {

struct PairingApplicationPolicy {
    // Whether new phones may pair when the service starts.
    bool allowsNewPairing = true;
    // Decimal digits of a pairing code.
    int codeLength = 6;
    // How long one code stays valid.
    double codeLifetimeSeconds = 300;
    // Wrong codes against one code that start a lockout.
    int maxFailedAttempts = 5;
    // How long a lockout lasts.
    double lockoutSeconds = 60;

    // The only policy the service runs with: 6 digits, 300 s, 5 wrong codes, 60 s, pairing allowed.
    static PairingApplicationPolicy production() { return {}; }

    friend bool operator==(const PairingApplicationPolicy&, const PairingApplicationPolicy&) = default;
};

} // namespace zephrin
