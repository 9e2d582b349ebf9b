#pragma once

// curl's process-wide set-up, shared by its users in the program (the SMTP
// client on its worker threads, the picture fetcher on the window's
// thread): curl_easy_init() would otherwise set curl up on first use, which
// is safe from several threads at once only when curl was built for it. The
// first caller sets it up, once; any other waits for it.
class CurlGlobal {
public:
    static void setUp();
};
