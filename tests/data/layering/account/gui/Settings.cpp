#include "account/Account.h"
#include "account/gui/Settings.h"
#include "app/Main.h"
