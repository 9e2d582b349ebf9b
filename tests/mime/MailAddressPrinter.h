#pragma once

#include "mime/MailAddress.h"

#include <ostream>

// Lets a failed comparison of addresses show their text rather than bytes.
inline void PrintTo(const MailAddress& address, std::ostream* os) {
    *os << "{\"" << address.name.toStdString() << "\", \"" << address.address.toStdString()
        << "\"}";
}
