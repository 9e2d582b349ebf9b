#pragma once

#include "mime/MailMessage.h"

#include <QByteArray>
#include <QtGlobal>

// What the timed programs measure the same way: this process's CPU time and
// memory, and the listing's floor (reading the header bytes of a file).
namespace BenchMeasures {

// User and system time of this process, in seconds (getrusage).
double cpuSeconds();
// A size field of /proc/self/status ("VmRSS:", "VmHWM:"), in bytes; 0 when
// it cannot be read.
qint64 statusBytes(const char* field);
// Opens a file and reads it in 4 KB chunks until the first empty line;
// returns the number of header bytes.
qint64 readHeaderBytes(const QByteArray& path, char* buffer, qsizetype capacity);

// A listed message of about 3 KB, varied by its index (senders, copies,
// subjects, dates); with attachments, one in 1000 carries 2 MB.
MailMessage generatedMessage(int index, bool withAttachments);

} // namespace BenchMeasures
