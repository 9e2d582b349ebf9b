#pragma once

// The user's language as the locale environment gives it for messages.
class SystemLanguage {
public:
    // The first of LC_ALL, LC_MESSAGES and LANG that is set decides: French
    // when it starts with "fr" ("fr_FR.UTF-8", "fr_CA"), not French for any
    // other value ("C" included); French, too, when none is set.
    static bool SystemIsFrench();
};
