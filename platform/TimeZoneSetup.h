#pragma once

// Without TZ in the environment, glibc looks at /etc/localtime again on every
// local-time conversion, and listing a folder converts one date per message.
// Naming the zone file once makes those conversions an order of magnitude
// cheaper; the price is that a change of the system's zone is seen at the
// next start, not while the program runs.
class TimeZoneSetup {
public:
    // Sets TZ to the system's zone file when TZ is not set; call before any
    // date is converted.
    static void pinSystemZone();
};
